// Memory and system values.
#include "machine_fixture.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstring>

namespace {

// Small blocks and large ones (laid on huge pages), committed or reserved.
TEST_F(MachineTest, AllocatedMemoryIsZeroFilledAndFreedOnce) {
  // From one byte to 64 MiB. The third size, 9 MiB and 5 bytes, does not end on a page boundary.
  const ULONG sizes[] = {1, 100000, (9u << 20) + 5, 64u << 20};
  // The second flag set lacks PAG_COMMIT, yet the block must be readable and writable at once,
  // just like a committed one.
  for (ULONG flag : {ULONG(PAG_COMMIT | PAG_READ | PAG_WRITE), ULONG(PAG_READ | PAG_WRITE)}) {
    for (ULONG size : sizes) {
      SCOPED_TRACE(size);
      PVOID p = nullptr;
      ASSERT_EQ(DosAllocMem(&p, size, flag), 0u);
      const BYTE* b = (const BYTE*)p;
      EXPECT_TRUE(std::all_of(b, b + size, [](BYTE x) { return x == 0; }));
      // Writing the whole block proves that it is writable to its end, and leaves it dirty: if a
      // later round gets the same memory back uncleared, the zero check above fails.
      std::memset(p, 0xAB, size);
      EXPECT_EQ(DosFreeMem(p), 0u);
      EXPECT_EQ(DosFreeMem(p), (APIRET)ERROR_INVALID_ADDRESS);
    }
  }
  PVOID p = nullptr;
  EXPECT_EQ(DosAllocMem(&p, 0, fALLOC), (APIRET)ERROR_INVALID_PARAMETER);
}

// Sets the address-space limit to what is mapped now plus some room.
class AddressSpaceRoom {
 public:
  // The first field of statm is the size of the address space in pages. With 50000 pages mapped
  // and 64 MiB of room, the limit becomes 204800000 + 67108864 = 271908864 bytes. Only the soft
  // limit changes, so the destructor can raise it again.
  explicit AddressSpaceRoom(unsigned long long room) {
    ::getrlimit(RLIMIT_AS, &saved_);
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    struct rlimit rl = saved_;
    rl.rlim_cur = pages * 4096 + room;
    ::setrlimit(RLIMIT_AS, &rl);
  }
  ~AddressSpaceRoom() { ::setrlimit(RLIMIT_AS, &saved_); }

 private:
  struct rlimit saved_;
};

TEST_F(MachineTest, AllocationBeyondTheProcessLimitAnswers8) {
  PVOID big = nullptr, small = nullptr;
  APIRET bigRc, smallRc;
  {
    // The limit covers just the two allocations. The results are checked after it is lifted, so
    // that the test framework's own allocations do not run into it.
    AddressSpaceRoom room(256ull << 20);
    bigRc = DosAllocMem(&big, 1u << 30, fALLOC);
    smallRc = DosAllocMem(&small, 1u << 20, fALLOC);
  }
  EXPECT_EQ(bigRc, (APIRET)ERROR_NOT_ENOUGH_MEMORY);
  // A refused request leaves the caller's pointer as it was.
  EXPECT_EQ(big, nullptr);
  EXPECT_EQ(smallRc, 0u);
  if (small) DosFreeMem(small);
}

TEST_F(MachineTest, SystemValues) {
  ULONG v[QSV_MAX] = {};
  ASSERT_EQ(DosQuerySysInfo(1, QSV_MAX, v, sizeof v), 0u);
  // Values are numbered from 1 and the query starts at 1, so value n lands in v[n - 1].
  EXPECT_EQ(v[QSV_MAX_PATH_LENGTH - 1], 260u);
  // Drive C, counted from 1 for A.
  EXPECT_EQ(v[QSV_BOOT_DRIVE - 1], 3u);
  EXPECT_EQ(v[QSV_PAGE_SIZE - 1], 4096u);
  EXPECT_GT(v[QSV_TOTAVAILMEM - 1], 0u);
  ULONG ms1, ms2;
  ASSERT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms1, 4), 0u);
  DosSleep(20);
  ASSERT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms2, 4), 0u);
  // Unsigned subtraction gives the right distance even if the counter wraps between the two
  // readings.
  EXPECT_GE(ms2 - ms1, 20u);
  // Values 5 and 6 need eight bytes and only four are offered. The three calls after it have room
  // enough but a bad range: reversed, starting at 0, and running past the last value.
  EXPECT_EQ(DosQuerySysInfo(5, 6, v, 4), (APIRET)ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(DosQuerySysInfo(6, 5, v, 40), (APIRET)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosQuerySysInfo(0, 5, v, 40), (APIRET)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosQuerySysInfo(1, QSV_MAX + 1, v, 400), (APIRET)ERROR_INVALID_PARAMETER);
}

TEST_F(MachineTest, AvailableMemoryFollowsTheSettingAndTheProcessLimit) {
  ULONG avail;
  ::setenv("OS2_TOTAVAILMEM", "1048576", 1);
  ASSERT_EQ(DosQuerySysInfo(QSV_TOTAVAILMEM, QSV_TOTAVAILMEM, &avail, 4), 0u);
  EXPECT_EQ(avail, 1048576u);
  ::setenv("OS2_TOTAVAILMEM", "99999999999", 1);
  ASSERT_EQ(DosQuerySysInfo(QSV_TOTAVAILMEM, QSV_TOTAVAILMEM, &avail, 4), 0u);
  // The setting does not fit in a ULONG, so the largest ULONG is reported instead of a truncated
  // remainder.
  EXPECT_EQ(avail, 0xFFFFFFFFu);
  ::unsetenv("OS2_TOTAVAILMEM");
  // Within an address-space limit, no more than the limit leaves room for.
  APIRET rc;
  {
    AddressSpaceRoom room(64ull << 20);
    rc = DosQuerySysInfo(QSV_TOTAVAILMEM, QSV_TOTAVAILMEM, &avail, 4);
  }
  ASSERT_EQ(rc, 0u);
  EXPECT_LE(avail, 64u << 20);
  // The lower bound shows that the answer follows the room actually left, and is not simply zero
  // or some small fixed value.
  EXPECT_GT(avail, 32u << 20);
}

TEST_F(MachineTest, BeepsAreCounted) {
  // The count runs on for the whole process, so only its growth is checked. The beep at 10 is
  // refused and adds nothing, which leaves two.
  ULONG before = Os2QueryBeepCount();
  EXPECT_EQ(DosBeep(500, 1), 0u);
  EXPECT_EQ(DosBeep(1000, 1), 0u);
  EXPECT_EQ(DosBeep(10, 1), (APIRET)ERROR_INVALID_FREQUENCY);
  EXPECT_EQ(Os2QueryBeepCount(), before + 2);
  EXPECT_EQ(DosError(FERR_DISABLEHARDERR), 0u);
  EXPECT_EQ(DosError(FERR_ENABLEHARDERR), 0u);
}

}  // namespace
