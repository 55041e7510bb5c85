// The media rate: reads and copies from a medium in a removable drive take
// at least their bytes over OS2_MEDIA_RATE, those from a fixed disk do not
// wait, and a thread held or ended while it waits stops there.
#include "machine_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How much longer than its bytes over the rate a run may take: far above
// what a loaded two-core machine adds, and well below the 12.8 s that 1 MiB
// paced at 80 KiB/s takes or the 16 s of the drive wait a kill cuts short,
// which are what the bounds tell apart.
constexpr double kSlackSeconds = 8.0;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class MediaRate : public MachineTest {
 protected:
  void Configure() override {
    ::setenv("OS2_DRIVES", ("A=" + (top_ / "disk").string()).c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("OS2_MEDIA_RATE");
    MachineTest::TearDown();
  }
};

APIRET ReadWhole(PCSZ path, ULONG chunk) {
  HFILE h = 0;
  ULONG action = 0;
  if (APIRET rc = DosOpen(path, &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                          OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr))
    return rc;
  std::vector<char> buffer(chunk);
  ULONG got = 0;
  APIRET rc;
  do rc = DosRead(h, buffer.data(), chunk, &got);
  while (rc == NO_ERROR && got == chunk);
  DosClose(h);
  return rc;
}

TEST_F(MediaRate, ReadsFromARemovableMediumTakeTheirBytesOverTheRate) {
  const fs::path disk = top_ / "disk";
  Write(disk / "ONE.DAT", std::string(24 << 10, 'a'));
  Write(disk / "TREE" / "X.DAT", std::string(12 << 10, 'x'));
  Write(disk / "TREE" / "Y.DAT", std::string(12 << 10, 'y'));
  Write(Drive('C') / "BIG.DAT", std::string(1 << 20, 'b'));
  struct Case {
    const char* what;
    const char* rate;
    std::function<APIRET()> run;
    double atLeast;  // seconds: the bytes over the rate
  };
  const Case cases[] = {
      {"a copy of a file from A:", "80K", [] { return DosCopy("A:\\ONE.DAT", "C:\\ONE.DAT", 0); }, 0.3},
      {"a copy of a tree from A:", "80KB", [] { return DosCopy("A:\\TREE", "C:\\TREE", 0); }, 0.3},
      {"reads of 4 KiB from A:", "80k", [] { return ReadWhole("A:\\ONE.DAT", 4096); }, 0.3},
      {"a copy from C:", "80K", [] { return DosCopy("C:\\BIG.DAT", "C:\\COPY.DAT", 0); }, 0},
      {"a setting that is not a rate", "fast", [] { return DosCopy("A:\\ONE.DAT", "C:\\TWO.DAT", 0); }, 0},
      {"full speed", "0", [] { return DosCopy("A:\\ONE.DAT", "C:\\THREE.DAT", 0); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("OS2_MEDIA_RATE", c.rate, 1);
    const auto start = Clock::now();
    ASSERT_EQ(c.run(), (APIRET)NO_ERROR);
    const double took = SecondsSince(start);
    EXPECT_GE(took, c.atLeast * 0.98);
    // Paced, the copy of 1 MiB from C: would take 12.8 s.
    EXPECT_LT(took, c.atLeast + kSlackSeconds);
  }
  EXPECT_EQ(Read(Drive('C') / "TREE" / "Y.DAT"), std::string(12 << 10, 'y'));
}

// A copy waiting for the drive is held by a suspension and ended by a kill
// at once, before its target exists.
TEST_F(MediaRate, AThreadWaitingForTheDriveIsHeldAndEndedThere) {
  Write(top_ / "disk" / "LONG.DAT", std::string(1 << 20, 'l'));  // 16 s at 64 KiB/s
  ::setenv("OS2_MEDIA_RATE", "64K", 1);
  std::atomic<bool> returned{false};
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR done) {
              DosCopy("A:\\LONG.DAT", "C:\\LONG.DAT", 0);
              reinterpret_cast<std::atomic<bool>*>(done)->store(true);
            }, (ULONG_PTR)&returned, 0, 0x4000), (APIRET)NO_ERROR);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_EQ(DosSuspendThread(tid), (APIRET)NO_ERROR);
  const auto start = Clock::now();
  ASSERT_EQ(DosKillThread(tid), (APIRET)NO_ERROR);
  EXPECT_LT(SecondsSince(start), kSlackSeconds) << "the kill waited for the drive";
  EXPECT_FALSE(returned.load()) << "the copy went on";
  EXPECT_FALSE(fs::exists(Drive('C') / "LONG.DAT"));
}

}  // namespace
