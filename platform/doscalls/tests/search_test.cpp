// Searches: wildcards, attributes, "." and "..", search handles and the
// records, and DosSearchPath.
#include "machine_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <set>

namespace {

// Every name a search finds, one record at a time.
std::multiset<std::string> Find(const std::string& spec, ULONG attributes, APIRET* first = nullptr) {
  std::multiset<std::string> names;
  // HDIR_CREATE asks for a search handle of its own, which DosFindFirst writes back into h for the
  // calls that follow.
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG count = 1;
  APIRET rc = DosFindFirst(spec.c_str(), &h, attributes, &buf, sizeof buf, &count, FIL_STANDARD);
  if (first) *first = rc;
  // count is both input and output: it says how many records fit the request and comes back as the
  // number delivered, so it is set to 1 again before each further call.
  while (rc == NO_ERROR) {
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(buf.cchName, std::strlen(buf.achName));
    names.insert(buf.achName);
    count = 1;
    rc = DosFindNext(h, &buf, sizeof buf, &count);
  }
  // With no record found there is nothing to step through or close. The code may then be any
  // failure, such as ERROR_PATH_NOT_FOUND, so it is left to the caller, who reads it through
  // first.
  if (names.empty()) return names;
  EXPECT_EQ(rc, (APIRET)ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindClose(h), 0u);
  return names;
}

// Gives each test the same D:\Dir: seven plain files, one dot file, a directory and a dot
// directory. The expected lists and counts below depend on exactly this content, so a file added
// here changes them.
class SearchTest : public MachineTest {
 protected:
  void Configure() override {
    ASSERT_EQ(Os2LayOutMachine(root_.c_str(), 'C'), 0u);
    fs::path d = Drive('D');
    for (const char* name : {"README", "Setup.exe", "a.b.c", "x.gif", "y.GIF", "File1.txt", "File22.txt", ".hidden"})
      Write(d / "Dir" / name, "12345");
    fs::create_directories(d / "Dir" / "Sub.d");
    fs::create_directories(d / "Dir" / ".git");
    // With all three write bits gone the file reads as FILE_READONLY. It is the only such file in
    // the directory, which the MUST_HAVE_READONLY case relies on.
    fs::permissions(d / "Dir" / "README", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
};

TEST_F(SearchTest, WildcardsOfThePlatform) {
  using Names = std::multiset<std::string>;
  struct Case {
    const char* spec;
    Names names;
  };
  const Case cases[] = {
      {"D:\\Dir\\*", {"README", "Setup.exe", "a.b.c", "x.gif", "y.GIF", "File1.txt", "File22.txt"}},
      {"D:\\Dir\\*.*", {"README", "Setup.exe", "a.b.c", "x.gif", "y.GIF", "File1.txt", "File22.txt"}},
      {"D:\\Dir\\*.gif", {"x.gif", "y.GIF"}},
      {"D:\\Dir\\?.GIF", {"x.gif", "y.GIF"}},
      {"D:\\Dir\\file?.txt", {"File1.txt"}},
      {"D:\\Dir\\file??.txt", {"File1.txt", "File22.txt"}},
      {"D:\\Dir\\*.c", {"a.b.c"}},
      {"D:\\Dir\\readme", {"README"}},
      {"D:\\Dir\\readme.*", {"README"}},
      {"D:\\Dir\\s*", {"Setup.exe"}},
      {"D:\\Dir\\nothing*", {}},
  };
  for (const Case& c : cases) {
    APIRET first;
    // Neither FILE_HIDDEN nor FILE_DIRECTORY is asked for, so .hidden, .git, Sub.d and the two dot
    // entries stay out of every list. Multisets make the order of the records irrelevant but still
    // show a name delivered twice.
    EXPECT_EQ(Find(c.spec, FILE_ARCHIVED | FILE_READONLY, &first), c.names) << c.spec;
    // A pattern that matches nothing in an existing directory fails in DosFindFirst itself, with
    // the same code that otherwise ends a search.
    EXPECT_EQ(first, c.names.empty() ? (APIRET)ERROR_NO_MORE_FILES : NO_ERROR) << c.spec;
  }
}

TEST_F(SearchTest, AttributesChooseWhatIsFound) {
  using Names = std::multiset<std::string>;
  const Names files = {"README", "Setup.exe", "a.b.c", "x.gif", "y.GIF", "File1.txt", "File22.txt"};
  Names withDirs = files;
  withDirs.insert({".", "..", "Sub.d"});
  Names all = withDirs;
  all.insert({".hidden", ".git"});
  struct Case {
    ULONG attributes;
    Names names;
  };
  // Plain attribute bits only widen a search: FILE_NORMAL still finds the read-only README. A
  // MUST_HAVE bit narrows it. An entry needs all its hidden and directory bits allowed, so .git is
  // missing both where only directories are asked for and where only hidden entries are.
  const Case cases[] = {
      {FILE_NORMAL, files},
      {FILE_ARCHIVED | FILE_DIRECTORY | FILE_READONLY, withDirs},
      {FILE_HIDDEN | FILE_DIRECTORY, all},
      {MUST_HAVE_DIRECTORY | FILE_DIRECTORY, {".", "..", "Sub.d"}},
      {MUST_HAVE_READONLY | FILE_READONLY, {"README"}},
      {MUST_HAVE_HIDDEN | FILE_HIDDEN, {".hidden"}},
  };
  // The directory is spelled DIR here but Dir on disk, so the folder part of the path is matched
  // without regard to case too.
  for (const Case& c : cases) EXPECT_EQ(Find("D:\\DIR\\*.*", c.attributes), c.names) << std::hex << c.attributes;
}

TEST_F(SearchTest, RecordsCarryAttributesAndSizes) {
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG count = 1;
  ASSERT_EQ(DosFindFirst("D:\\dir\\readme", &h, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD), 0u);
  // The record carries the name as it is stored, not as the caller spelled it.
  EXPECT_STREQ(buf.achName, "README");
  // The five bytes of "12345" that Configure wrote.
  EXPECT_EQ(buf.cbFile, 5u);
  EXPECT_EQ(buf.attrFile, (ULONG)(FILE_ARCHIVED | FILE_READONLY));
  EXPECT_EQ(buf.oNextEntryOffset, 0u);
  EXPECT_EQ(DosFindClose(h), 0u);
  // Closing ends the handle's life at once: a second close and a further step are both refused.
  EXPECT_EQ(DosFindClose(h), (APIRET)ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFindNext(h, &buf, sizeof buf, &count), (APIRET)ERROR_INVALID_HANDLE);
}

// Records and queries carry the last write as the creation time too, and
// the last access; an instant before 1980 reads as the platform's first day.
TEST_F(SearchTest, RecordsAndQueriesCarryTheTimesOfLastWriteAndAccess) {
  struct When {
    int year, month, day, hour, minute, second;
    // Turns the parts into a time_t in the local time zone, because the records are expected to
    // show local time. With tm_isdst at -1, mktime itself decides whether summer time applies on
    // that day.
    time_t Local() const {
      struct tm parts = {};
      parts.tm_year = year - 1900;
      parts.tm_mon = month - 1;
      parts.tm_mday = day;
      parts.tm_hour = hour;
      parts.tm_min = minute;
      parts.tm_sec = second;
      parts.tm_isdst = -1;
      return std::mktime(&parts);
    }
    // Day in bits 0 to 4, month in bits 5 to 8, years since 1980 from bit 9. For 14 July 2003 that
    // is 14 + 7 * 32 + 23 * 512 = 12014. A year before 1980 has no encoding.
    USHORT Date() const { return (USHORT)(day | month << 5 | (year - 1980) << 9); }
    // Seconds are kept in steps of two in the low five bits, then minutes from bit 5 and hours
    // from bit 11. For 13:45:58 that is 29 + 45 * 32 + 13 * 2048 = 28093.
    USHORT Time() const { return (USHORT)(second / 2 | minute << 5 | hour << 11); }
  };
  const When kFirstDay = {1980, 1, 1, 0, 0, 0};
  struct Case {
    When written, read;
    When writtenSeen, readSeen;
  };
  // The first case passes through unchanged. In the second, 59 seconds come back as 58, since 59 /
  // 2 is 29. In the third the access, and in the fourth the write, lies before 1980 and is
  // replaced by the first day, without touching the other time.
  const Case cases[] = {
      {{2003, 7, 14, 13, 45, 58}, {2010, 1, 2, 3, 4, 6}, {2003, 7, 14, 13, 45, 58}, {2010, 1, 2, 3, 4, 6}},
      {{2021, 12, 31, 23, 59, 59}, {2021, 12, 31, 23, 59, 59}, {2021, 12, 31, 23, 59, 58}, {2021, 12, 31, 23, 59, 58}},
      {{1999, 2, 28, 8, 0, 1}, {1975, 6, 1, 12, 0, 0}, {1999, 2, 28, 8, 0, 0}, kFirstDay},
      {{1970, 1, 2, 0, 0, 0}, {2024, 2, 29, 17, 30, 10}, kFirstDay, {2024, 2, 29, 17, 30, 10}},
  };
  const fs::path file = Drive('D') / "Dir" / "x.gif";
  for (const Case& c : cases) {
    // utimensat takes the access time first and the modification time second, so the order here is
    // the reverse of that in Case.
    const struct timespec times[2] = {{c.read.Local(), 0}, {c.written.Local(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst("D:\\DIR\\X.GIF", &h, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD), 0u);
    // One record is enough, and closing on each round keeps handles from piling up. The record
    // stays in buf, so it can still be compared afterwards.
    EXPECT_EQ(DosFindClose(h), 0u);
    FILESTATUS3 st;
    ASSERT_EQ(DosQueryPathInfo("D:\\DIR\\X.GIF", FIL_STANDARD, &st, sizeof st), 0u);
    struct Seen {
      const char* by;
      FDATE cdate, wdate, adate;
      FTIME ctime, wtime, atime;
    };
    // Puts the times from the search record and from the path query into one shape, so that the
    // same six checks hold both calls to the same answers.
    const Seen seen[] = {
        {"search", buf.fdateCreation, buf.fdateLastWrite, buf.fdateLastAccess, buf.ftimeCreation,
         buf.ftimeLastWrite, buf.ftimeLastAccess},
        {"query", st.fdateCreation, st.fdateLastWrite, st.fdateLastAccess, st.ftimeCreation, st.ftimeLastWrite,
         st.ftimeLastAccess},
    };
    for (const Seen& r : seen) {
      const std::string what = std::string(r.by) + " of a file written in " + std::to_string(c.written.year);
      EXPECT_EQ(r.wdate.packed, c.writtenSeen.Date()) << what;
      EXPECT_EQ(r.wtime.packed, c.writtenSeen.Time()) << what;
      // The creation time is compared with the written time, not with a value of its own.
      EXPECT_EQ(r.cdate.packed, c.writtenSeen.Date()) << what;
      EXPECT_EQ(r.ctime.packed, c.writtenSeen.Time()) << what;
      EXPECT_EQ(r.adate.packed, c.readSeen.Date()) << what;
      EXPECT_EQ(r.atime.packed, c.readSeen.Time()) << what;
    }
  }
}

TEST_F(SearchTest, SeveralRecordsInOneBufferLinkedByOffsets) {
  // The records are read in place through a FILEFINDBUF3 pointer, so the buffer needs the
  // alignment of their ULONG fields.
  alignas(4) BYTE buf[4096];
  HDIR h = HDIR_CREATE;
  ULONG count = 100;
  ASSERT_EQ(DosFindFirst("D:\\Dir\\*.*", &h, FILE_DIRECTORY, buf, sizeof buf, &count, FIL_STANDARD), 0u);
  // The seven plain files plus ".", ".." and Sub.d. The count of 100 was only an upper bound, and
  // .hidden and .git are left out because FILE_HIDDEN was not given.
  EXPECT_EQ(count, 10u);
  std::multiset<std::string> names;
  const BYTE* p = buf;
  for (ULONG i = 0; i < count; ++i) {
    const FILEFINDBUF3* rec = (const FILEFINDBUF3*)p;
    names.insert(rec->achName);
    // Each offset is counted from the start of its own record, and zero marks the last one. Both
    // ways of finding the end, the count and the zero, must agree.
    EXPECT_EQ(rec->oNextEntryOffset == 0, i + 1 == count);
    p += rec->oNextEntryOffset;
  }
  EXPECT_EQ(names.count(".."), 1u);
  count = 100;
  // The first call took everything, so the handle is still valid but has nothing left to give.
  EXPECT_EQ(DosFindNext(h, buf, sizeof buf, &count), (APIRET)ERROR_NO_MORE_FILES);
  DosFindClose(h);
  // A buffer too small for one record.
  h = HDIR_CREATE;
  count = 1;
  EXPECT_EQ(DosFindFirst("D:\\Dir\\*.*", &h, 0, buf, 20, &count, FIL_STANDARD), (APIRET)ERROR_BUFFER_OVERFLOW);
}

TEST_F(SearchTest, ADirectorySoughtByNameAndTheRootHasNoDots) {
  APIRET rc;
  // Without a wildcard the directory itself is the result, under its stored name, rather than its
  // contents.
  EXPECT_EQ(Find("D:\\DIR", MUST_HAVE_DIRECTORY | FILE_DIRECTORY, &rc), std::multiset<std::string>{"Dir"});
  // README exists but is no directory, so the answer is that nothing matched, not that the path is
  // wrong.
  EXPECT_EQ(Find("D:\\DIR\\readme", MUST_HAVE_DIRECTORY | FILE_DIRECTORY, &rc), std::multiset<std::string>{});
  EXPECT_EQ(rc, (APIRET)ERROR_NO_MORE_FILES);
  // Dir is the only entry: a root directory lists neither "." nor "..", unlike the listing of
  // D:\Dir.
  EXPECT_EQ(Find("D:\\*.*", FILE_DIRECTORY), std::multiset<std::string>{"Dir"});
  // A missing folder and a missing drive are told apart by their codes, and both differ from a
  // pattern without a match.
  Find("D:\\NoSuch\\*.*", 0, &rc);
  EXPECT_EQ(rc, (APIRET)ERROR_PATH_NOT_FOUND);
  Find("Q:\\*.*", 0, &rc);
  EXPECT_EQ(rc, (APIRET)ERROR_INVALID_DRIVE);
}

TEST_F(SearchTest, SystemHandleIsReusedBySearchesAfterIt) {
  HDIR h = HDIR_SYSTEM;
  FILEFINDBUF3 buf;
  ULONG count = 1;
  ASSERT_EQ(DosFindFirst("D:\\Dir\\*.gif", &h, 0, &buf, sizeof buf, &count, FIL_STANDARD), 0u);
  EXPECT_EQ(h, (HDIR)HDIR_SYSTEM);
  // Starts a new search on the system handle without closing the first, which still had a second
  // .gif file to deliver.
  ASSERT_EQ(DosFindFirst("D:\\Dir\\readme", &h, 0, &buf, sizeof buf, &count, FIL_STANDARD), 0u);
  EXPECT_STREQ(buf.achName, "README");
  // If the old search had survived, its remaining .gif file would turn up here.
  EXPECT_EQ(DosFindNext(h, &buf, sizeof buf, &count), (APIRET)ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindClose(h), 0u);
}

TEST_F(SearchTest, SearchPathLooksThroughAVariablesFolders) {
  ::setenv("KELTEST_PATH", "Q:\\;;C:\\nosuch;c:\\mmos2;D:\\Dir", 1);
  char buf[256];
  // The unknown drive, the empty entry and the missing folder in the variable are passed over
  // until c:\mmos2 has the file. The result is spelled as on disk, not as in the variable or the
  // request.
  ASSERT_EQ(DosSearchPath(DSP_PATHREF | DSP_IGNORENETERR, "KELTEST_PATH", "minstall.exe", (PBYTE)buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "C:\\MMOS2\\MINSTALL.EXE");
  // MMBASE comes from CONFIG.SYS when the environment lacks it.
  ::unsetenv("MMBASE");
  ASSERT_EQ(DosSearchPath(DSP_PATHREF | DSP_IGNORENETERR, "MMBASE", "MINSTALL.EXE", (PBYTE)buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "C:\\MMOS2\\MINSTALL.EXE");
  // Without DSP_PATHREF the second argument is the list of folders itself, not the name of a
  // variable.
  EXPECT_EQ(DosSearchPath(0, "C:\\;D:\\Dir", "x.GIF", (PBYTE)buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "D:\\Dir\\x.gif");
  EXPECT_EQ(DosSearchPath(0, "C:\\", "x.GIF", (PBYTE)buf, sizeof buf), (APIRET)ERROR_FILE_NOT_FOUND);
  // The file is found, but "D:\Dir\x.gif" needs 13 bytes with its terminator and only 5 are
  // offered.
  EXPECT_EQ(DosSearchPath(0, "D:\\Dir", "x.GIF", (PBYTE)buf, 5), (APIRET)ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(DosSearchPath(DSP_PATHREF, "KELTEST_NO_SUCH_VARIABLE", "x", (PBYTE)buf, sizeof buf), (APIRET)ERROR_ENVVAR_NOT_FOUND);
  ASSERT_EQ(DosSetCurrentDir("D:\\Dir"), 0u);
  ASSERT_EQ(DosSetDefaultDisk(4), 0u);
  EXPECT_EQ(DosSearchPath(DSP_IMPLIEDCUR, "C:\\", "setup.exe", (PBYTE)buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "D:\\Dir\\Setup.exe");
  ::unsetenv("KELTEST_PATH");
}

}  // namespace
