// Files: DosOpen's actions, access and share modes, reads, writes, the
// file pointer and size, information, deletion, moves and folders.
#include "machine_fixture.h"

#include <sys/stat.h>

#include <cstring>

namespace {

// Opens only what is there: a missing file is an error and is not created.
constexpr ULONG kOpenIfExists = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
constexpr ULONG kCreateOrReplace = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
constexpr ULONG kCreateOrOpen = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;

TEST_F(MachineTest, OpenActionsOnNewAndExistingFiles) {
  struct Case {
    bool exists;
    ULONG flags;
    // The size asked for at the open. The row that creates with 3 expects three zero bytes.
    ULONG cbFile;
    APIRET rc;
    // Compared only after a successful open; the refused rows leave it at 0.
    ULONG action;
    std::string after;  // contents afterwards, when the file is there
  };
  const Case cases[] = {
      {false, kOpenIfExists, 0, ERROR_OPEN_FAILED, 0, ""},
      {false, kCreateOrOpen, 0, NO_ERROR, FILE_CREATED, ""},
      {false, kCreateOrReplace, 3, NO_ERROR, FILE_CREATED, std::string(3, '\0')},
      {true, kOpenIfExists, 0, NO_ERROR, FILE_EXISTED, "old"},
      {true, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS, 0, ERROR_OPEN_FAILED, 0, "old"},
      {true, kCreateOrReplace, 0, NO_ERROR, FILE_TRUNCATED, ""},
  };
  for (const Case& c : cases) {
    fs::path host = Drive('C') / "F.DAT";
    // Each row starts from its own state, since the rows before may have created, emptied or kept
    // the file.
    fs::remove(host);
    if (c.exists) Write(host, "old");
    HFILE h = 0;
    ULONG action = 0;
    APIRET rc = DosOpen("C:\\F.DAT", &h, &action, c.cbFile, FILE_NORMAL, c.flags, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr);
    EXPECT_EQ(rc, c.rc) << "flags " << c.flags << " exists " << c.exists;
    if (rc == NO_ERROR) {
      EXPECT_EQ(action, c.action);
      EXPECT_EQ(DosClose(h), 0u);
    }
    if (fs::exists(host)) {
      EXPECT_EQ(Read(host), c.after) << "flags " << c.flags;
    }
  }
}

// One file is followed through its whole life. Eleven bytes are written, the last five are read
// back, the size is cut to 5, and the host file must then hold "hello". The steps depend on each
// other through the file pointer, so their order matters.
TEST_F(MachineTest, ReadWriteSeekAndSize) {
  HFILE h;
  ULONG action, n;
  ASSERT_EQ(DosOpen("C:\\DATA.BIN", &h, &action, 0, 0, kCreateOrReplace, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYWRITE, nullptr), 0u);
  ASSERT_EQ(DosWrite(h, "hello world", 11, &n), 0u);
  EXPECT_EQ(n, 11u);
  ULONG pos;
  // Five back from the end of 11 bytes is offset 6, the "w" of "world".
  ASSERT_EQ(DosSetFilePtr(h, -5, FILE_END, &pos), 0u);
  EXPECT_EQ(pos, 6u);
  char buf[32] = {};
  // The buffer is larger than what remains, so the read answers the 5 bytes there are and leaves
  // the pointer at 11.
  ASSERT_EQ(DosRead(h, buf, sizeof buf, &n), 0u);
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_EQ(DosRead(h, buf, sizeof buf, &n), 0u);
  EXPECT_EQ(n, 0u);  // the end of the file is no error
  // From 11, going back 20 would land at -9, before the start of the file.
  EXPECT_EQ(DosSetFilePtr(h, -20, FILE_CURRENT, &pos), (APIRET)ERROR_NEGATIVE_SEEK);
  ASSERT_EQ(DosSetFileSize(h, 5), 0u);
  FILESTATUS3 fs;
  ASSERT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &fs, sizeof fs), 0u);
  EXPECT_EQ(fs.cbFile, 5u);
  // The open asked for no attributes, yet a newly written file reports the archived one.
  EXPECT_EQ(fs.attrFile, (ULONG)FILE_ARCHIVED);
  // A buffer one byte too short is refused.
  EXPECT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &fs, sizeof fs - 1), (APIRET)ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(DosQueryFileInfo(h, 7, &fs, sizeof fs), (APIRET)ERROR_INVALID_LEVEL);
  EXPECT_EQ(DosClose(h), 0u);
  EXPECT_EQ(Read(Drive('C') / "DATA.BIN"), "hello");
  // A closed handle is a bad handle for every call.
  EXPECT_EQ(DosClose(h), (APIRET)ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosRead(h, buf, 1, &n), (APIRET)ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosWrite(h, buf, 1, &n), (APIRET)ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosSetFilePtr(h, 0, FILE_BEGIN, &pos), (APIRET)ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &fs, sizeof fs), (APIRET)ERROR_INVALID_HANDLE);
  // This number did not come from an open here, so it is refused like a closed handle.
  EXPECT_EQ(DosSetFileSize(12345, 0), (APIRET)ERROR_INVALID_HANDLE);
}

// The limit belongs to the handle and not to the file: both handles are open on the same writable
// file at once, and each is refused just what its own access mode leaves out.
TEST_F(MachineTest, AccessModeLimitsWhatAHandleDoes) {
  Write(Drive('C') / "R.TXT", "abc");
  HFILE r, w;
  ULONG action, n;
  char buf[4];
  ASSERT_EQ(DosOpen("C:\\R.TXT", &r, &action, 0, 0, kOpenIfExists, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr), 0u);
  EXPECT_EQ(DosWrite(r, "x", 1, &n), (APIRET)ERROR_ACCESS_DENIED);
  // Changing the size counts as writing, so a read-only handle may not do it.
  EXPECT_EQ(DosSetFileSize(r, 0), (APIRET)ERROR_ACCESS_DENIED);
  ASSERT_EQ(DosOpen("C:\\R.TXT", &w, &action, 0, 0, kOpenIfExists, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, nullptr), 0u);
  EXPECT_EQ(DosRead(w, buf, 1, &n), (APIRET)ERROR_ACCESS_DENIED);
  DosClose(r);
  DosClose(w);
}

// Sharing is checked in both directions: the second open's access against what the first denies,
// and what the second denies against the access the first already has. In the row WO | DN then RO
// | DW the first denies nothing, but it holds write access, which the second will not share, so
// the second open fails.
TEST_F(MachineTest, ShareModesWithinTheProcess) {
  struct Case {
    ULONG firstMode, secondMode;
    APIRET rc;
  };
  const ULONG RO = OPEN_ACCESS_READONLY, WO = OPEN_ACCESS_WRITEONLY, RW = OPEN_ACCESS_READWRITE;
  const ULONG DRW = OPEN_SHARE_DENYREADWRITE, DW = OPEN_SHARE_DENYWRITE, DR = OPEN_SHARE_DENYREAD,
              DN = OPEN_SHARE_DENYNONE;
  const Case cases[] = {
      {RO | DN, RW | DN, NO_ERROR},
      {RO | DW, RO | DN, NO_ERROR},
      {RO | DW, WO | DN, ERROR_SHARING_VIOLATION},
      {RO | DN, RO | DW, NO_ERROR},
      {WO | DN, RO | DW, ERROR_SHARING_VIOLATION},
      {RO | DR, RO | DN, ERROR_SHARING_VIOLATION},
      {WO | DR, WO | DN, NO_ERROR},
      {RW | DRW, RO | DN, ERROR_SHARING_VIOLATION},
      {RO | DN, RO | DRW, ERROR_SHARING_VIOLATION},
  };
  Write(Drive('C') / "S.TXT", "shared");
  for (const Case& c : cases) {
    HFILE a, b;
    ULONG action;
    ASSERT_EQ(DosOpen("C:\\S.TXT", &a, &action, 0, 0, kOpenIfExists, c.firstMode, nullptr), 0u);
    // The second open spells the name in another case, so the check must go by the file and not by
    // the text of its name.
    EXPECT_EQ(DosOpen("C:\\s.txt", &b, &action, 0, 0, kOpenIfExists, c.secondMode, nullptr), c.rc)
        << std::hex << c.firstMode << " then " << c.secondMode;
    // Only a successful open gives b a value that may be closed.
    if (c.rc == NO_ERROR) DosClose(b);
    DosClose(a);
  }
  // A refused replacing open leaves the file as it was.
  HFILE a, b;
  ULONG action;
  ASSERT_EQ(DosOpen("C:\\S.TXT", &a, &action, 0, 0, kOpenIfExists, RO | DW, nullptr), 0u);
  EXPECT_EQ(DosOpen("C:\\S.TXT", &b, &action, 0, 0, kCreateOrReplace, WO | DN, nullptr), (APIRET)ERROR_SHARING_VIOLATION);
  // Deleting is refused as well while the file is held open.
  EXPECT_EQ(DosDelete("C:\\S.TXT"), (APIRET)ERROR_SHARING_VIOLATION);
  DosClose(a);
  EXPECT_EQ(Read(Drive('C') / "S.TXT"), "shared");
}

TEST_F(MachineTest, ReadOnlyFilesRefuseWritesReplacementAndDeletion) {
  HFILE h;
  ULONG action, n;
  // The read-only attribute binds later opens, not the one that creates the file: the write
  // through this handle must still succeed.
  ASSERT_EQ(DosOpen("C:\\RO.TXT", &h, &action, 0, FILE_READONLY, kCreateOrReplace, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, nullptr), 0u);
  ASSERT_EQ(DosWrite(h, "keep", 4, &n), 0u);
  DosClose(h);
  FILESTATUS3 fs;
  ASSERT_EQ(DosQueryPathInfo("C:\\RO.TXT", FIL_STANDARD, &fs, sizeof fs), 0u);
  EXPECT_EQ(fs.attrFile, (ULONG)(FILE_READONLY | FILE_ARCHIVED));
  EXPECT_EQ(DosOpen("C:\\RO.TXT", &h, &action, 0, 0, kOpenIfExists, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr), (APIRET)ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosOpen("C:\\RO.TXT", &h, &action, 0, 0, kCreateOrReplace, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE, nullptr), (APIRET)ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosDelete("C:\\RO.TXT"), (APIRET)ERROR_ACCESS_DENIED);
  EXPECT_EQ(Read(Drive('C') / "RO.TXT"), "keep");
  // Reading needs no write access, so this open is still allowed.
  ASSERT_EQ(DosOpen("C:\\RO.TXT", &h, &action, 0, 0, kOpenIfExists, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr), 0u);
  DosClose(h);
}

TEST_F(MachineTest, DeleteMoveAndFolders) {
  EXPECT_EQ(DosCreateDir("C:\\Work", nullptr), 0u);
  // The name matches the existing folder Work without regard to case, and creating a folder that
  // exists is an error.
  EXPECT_EQ(DosCreateDir("C:\\WORK", nullptr), (APIRET)ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosCreateDir("C:\\NoSuch\\Sub", nullptr), (APIRET)ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(fs::is_directory(Drive('C') / "Work"));
  Write(Drive('C') / "Work" / "a.txt", "a");
  EXPECT_EQ(DosMove("C:\\work\\A.TXT", "C:\\work\\b.txt"), 0u);
  EXPECT_TRUE(fs::exists(Drive('C') / "Work" / "b.txt"));
  EXPECT_EQ(DosMove("C:\\work\\b.txt", "C:\\work\\B.TXT"), 0u);  // a change of case only
  EXPECT_TRUE(fs::exists(Drive('C') / "Work" / "B.TXT"));
  Write(Drive('C') / "Work" / "c.txt", "c");
  // A move does not write over another file. The change of case above passes because the target
  // found there is the source itself.
  EXPECT_EQ(DosMove("C:\\work\\c.txt", "C:\\work\\b.txt"), (APIRET)ERROR_ACCESS_DENIED);
  // With a folder for D in place, the refusal below comes from crossing drives and not from a
  // missing target drive.
  fs::create_directories(Drive('D'));
  EXPECT_EQ(DosMove("C:\\work\\c.txt", "D:\\c.txt"), (APIRET)ERROR_NOT_SAME_DEVICE);
  EXPECT_EQ(DosDeleteDir("C:\\work"), (APIRET)ERROR_ACCESS_DENIED);  // not empty
  // DosDelete takes files only; a folder needs DosDeleteDir.
  EXPECT_EQ(DosDelete("C:\\work"), (APIRET)ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosDelete("C:\\work\\b.txt"), 0u);
  EXPECT_EQ(DosDelete("C:\\work\\b.txt"), (APIRET)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DosDelete("C:\\work\\c.txt"), 0u);
  ASSERT_EQ(DosSetCurrentDir("C:\\work"), 0u);
  // The folder is empty by now, so being the current one is the only reason left to refuse. The
  // same call succeeds once the current folder is the root again.
  EXPECT_EQ(DosDeleteDir("C:\\WORK"), (APIRET)ERROR_CURRENT_DIRECTORY);
  ASSERT_EQ(DosSetCurrentDir("C:\\"), 0u);
  EXPECT_EQ(DosDeleteDir("C:\\WORK"), 0u);
  EXPECT_EQ(DosDeleteDir("C:\\WORK"), (APIRET)ERROR_PATH_NOT_FOUND);
}

TEST_F(MachineTest, ReplaceFilePutsTheNewFileInPlaceOrRefuses) {
  const fs::path c = Drive('C');
  fs::create_directories(c / "Dir");
  fs::create_directories(Drive('D'));
  struct Case {
    const char* target;   // as written to the call
    const char* existing;  // the host name the target has before, or ""
    APIRET rc;
    const char* holder;  // the host name that holds "new" afterwards, or ""
  } cases[] = {
      {"C:\\OUT.GIF", "", NO_ERROR, "OUT.GIF"},
      {"C:\\out.gif", "OUT.GIF", NO_ERROR, "OUT.GIF"},  // an existing name keeps its case
      {"C:\\Dir", "", ERROR_ACCESS_DENIED, ""},
      {"D:\\OUT.GIF", "", ERROR_NOT_SAME_DEVICE, ""},
      {"C:\\NoSuch\\OUT.GIF", "", ERROR_PATH_NOT_FOUND, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.target);
    fs::remove(c / "OUT.GIF");
    if (*k.existing) Write(c / k.existing, "old");
    Write(c / "new.tmp", "new");
    EXPECT_EQ(Os2ReplaceFile("C:\\new.tmp", k.target), k.rc);
    // Success uses up the scratch file, while a refusal leaves it for the caller.
    EXPECT_EQ(fs::exists(c / "new.tmp"), k.rc != NO_ERROR);
    if (*k.holder) {
      EXPECT_EQ(Read(c / k.holder), "new");
    }
    if (*k.existing && k.rc != NO_ERROR) {
      EXPECT_EQ(Read(c / k.existing), "old");
    }
  }
  // A read-only target and one held open stay as they were.
  Write(c / "new.tmp", "new");
  Write(c / "RO.GIF", "old");
  fs::permissions(c / "RO.GIF", fs::perms::owner_read);
  EXPECT_EQ(Os2ReplaceFile("C:\\new.tmp", "C:\\RO.GIF"), (APIRET)ERROR_ACCESS_DENIED);
  EXPECT_EQ(Read(c / "RO.GIF"), "old");
  Write(c / "OUT.GIF", "held");
  HFILE h;
  ULONG action;
  ASSERT_EQ(DosOpen("C:\\OUT.GIF", &h, &action, 0, 0, kOpenIfExists, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr), 0u);
  // The holder denies nothing to others, yet replacing is still refused while any handle is open
  // on the target.
  EXPECT_EQ(Os2ReplaceFile("C:\\new.tmp", "C:\\OUT.GIF"), (APIRET)ERROR_SHARING_VIOLATION);
  EXPECT_EQ(Read(c / "OUT.GIF"), "held");
  DosClose(h);
  // The same scratch file serves again after two refusals, and closing the handle is all that was
  // needed.
  EXPECT_EQ(Os2ReplaceFile("C:\\new.tmp", "C:\\OUT.GIF"), 0u);
  EXPECT_EQ(Read(c / "OUT.GIF"), "new");
  // The replacement above consumed its own source; this one names a source that never existed.
  EXPECT_EQ(Os2ReplaceFile("C:\\none.tmp", "C:\\OUT.GIF"), (APIRET)ERROR_FILE_NOT_FOUND);
  // The file written over keeps its access; the scratch file's is not taken.
  fs::permissions(c / "OUT.GIF", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Write(c / "new.tmp", "newer");
  fs::permissions(c / "new.tmp", fs::perms::all);
  EXPECT_EQ(Os2ReplaceFile("C:\\new.tmp", "C:\\OUT.GIF"), 0u);
  EXPECT_EQ(Read(c / "OUT.GIF"), "newer");
  // The target keeps its owner read and write and group read, although the scratch file allowed
  // everything to everyone.
  EXPECT_EQ(fs::status(c / "OUT.GIF").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(MachineTest, StandardHandlesAreTheHostsStreams) {
  ULONG n;
  // Handle 2 works without any open, and writing no bytes succeeds.
  EXPECT_EQ(DosWrite(2, "", 0, &n), 0u);
  char c;
  // Handle 1 is for output only, so reading from it is refused as an access error, not as a bad
  // handle.
  EXPECT_EQ(DosRead(1, &c, 1, &n), (APIRET)ERROR_ACCESS_DENIED);
}

// The fault hook answers the named code from the N-th use on.
TEST_F(MachineTest, FaultHookMakesACallFailFromItsNthUse) {
  // Entries are separated by commas, each giving a call, an error code and the use it starts from.
  // Uses are counted per call: the second DosOpen fails with 5, while DosWrite still has two good
  // uses before 112.
  Fault("DosWrite:112:3,DosOpen:5:2");
  HFILE h, h2;
  ULONG action, n;
  ASSERT_EQ(DosOpen("C:\\F.TXT", &h, &action, 0, 0, kCreateOrReplace, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, nullptr), 0u);
  EXPECT_EQ(DosOpen("C:\\G.TXT", &h2, &action, 0, 0, kCreateOrReplace, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, nullptr), (APIRET)ERROR_ACCESS_DENIED);
  // The injected failure comes before the open has any effect, so no file appears.
  EXPECT_FALSE(fs::exists(Drive('C') / "G.TXT"));
  const APIRET expected[] = {0, 0, ERROR_DISK_FULL, ERROR_DISK_FULL};
  for (APIRET e : expected) {
    EXPECT_EQ(DosWrite(h, "ab", 2, &n), e);
    // A failed write sets the count to 0, so the 2 of the write before does not linger.
    EXPECT_EQ(n, e ? 0u : 2u);
  }
  DosClose(h);
  // Two writes of "ab" went through and the two refused ones added nothing.
  EXPECT_EQ(Read(Drive('C') / "F.TXT"), "abab");
  // A call that the setting does not name gets 0, which means no fault.
  EXPECT_EQ(Os2FaultHook("DosCopy"), 0u);
}

}  // namespace
