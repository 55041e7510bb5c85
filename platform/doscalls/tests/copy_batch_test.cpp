// Copies in batches: a file a copy made is there for every call of the layer
// before its batch is named; the batch is named when its thread ends, however
// it ends, and when the process does; a name that cannot be given is
// answered; a process killed before the naming leaves nothing torn.
#include "eventually.h"
#include "machine_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace {

std::vector<std::string> Listed(const std::string& pattern) {
  std::vector<std::string> names;
  HDIR dir = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  for (APIRET rc = DosFindFirst(pattern.c_str(), &dir, FILE_ARCHIVED, &found, sizeof found, &count, FIL_STANDARD);
       rc == NO_ERROR; rc = DosFindNext(dir, &found, sizeof found, &count))
    names.push_back(found.achName);
  (void)DosFindClose(dir);
  return names;
}

bool NoTemporaryIn(const fs::path& folder) {
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string().rfind(".~copy", 0) == 0) return false;
  return true;
}

TEST_F(MachineTest, AFileCopiedInABatchIsThereForEveryCallBeforeItsBatchIsNamed) {
  const std::string bytes(100000, 'q');
  Write(top_ / "SRC.BIN", bytes);
  Write(top_ / "OTHER.BIN", "other");
  const std::string other = (top_ / "OTHER.BIN").string();
  const struct {
    const char* what;
    const char* folder;
    std::function<void(const std::string& file, const std::string& folder)> look;
    const char* leaves;  // the file with the copy's bytes afterwards, below C:; null: none
  } cases[] = {
      {"its name is queried", "Q",
       [&](const std::string& file, const std::string&) {
         FILESTATUS3 st;
         ASSERT_EQ(DosQueryPathInfo(file.c_str(), FIL_STANDARD, &st, sizeof st), 0u);
         EXPECT_EQ(st.cbFile, bytes.size());
       },
       "Q/F.BIN"},
      {"it is read", "R",
       [&](const std::string& file, const std::string&) {
         HFILE h;
         ULONG action, got = 0;
         ASSERT_EQ(DosOpen(file.c_str(), &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                           OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr), 0u);
         std::string read(bytes.size() + 1, '\0');
         EXPECT_EQ(DosRead(h, read.data(), (ULONG)read.size(), &got), 0u);
         EXPECT_EQ(read.substr(0, got), bytes);
         EXPECT_EQ(DosClose(h), 0u);
       },
       "R/F.BIN"},
      {"its folder is listed", "L",
       [&](const std::string&, const std::string& folder) {
         EXPECT_EQ(Listed(folder + "\\*"), std::vector<std::string>{"F.BIN"});
       },
       "L/F.BIN"},
      {"it is copied", "C",
       [&](const std::string& file, const std::string& folder) {
         EXPECT_EQ(DosCopy(file.c_str(), (folder + "\\G.BIN").c_str(), 0), 0u);
       },
       "C/G.BIN"},
      {"a copy onto it must ask to replace it", "O",
       [&](const std::string& file, const std::string&) {
         EXPECT_EQ(DosCopy(other.c_str(), file.c_str(), 0), (APIRET)ERROR_ACCESS_DENIED);
       },
       "O/F.BIN"},
      {"it is deleted", "D",
       [&](const std::string& file, const std::string&) { EXPECT_EQ(DosDelete(file.c_str()), 0u); }, nullptr},
      {"its folder is moved", "M",
       [&](const std::string&, const std::string& folder) {
         EXPECT_EQ(DosMove(folder.c_str(), (folder + "MOVED").c_str()), 0u);
       },
       "MMOVED/F.BIN"},
      {"its folder's folder is moved", "P\\IN",
       [&](const std::string&, const std::string&) { EXPECT_EQ(DosMove("C:\\P", "C:\\PMOVED"), 0u); },
       "PMOVED/IN/F.BIN"},
      {"its folder is removed", "X",
       [&](const std::string&, const std::string& folder) {
         EXPECT_EQ(DosDeleteDir(folder.c_str()), (APIRET)ERROR_ACCESS_DENIED);
       },
       "X/F.BIN"},
      {"its host path is asked for", "H",
       [&](const std::string& file, const std::string&) {
         std::error_code missing;
         EXPECT_EQ(fs::file_size(Host(file), missing), bytes.size());
       },
       "H/F.BIN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = std::string("C:\\") + c.folder, file = folder + "\\F.BIN";
    std::string below = c.folder;
    std::replace(below.begin(), below.end(), '\\', '/');
    fs::create_directories(Drive('C') / below);
    ASSERT_EQ(Os2BeginCopyBatch(), 0u);
    ASSERT_EQ(DosCopy((top_ / "SRC.BIN").c_str(), file.c_str(), 0), 0u);
    c.look(file, folder);
    char failed[CCHMAXPATH] = "x";
    EXPECT_EQ(Os2EndCopyBatch(failed, sizeof failed), 0u);
    EXPECT_STREQ(failed, "");
    if (c.leaves) EXPECT_EQ(Read(Drive('C') / c.leaves), bytes);
    else EXPECT_FALSE(fs::exists(Drive('C') / below / "F.BIN"));
  }
  EXPECT_TRUE(NoTemporaryIn(Drive('C')));
}

// A copy that goes on slowly names its files all the same, once the first of
// them has waited its while: the test looks only with host calls and makes
// no call of the layer meanwhile, so nothing but that age names the batch.
TEST_F(MachineTest, ABatchIsNamedOnceItsFirstFileHasWaitedItsWhile) {
  Write(top_ / "SRC.BIN", "slow");
  ASSERT_EQ(Os2BeginCopyBatch(), 0u);
  ASSERT_EQ(DosCopy((top_ / "SRC.BIN").c_str(), "C:\\SLOW.BIN", 0), 0u);
  EXPECT_TRUE(platform_testing::Eventually([&] { return fs::exists(Drive('C') / "SLOW.BIN"); }));
  EXPECT_EQ(Os2EndCopyBatch(nullptr, 0), 0u);
  EXPECT_EQ(Read(Drive('C') / "SLOW.BIN"), "slow");
}

struct BatchJob {
  std::string from, to;
  bool spin = false;  // after the copy, pass safe points until ended
  std::atomic<bool> copied{false};
  APIRET rc = 1;
};

// Whoever waits for the copying thread's end, or kills it, finds its files:
// they are named before the thread is said to have ended.
TEST_F(MachineTest, ABatchIsNamedWhenItsThreadEndsOrIsKilled) {
  const std::string bytes(300000, 't');
  Write(top_ / "SRC.BIN", bytes);
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ends");
    BatchJob job;
    job.from = (top_ / "SRC.BIN").string();
    job.to = killed ? "C:\\KILLED.BIN" : "C:\\ENDED.BIN";
    job.spin = killed;
    TID tid;
    ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR p) {
                BatchJob* j = (BatchJob*)p;
                (void)Os2BeginCopyBatch();
                j->rc = DosCopy(j->from.c_str(), j->to.c_str(), 0);
                j->copied = true;
                while (j->spin) Os2SafePoint();
              }, (ULONG_PTR)&job, CREATE_READY, 0), 0u);
    if (killed) {
      while (!job.copied) std::this_thread::yield();
      ASSERT_EQ(DosKillThread(tid), 0u);
    } else {
      ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), 0u);
    }
    EXPECT_EQ(job.rc, 0u);
    EXPECT_EQ(Read(Drive('C') / job.to.substr(3)), bytes);
  }
}

// A name that cannot be given leaves no file; the end of the batch answers
// why and which file, or, when no end came, the next flush of all files.
TEST_F(MachineTest, ANameThatCannotBeGivenIsAnsweredOnce) {
  Write(top_ / "SRC.BIN", "source");
  Fault("DosCopy.name:112:1");
  ASSERT_EQ(Os2BeginCopyBatch(), 0u);
  ASSERT_EQ(DosCopy((top_ / "SRC.BIN").c_str(), "C:\\LOST.BIN", 0), 0u);
  char failed[CCHMAXPATH] = "";
  EXPECT_EQ(Os2EndCopyBatch(failed, sizeof failed), (APIRET)ERROR_DISK_FULL);
  EXPECT_STREQ(failed, "C:\\LOST.BIN");
  EXPECT_FALSE(fs::exists(Drive('C') / "LOST.BIN"));
  EXPECT_EQ(Os2EndCopyBatch(failed, sizeof failed), 0u);

  ASSERT_EQ(Os2BeginCopyBatch(), 0u);
  ASSERT_EQ(DosCopy((top_ / "SRC.BIN").c_str(), "C:\\ALSO.BIN", 0), 0u);
  EXPECT_EQ(DosResetBuffer(DRB_ALL_FILES), (APIRET)ERROR_DISK_FULL);
  EXPECT_FALSE(fs::exists(Drive('C') / "ALSO.BIN"));
  Fault("");
  EXPECT_EQ(Os2EndCopyBatch(failed, sizeof failed), 0u);
  EXPECT_EQ(DosResetBuffer(DRB_ALL_FILES), 0u);
}

// A name taken meanwhile by a host call beside the layer fails that file
// alone: the other files of its batch are on disk, and get their names.
TEST_F(MachineTest, AFileThatCannotBeNamedCostsTheRestOfItsBatchNothing) {
  Write(top_ / "SRC.BIN", "batch");
  bool planted = false;
  for (int attempt = 0; attempt < 20 && !planted; ++attempt) {
    const std::string taken = "TAKEN" + std::to_string(attempt) + ".BIN";
    const std::string next = "NEXT" + std::to_string(attempt) + ".BIN";
    ASSERT_EQ(Os2BeginCopyBatch(), 0u);
    ASSERT_EQ(DosCopy((top_ / "SRC.BIN").c_str(), ("C:\\" + taken).c_str(), 0), 0u);
    ASSERT_EQ(DosCopy((top_ / "SRC.BIN").c_str(), ("C:\\" + next).c_str(), 0), 0u);
    // Taken only while the first file still waits; a loaded machine may
    // have named the batch first, and the attempt is made again.
    const int fd = ::open((Drive('C') / taken).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    planted = fd >= 0;
    if (planted) {
      EXPECT_EQ(::write(fd, "host", 4), 4);
      ::close(fd);
    }
    char failed[CCHMAXPATH] = "";
    const APIRET rc = Os2EndCopyBatch(failed, sizeof failed);
    if (!planted) continue;
    EXPECT_EQ(rc, (APIRET)ERROR_ACCESS_DENIED);
    EXPECT_EQ(failed, "C:\\" + taken);
    EXPECT_EQ(Read(Drive('C') / taken), "host");
    EXPECT_EQ(Read(Drive('C') / next), "batch");
  }
  EXPECT_TRUE(planted);
}

// A process killed before its batch is named leaves no file torn and nothing
// of its own; one that ends names what it copied.
TEST_F(MachineTest, AProcessKilledBeforeItsBatchIsNamedLeavesNoTornFileAndOneThatEndsNamesIt) {
  const std::string big(9u << 20, 'b'), small = "small";
  Write(top_ / "BIG.BIN", big);
  Write(top_ / "SMALL.BIN", small);
  Write(Drive('C') / "OLD.BIN", "old");
  for (bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "ends");
    for (const char* name : {"BIG.BIN", "SMALL.BIN"}) fs::remove(Drive('C') / name);
    const std::string bigSource = (top_ / "BIG.BIN").string(), smallSource = (top_ / "SMALL.BIN").string();
    const char* argv[] = {BATCH_CHILD_PATH, bigSource.c_str(), "C:\\BIG.BIN", smallSource.c_str(), "C:\\SMALL.BIN",
                          smallSource.c_str(), "C:\\OLD.BIN", nullptr};
    std::vector<const char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    if (killed) env.push_back("OS2_FAULT=DosCopy.name:kill:1");
    env.push_back(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::execve(BATCH_CHILD_PATH, (char* const*)argv, (char* const*)env.data());
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (killed) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      if (fs::exists(Drive('C') / "BIG.BIN")) {
        EXPECT_TRUE(Read(Drive('C') / "BIG.BIN") == big);
      }
      if (fs::exists(Drive('C') / "SMALL.BIN")) {
        EXPECT_EQ(Read(Drive('C') / "SMALL.BIN"), small);
      }
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_TRUE(Read(Drive('C') / "BIG.BIN") == big);
      EXPECT_EQ(Read(Drive('C') / "SMALL.BIN"), small);
    }
    EXPECT_EQ(Read(Drive('C') / "OLD.BIN"), small) << "a file written over is replaced on its own";
    EXPECT_TRUE(NoTemporaryIn(Drive('C')));
  }
}

}  // namespace
