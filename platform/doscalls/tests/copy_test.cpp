// DosCopy: files, replacing and appending, trees, and a copy that fails
// half-way leaving no truncated file under its final name.
#include "machine_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(fs::relative(e.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(MachineTest, CopyReplacesOnlyWhenAskedAndAppends) {
  Write(Drive('C') / "A.TXT", "alpha");
  Write(Drive('C') / "B.TXT", "beta");
  EXPECT_EQ(DosCopy("C:\\a.txt", "C:\\B.txt", 0), (APIRET)ERROR_ACCESS_DENIED);
  EXPECT_EQ(Read(Drive('C') / "B.TXT"), "beta");
  EXPECT_EQ(DosCopy("C:\\a.txt", "C:\\b.txt", DCPY_EXISTING), 0u);
  EXPECT_EQ(Read(Drive('C') / "B.TXT"), "alpha");  // the existing name, in its case
  EXPECT_FALSE(fs::exists(Drive('C') / "b.txt"));
  EXPECT_EQ(DosCopy("C:\\a.txt", "C:\\B.TXT", DCPY_APPEND), 0u);
  EXPECT_EQ(Read(Drive('C') / "B.TXT"), "alphaalpha");
  EXPECT_EQ(DosCopy("C:\\a.txt", "C:\\New.txt", 0), 0u);
  EXPECT_EQ(Read(Drive('C') / "New.txt"), "alpha");
  EXPECT_EQ(DosCopy("C:\\nosuch.txt", "C:\\x.txt", 0), (APIRET)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DosCopy("C:\\a.txt", "C:\\nosuch\\x.txt", 0), (APIRET)ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosCopy("C:\\a.txt", "Q:\\x.txt", 0), (APIRET)ERROR_INVALID_DRIVE);
  // No temporary file is left beside the targets.
  for (const std::string& name : Entries(Drive('C'))) EXPECT_EQ(name.find(".~copy"), std::string::npos) << name;
}

// A file's target is the existing name in its own case (the name as
// written when two names differ only in case), else a new name as written,
// in a folder matched without regard to case.
TEST_F(MachineTest, ACopysTargetIsTheExistingNameElseTheNameAsWritten) {
  const fs::path dir = Drive('C') / "DIR";
  Write(Drive('C') / "SRC.TXT", "new");
  Write(dir / "Old.txt", "old");
  Write(dir / "twin.txt", "lower");
  Write(dir / "TWIN.TXT", "upper");
  struct Case {
    const char* target;
    fs::path written;
  };
  const Case cases[] = {
      {"C:\\DIR\\OLD.TXT", dir / "Old.txt"},
      {"C:\\DIR\\twin.txt", dir / "twin.txt"},
      {"C:\\DIR\\TWIN.TXT", dir / "TWIN.TXT"},
      {"C:\\dir\\New.Txt", dir / "New.Txt"},
      {"C:\\DIR\\fresh.bin", dir / "fresh.bin"},
  };
  for (const Case& c : cases) {
    Write(dir / "twin.txt", "lower");
    Write(dir / "TWIN.TXT", "upper");
    EXPECT_EQ(DosCopy("C:\\SRC.TXT", c.target, DCPY_EXISTING), 0u) << c.target;
    EXPECT_EQ(Read(c.written), "new") << c.target;
  }
  EXPECT_EQ(Read(dir / "twin.txt"), "lower");  // the last copy went elsewhere
  const std::vector<std::string> expected = {"New.Txt", "Old.txt", "TWIN.TXT", "fresh.bin", "twin.txt"};
  EXPECT_EQ(Entries(dir), expected);
}

TEST_F(MachineTest, CopyKeepsTheTimeOfLastWriteAndReadOnlyAttribute) {
  Write(Drive('C') / "OLD.TXT", "old");
  auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(Drive('C') / "OLD.TXT", when);
  fs::permissions(Drive('C') / "OLD.TXT", fs::perms::owner_read | fs::perms::group_read);
  ASSERT_EQ(DosCopy("C:\\OLD.TXT", "C:\\COPY.TXT", 0), 0u);
  EXPECT_EQ(fs::last_write_time(Drive('C') / "COPY.TXT"), when);
  FILESTATUS3 fs3;
  ASSERT_EQ(DosQueryPathInfo("C:\\COPY.TXT", FIL_STANDARD, &fs3, sizeof fs3), 0u);
  EXPECT_TRUE(fs3.attrFile & FILE_READONLY);
  EXPECT_EQ(DosCopy("C:\\OLD.TXT", "C:\\COPY.TXT", DCPY_EXISTING), (APIRET)ERROR_ACCESS_DENIED);
}

TEST_F(MachineTest, CopyOfATreeMergesIntoTheTarget) {
  fs::path src = top_ / "src";
  Write(src / "ONE.TXT", "1");
  Write(src / "Sub" / "TWO.TXT", "22");
  Write(src / "Sub" / "Deeper" / "THREE.TXT", "333");
  fs::create_directories(src / "Empty");
  Write(Drive('C') / "Target" / "sub" / "OTHER.TXT", "keep");
  std::string from = src.string();
  ASSERT_EQ(DosCopy(from.c_str(), "C:\\TARGET", DCPY_EXISTING), 0u);
  EXPECT_EQ(Entries(Drive('C') / "Target"),
            (std::vector<std::string>{"Empty", "ONE.TXT", "sub", "sub/Deeper", "sub/Deeper/THREE.TXT", "sub/OTHER.TXT",
                                      "sub/TWO.TXT"}));
  EXPECT_EQ(Read(Drive('C') / "Target" / "sub" / "Deeper" / "THREE.TXT"), "333");
  EXPECT_EQ(DosCopy("C:\\TARGET", "C:\\Target\\sub\\inside", 0), (APIRET)ERROR_ACCESS_DENIED);
}

// A file limit on the process stands in for a full disk: writes beyond it
// fail as they do on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = saved_;
    rl.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &rl);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  struct rlimit saved_;
  void (*previous_)(int);
};

TEST_F(MachineTest, ATreeCopyThatFailsHalfWayLeavesNoTruncatedFile) {
  fs::path src = top_ / "src";
  Write(src / "A_SMALL.TXT", std::string(1000, 's'));
  Write(src / "B_LARGE.BIN", std::string(300000, 'L'));
  Write(Drive('C') / "T" / "B_LARGE.BIN", "the former file");
  std::string from = src.string();
  APIRET rc;
  {
    FileSizeLimit limit(100000);
    rc = DosCopy(from.c_str(), "C:\\T", DCPY_EXISTING);
  }
  EXPECT_EQ(rc, (APIRET)ERROR_DISK_FULL);
  // What was copied is whole; what failed left the former file in place.
  fs::path t = Drive('C') / "T";
  if (fs::exists(t / "A_SMALL.TXT")) {
    EXPECT_EQ(fs::file_size(t / "A_SMALL.TXT"), 1000u);
  }
  EXPECT_EQ(Read(t / "B_LARGE.BIN"), "the former file");
  for (const std::string& name : Entries(t)) EXPECT_EQ(name.find(".~copy"), std::string::npos) << name;
  // A single file likewise.
  {
    FileSizeLimit limit(100000);
    rc = DosCopy((src / "B_LARGE.BIN").c_str(), "C:\\T\\NEW.BIN", 0);
  }
  EXPECT_EQ(rc, (APIRET)ERROR_DISK_FULL);
  EXPECT_FALSE(fs::exists(t / "NEW.BIN"));
}

TEST_F(MachineTest, AFailedAppendCutsTheTargetBack) {
  Write(Drive('C') / "BIG.BIN", std::string(200000, 'b'));
  Write(Drive('C') / "LOG.TXT", "start");
  APIRET rc;
  {
    FileSizeLimit limit(100000);
    rc = DosCopy("C:\\BIG.BIN", "C:\\LOG.TXT", DCPY_APPEND);
  }
  EXPECT_EQ(rc, (APIRET)ERROR_DISK_FULL);
  EXPECT_EQ(Read(Drive('C') / "LOG.TXT"), "start");
}

TEST_F(MachineTest, FaultHookOnCopyFromTheThirdUse) {
  Fault("DosCopy:112:3");
  Write(Drive('C') / "A.TXT", "a");
  const APIRET expected[] = {0, 0, ERROR_DISK_FULL, ERROR_DISK_FULL};
  int i = 0;
  for (APIRET e : expected) {
    std::string target = "C:\\COPY" + std::to_string(i++) + ".TXT";
    EXPECT_EQ(DosCopy("C:\\A.TXT", target.c_str(), 0), e) << target;
    EXPECT_EQ(fs::exists(Drive('C') / target.substr(3)), e == 0) << target;
  }
}

}  // namespace

namespace {

struct CopyJob {
  std::string from, to;
  std::atomic<bool> done{false};
};

// A copy under way in the folder: a new file longer than a chunk is written
// without a name (a descriptor of this process on a deleted file there), a
// file written over under a temporary name beside it.
bool CopyUnderWay(const fs::path& folder) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::error_code gone;  // the temporary may be renamed as it is looked at
    if (e.path().filename().string().rfind(".~copy", 0) == 0 && fs::file_size(e.path(), gone) > 0 && !gone) return true;
  }
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code gone;
    std::string target = fs::read_symlink(e.path(), gone).string();
    if (!gone && target.rfind(folder.string() + "/", 0) == 0 && target.size() > 10 &&
        target.compare(target.size() - 10, 10, " (deleted)") == 0 && fs::file_size(e.path(), gone) > 0 && !gone)
      return true;
  }
  return false;
}

// A copy held between chunks and then killed leaves neither a file under
// its final name (or, written over, the old file as it was) nor anything
// of its own: no temporary, no open nameless file.
TEST_F(MachineTest, ACopyKilledHalfWayLeavesNothingBehind) {
  fs::path src = top_ / "BIG.BIN";
  Write(src, std::string(128u << 20, 'k'));
  for (bool over : {false, true}) {
    bool caught = false;
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
      // The copy may outrun the test on a fast disk; then it tries again.
      CopyJob job;
      job.from = src.string();
      job.to = "C:\\COPY" + std::to_string(attempt) + (over ? ".OLD" : ".BIN");
      fs::path final = Drive('C') / job.to.substr(3);
      if (over) Write(final, "old");
      TID tid;
      ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR p) {
                  CopyJob* j = (CopyJob*)p;
                  DosCopy(j->from.c_str(), j->to.c_str(), DCPY_EXISTING);
                  j->done = true;
                }, (ULONG_PTR)&job, CREATE_READY, 0), 0u);
      while (!job.done && !CopyUnderWay(Drive('C'))) std::this_thread::yield();
      ASSERT_EQ(DosSuspendThread(tid), 0u);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::error_code missing;
      if (job.done || fs::file_size(final, missing) == 128u << 20) {
        DosResumeThread(tid);
        TID t = tid;
        DosWaitThread(&t, DCWW_WAIT);
        continue;
      }
      EXPECT_TRUE(CopyUnderWay(Drive('C')));
      ASSERT_EQ(DosKillThread(tid), 0u);
      // A suspension that came past the copy's last safe point holds nothing:
      // a thread a loaded machine ran late may finish after the look above.
      if (job.done) {
        EXPECT_EQ(fs::file_size(final, missing), 128u << 20);
        continue;
      }
      caught = true;
      if (over) EXPECT_EQ(Read(final), "old");
      else EXPECT_FALSE(fs::exists(final));
      EXPECT_FALSE(CopyUnderWay(Drive('C')));
    }
    EXPECT_TRUE(caught) << "the copy always finished before it could be held (over an old file: " << over << ")";
  }
}

// A process killed before a file's first byte or between two of its chunks
// (OS2_FAULT names the point and "kill" as its code) leaves no part of it: a
// new file has no name yet, a file written over is the old one, and no
// temporary is left beside it.
TEST_F(MachineTest, AProcessKilledInsideACopyLeavesNoTornFile) {
  fs::path src = top_ / "NINE.BIN";
  Write(src, std::string(9u << 20, 'n'));
  Write(Drive('C') / "OLD.BIN", "old");
  for (const char* target : {"C:\\NEW.BIN", "C:\\OLD.BIN"})
  for (const char* point : {"DosCopy.chunk:kill:1", "DosCopy.chunk:kill:2"}) {
    SCOPED_TRACE(std::string(target) + " " + point);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("OS2_FAULT", point, 1);
      Os2ResetMachine();
      DosCopy(src.c_str(), target, DCPY_EXISTING);
      ::_exit(0);  // not reached: the fault ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_FALSE(fs::exists(Drive('C') / "NEW.BIN"));
    EXPECT_EQ(Read(Drive('C') / "OLD.BIN"), "old");
    for (const std::string& name : Entries(Drive('C'))) EXPECT_EQ(name.find(".~copy"), std::string::npos) << name;
  }
}

// A replacement's temporary that a process now gone left behind (killed
// between the temporary's two names) goes with the next copy into its
// folder; one whose maker may still be at work stays, as does every other
// name.
TEST_F(MachineTest, TheNextCopyIntoAFolderRemovesTemporariesOfProcessesThatAreGone) {
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const fs::path folder = Drive('C') / "T";
  const std::string left = ".~copy-" + std::to_string(gone) + "-0";
  const std::vector<std::string> kept = {
      ".~copy-" + std::to_string(gone) + "-1",       // its lock is held: a maker out of our sight
      ".~copy-" + std::to_string(::getppid()) + "-0",  // its maker lives
      ".~copy-x-0", ".hidden", "OTHER.TXT"};
  for (const std::string& name : kept) Write(folder / name, name);
  Write(folder / left, "whole but left behind");
  const int held = ::open((folder / kept[0]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  Write(top_ / "A.TXT", "a");
  EXPECT_EQ(DosCopy((top_ / "A.TXT").c_str(), "C:\\T\\A.TXT", 0), 0u);
  EXPECT_FALSE(fs::exists(folder / left));
  for (const std::string& name : kept) EXPECT_EQ(Read(folder / name), name);
  ::close(held);
}

// Links on a medium are followed only to what lies on the same medium: a
// link to a file or folder beside it is copied as that file or folder; one
// that leaves the medium or loops is refused, whether met by a copy of one
// file, by a listing, or inside a tree copy.
TEST_F(MachineTest, LinksAreFollowedOnlyWithinTheirMedium) {
  const fs::path a = Drive('D') / "SRC";
  Write(Drive('D') / "REAL.TXT", "real");
  Write(Drive('D') / "DIR" / "IN.TXT", "in");
  Write(top_ / "OUTSIDE.TXT", "outside");
  fs::create_directories(a);
  fs::create_symlink("../REAL.TXT", a / "NEAR.TXT");
  fs::create_symlink("../DIR", a / "NEARDIR");
  fs::create_symlink(top_ / "OUTSIDE.TXT", a / "FAR.TXT");
  fs::create_symlink("SELF.TXT", a / "SELF.TXT");
  fs::create_symlink("..", a / "UP");
  Write(top_ / "FAR" / "X.TXT", "far away");
  fs::create_symlink(top_ / "FAR", Drive('D') / "FARDIR");
  const struct {
    const char* source;
    APIRET copied;
  } cases[] = {
      {"D:\\SRC\\NEAR.TXT", NO_ERROR},
      {"D:\\SRC\\FAR.TXT", ERROR_NOT_SAME_DEVICE},
      {"D:\\SRC\\SELF.TXT", ERROR_BAD_PATHNAME},
      {"D:\\SRC\\UP", ERROR_BAD_PATHNAME},
      {"D:\\SRC", ERROR_NOT_SAME_DEVICE},  // the tree holds FAR.TXT
      {"D:\\FARDIR\\X.TXT", ERROR_NOT_SAME_DEVICE},  // through a folder link
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(DosCopy(c.source, "C:\\OUT", DCPY_EXISTING), c.copied);
    fs::remove_all(Drive('C') / "OUT");
  }
  EXPECT_EQ(DosCopy("D:\\SRC\\NEARDIR", "C:\\OUT", 0), NO_ERROR);
  EXPECT_EQ(Read(Drive('C') / "OUT" / "IN.TXT"), "in");

  // A listing shows every link, the looping one as a file, and refuses to
  // list a folder that is its own ancestor; a folder elsewhere is listed
  // (a target may lie there), but nothing is copied from it.
  HDIR dir = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  std::vector<std::string> names;
  for (APIRET rc = DosFindFirst("D:\\SRC\\*", &dir, FILE_DIRECTORY, &found, sizeof found, &count, FIL_STANDARD);
       rc == NO_ERROR; rc = DosFindNext(dir, &found, sizeof found, &count))
    names.push_back(found.achName);
  DosFindClose(dir);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "FAR.TXT", "NEAR.TXT", "NEARDIR", "SELF.TXT", "UP"}));
  dir = HDIR_CREATE;
  count = 1;
  EXPECT_EQ(DosFindFirst("D:\\SRC\\UP\\*", &dir, FILE_DIRECTORY, &found, sizeof found, &count, FIL_STANDARD),
            (APIRET)ERROR_BAD_PATHNAME);
  dir = HDIR_CREATE;
  count = 1;
  EXPECT_EQ(DosFindFirst("D:\\FARDIR\\*.TXT", &dir, 0, &found, sizeof found, &count, FIL_STANDARD), NO_ERROR);
  DosFindClose(dir);
}

}  // namespace

namespace {

// What copies write is flushed early, a batch at a time, while they go on;
// a failure of such a flush is not lost: the next flush of all files
// answers it, once.
TEST_F(MachineTest, AFailedEarlyFlushOfCopiesIsAnsweredByTheNextFlushOfAllFiles) {
  Write(top_ / "BATCH.BIN", std::string(32u << 20, 'b'));  // a whole batch
  Write(top_ / "SMALL.BIN", "s");
  EXPECT_EQ(DosCopy((top_ / "SMALL.BIN").c_str(), "C:\\SMALL.BIN", 0), 0u);
  EXPECT_EQ(DosResetBuffer(DRB_ALL_FILES), 0u);
  Fault("DosCopy.writeBack:29:1");
  EXPECT_EQ(DosCopy((top_ / "BATCH.BIN").c_str(), "C:\\BATCH.BIN", 0), 0u);
  EXPECT_EQ(fs::file_size(Drive('C') / "BATCH.BIN"), 32u << 20);
  EXPECT_EQ(DosResetBuffer(DRB_ALL_FILES), (APIRET)ERROR_WRITE_FAULT);
  EXPECT_EQ(DosResetBuffer(DRB_ALL_FILES), 0u);
}

}  // namespace
