// The registry MMPMMMIO.INI of the machine: install, find, remove, its
// codes, and a registered procedure loaded from its DLL.
#include <os2/mmio.h>

#include "machine_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

// Builds a complete record for installing. The FourCC is taken by index, so four characters must
// be readable, but they may be zero bytes or line ends.
MMINIFILEINFO Record(const char* fourcc, const char* dll, const char* entry) {
  MMINIFILEINFO r;
  std::memset(&r, 0, sizeof r);
  r.fccIOProc = mmioFOURCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
  // Copies one byte less than the field holds. Together with the memset this keeps the name
  // terminated even when it is cut.
  std::strncpy(r.szDLLName, dll, sizeof r.szDLLName - 1);
  std::strncpy(r.szProcName, entry, sizeof r.szProcName - 1);
  r.ulExtendLen = 16;
  r.ulMediaType = MMIO_MEDIATYPE_IMAGE;
  r.ulIOProcType = MMIO_IOPROC_FILEFORMAT;
  return r;
}

// A record to search with: only the FourCC is set, and a successful find fills in the rest of the
// same record.
MMINIFILEINFO Key(const char* fourcc) {
  MMINIFILEINFO r;
  std::memset(&r, 0, sizeof r);
  r.fccIOProc = mmioFOURCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
  return r;
}

class Registry : public MachineTest {
 protected:
  // The path as the machine sees it; the tests pass it through Host to reach the file directly and
  // check what was really written.
  const std::string kIni = "C:\\MMOS2\\MMPMMMIO.INI";
};

TEST_F(Registry, TheInstallersTwoRegistrationsGoInAndComeBack) {
  EXPECT_EQ(Read(Host(kIni)), "") << "a fresh machine has an empty registry";
  MMINIFILEINFO pcx = Record("PCX ", "MOLVENA", "PCX_IOProc_Entry");
  MMINIFILEINFO gif = Record("GIF ", "QUARDEN", "GIF_IOProc_Entry");
  EXPECT_EQ(mmioIniFileHandler(&pcx, MMIO_INSTALLPROC), 0u);
  EXPECT_EQ(mmioIniFileHandler(&gif, MMIO_INSTALLPROC), 0u);

  // Holds nothing but the FourCC, so the names and types checked below can only have come from the
  // registry.
  MMINIFILEINFO found = Key("GIF ");
  ASSERT_EQ(mmioIniFileHandler(&found, MMIO_FINDPROC), 0u);
  EXPECT_STREQ(found.szDLLName, "QUARDEN");
  EXPECT_STREQ(found.szProcName, "GIF_IOProc_Entry");
  EXPECT_EQ(found.ulMediaType, static_cast<ULONG>(MMIO_MEDIATYPE_IMAGE));
  EXPECT_EQ(found.ulIOProcType, static_cast<ULONG>(MMIO_IOPROC_FILEFORMAT));
  EXPECT_EQ(found.ulExtendLen, 16u);

  // By the DLL's name, in any case.
  found = Key("    ");
  // With MMIO_MATCHDLL the name is the key and the FourCC becomes part of the result. The blank
  // FourCC matches neither section, so the PCX found below comes from the name alone.
  std::strcpy(found.szDLLName, "molvena");
  ASSERT_EQ(mmioIniFileHandler(&found, MMIO_FINDPROC | MMIO_MATCHDLL), 0u);
  EXPECT_EQ(found.fccIOProc, mmioFOURCC('P', 'C', 'X', ' '));

  // The file is text a person can read.
  std::string text = Read(Host(kIni));
  // Fixes the layout as well as the content: the order of the lines and their CR LF ends.
  EXPECT_NE(text.find("[PCX ]\r\nDLL=MOLVENA\r\nEntry=PCX_IOProc_Entry\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[GIF ]\r\nDLL=QUARDEN\r\nEntry=GIF_IOProc_Entry\r\n"), std::string::npos) << text;
}

TEST_F(Registry, ANewRegistrationOfAFourCCReplacesTheOld) {
  MMINIFILEINFO first = Record("GIF ", "OLDGIF", "Old_Entry");
  MMINIFILEINFO second = Record("GIF ", "QUARDEN", "GIF_IOProc_Entry");
  ASSERT_EQ(mmioIniFileHandler(&first, MMIO_INSTALLPROC), 0u);
  ASSERT_EQ(mmioIniFileHandler(&second, MMIO_INSTALLPROC), 0u);
  MMINIFILEINFO found = Key("GIF ");
  ASSERT_EQ(mmioIniFileHandler(&found, MMIO_FINDPROC), 0u);
  EXPECT_STREQ(found.szDLLName, "QUARDEN");
  std::string text = Read(Host(kIni));
  EXPECT_EQ(text.find("OLDGIF"), std::string::npos);
  // The first and the last occurrence are the same only when there is just one.
  EXPECT_EQ(text.find("[GIF ]"), text.rfind("[GIF ]")) << "one section per FourCC";
}

TEST_F(Registry, RemoveTakesOutOneProcedure) {
  MMINIFILEINFO pcx = Record("PCX ", "MOLVENA", "PCX_IOProc_Entry");
  MMINIFILEINFO gif = Record("GIF ", "QUARDEN", "GIF_IOProc_Entry");
  ASSERT_EQ(mmioIniFileHandler(&pcx, MMIO_INSTALLPROC), 0u);
  ASSERT_EQ(mmioIniFileHandler(&gif, MMIO_INSTALLPROC), 0u);
  MMINIFILEINFO key = Key("PCX ");
  EXPECT_EQ(mmioIniFileHandler(&key, MMIO_REMOVEPROC), 0u);
  // The removal leaves the FourCC in key, so the same record can ask for the procedure again.
  // Finding or removing one that is gone gives the same error.
  EXPECT_EQ(mmioIniFileHandler(&key, MMIO_FINDPROC), static_cast<ULONG>(MMIOERR_IOPROC_NOT_FOUND));
  EXPECT_EQ(mmioIniFileHandler(&key, MMIO_REMOVEPROC), static_cast<ULONG>(MMIOERR_IOPROC_NOT_FOUND));
  // The neighbouring section must survive the rewriting of the file.
  key = Key("GIF ");
  EXPECT_EQ(mmioIniFileHandler(&key, MMIO_FINDPROC), 0u);
}

TEST_F(Registry, AMissingFileIsAnEmptyRegistryAndIsWrittenOnInstall) {
  std::filesystem::remove(Host(kIni));
  MMINIFILEINFO key = Key("GIF ");
  // A missing file in an existing directory counts as an empty registry, so the answer is that the
  // procedure was not found and not that the registry could not be opened.
  EXPECT_EQ(mmioIniFileHandler(&key, MMIO_FINDPROC), static_cast<ULONG>(MMIOERR_IOPROC_NOT_FOUND));
  MMINIFILEINFO gif = Record("GIF ", "QUARDEN", "GIF_IOProc_Entry");
  EXPECT_EQ(mmioIniFileHandler(&gif, MMIO_INSTALLPROC), 0u);
  EXPECT_EQ(mmioIniFileHandler(&key, MMIO_FINDPROC), 0u);
}

TEST_F(Registry, ItLivesInTheFirstDirectoryOfMMBASE) {
  // The directory must exist before the install, which creates the file but is not expected to
  // create the path to it.
  std::filesystem::create_directories(Host("C:\\OTHER"));
  ::setenv("MMBASE", ";C:\\OTHER;C:\\MMOS2;", 1);
  // The value begins with a semicolon, so its first element is empty and is skipped. That makes
  // C:\OTHER the first directory, and the registry in C:\MMOS2 must stay untouched.
  MMINIFILEINFO gif = Record("GIF ", "QUARDEN", "GIF_IOProc_Entry");
  EXPECT_EQ(mmioIniFileHandler(&gif, MMIO_INSTALLPROC), 0u);
  EXPECT_NE(Read(Host("C:\\OTHER\\MMPMMMIO.INI")).find("[GIF ]"), std::string::npos);
  EXPECT_EQ(Read(Host(kIni)), "");
}

// Two programs registering at the same time (two installers, say), one of
// them from two threads, take turns: every registration of all three is in
// the registry afterwards.
TEST_F(Registry, RegistrationsOfTwoProcessesAndThreadsAtOnceAreAllKept) {
  // Registrations per group; with three groups the registry ends up with 120.
  constexpr int kEach = 40;
  // Reports by return value because it also runs in the child process, where a failed expectation
  // would not reach the parent's results.
  auto registerAll = [](char first) {
    for (int i = 0; i < kEach; ++i) {
      // The first letter keeps the groups apart and the next two count in base 26: for i = 27 both
      // are 'B', so group P registers "PBB ". No FourCC repeats, so no registration may replace
      // another.
      const char fourcc[5] = {first, (char)('A' + i / 26), (char)('A' + i % 26), ' ', 0};
      MMINIFILEINFO r = Record(fourcc, "QUARDEN", "GIF_IOProc_Entry");
      if (mmioIniFileHandler(&r, MMIO_INSTALLPROC) != 0) return false;
    }
    return true;
  };
  const pid_t child = ::fork();  // before any thread of the test starts
  ASSERT_GE(child, 0);
  // The child leaves with _exit, so that it runs neither the rest of the test nor the exit
  // handlers it shares with the parent. Its result travels in the exit status.
  if (child == 0) ::_exit(registerAll('P') ? 0 : 1);
  // Written by the other thread and read only after the join, so it needs no lock.
  bool threadDone = false;
  std::thread other([&] { threadDone = registerAll('R'); });
  EXPECT_TRUE(registerAll('Q'));
  other.join();
  EXPECT_TRUE(threadDone);
  int status = 0;
  // The child must have finished before the count below, or registrations still to come would look
  // lost.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int missing = 0;
  for (char first : {'P', 'Q', 'R'})
    for (int i = 0; i < kEach; ++i) {
      const char fourcc[5] = {first, (char)('A' + i / 26), (char)('A' + i % 26), ' ', 0};
      MMINIFILEINFO key = Key(fourcc);
      // Checks the final registry and not just the return codes: an update that overwrote
      // another's would still have answered 0.
      if (mmioIniFileHandler(&key, MMIO_FINDPROC) != 0) ++missing;
    }
  EXPECT_EQ(missing, 0) << "registrations lost when they were written at once";
}

TEST_F(Registry, ARegistryThatCannotBeOpenedOrWrittenIs6508) {
  MMINIFILEINFO gif = Record("GIF ", "QUARDEN", "GIF_IOProc_Entry");
  ASSERT_EQ(mmioIniFileHandler(&gif, MMIO_INSTALLPROC), 0u);
  // Taken after a successful install, so that the comparison below is with a registry that has
  // content to lose.
  const std::string before = Read(Host(kIni));

  ::setenv("MMBASE", "C:\\NOWHERE;", 1);
  MMINIFILEINFO key = Key("GIF ");
  // A missing directory is an error for installing and finding alike, unlike a missing file, which
  // reads as an empty registry.
  EXPECT_EQ(mmioIniFileHandler(&gif, MMIO_INSTALLPROC), static_cast<ULONG>(MMIOERR_INI_OPEN));
  EXPECT_EQ(mmioIniFileHandler(&key, MMIO_FINDPROC), static_cast<ULONG>(MMIOERR_INI_OPEN));
  ::setenv("MMBASE", ";;", 1);
  // This value has only empty elements, so there is no directory to use at all.
  EXPECT_EQ(mmioIniFileHandler(&gif, MMIO_INSTALLPROC), static_cast<ULONG>(MMIOERR_INI_OPEN));
  ::unsetenv("MMBASE");

  // A full disk while writing leaves the registry as it was.
  Fault("DosWrite:112:1");
  MMINIFILEINFO pcx = Record("PCX ", "MOLVENA", "PCX_IOProc_Entry");
  EXPECT_EQ(mmioIniFileHandler(&pcx, MMIO_INSTALLPROC), static_cast<ULONG>(MMIOERR_INI_OPEN));
  // Byte for byte the same as before: the failed write must not have touched the registry itself.
  EXPECT_EQ(Read(Host(kIni)), before);
  // The failed update also has to clean up its temporary file.
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\MMOS2\\MMPMMMIO.TMP")));
}

TEST_F(Registry, TheOldRegistryStaysUntilTheNewOneIsInItsPlace) {
  MMINIFILEINFO gif = Record("GIF ", "QUARDEN", "GIF_IOProc_Entry");
  ASSERT_EQ(mmioIniFileHandler(&gif, MMIO_INSTALLPROC), 0u);
  // The new registry cannot be moved over the old one by the base
  // services: whatever the update answers, the registry is never gone.
  Fault("DosMove:5:1");
  MMINIFILEINFO pcx = Record("PCX ", "MOLVENA", "PCX_IOProc_Entry");
  // Either outcome is allowed, since an update may find another way to put the file in place. What
  // is fixed is that the answer and the content agree.
  const ULONG rc = mmioIniFileHandler(&pcx, MMIO_INSTALLPROC);
  const std::string text = Read(Host(kIni));
  EXPECT_NE(text.find("[GIF ]"), std::string::npos) << text;
  // PCX is in the registry exactly when the call answered 0, so neither a false success nor a
  // false failure passes.
  EXPECT_EQ(text.find("[PCX ]") != std::string::npos, rc == 0u) << rc << "\n" << text;
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\MMOS2\\MMPMMMIO.TMP")));
}

TEST_F(Registry, TheFaultHookCanFailARegistration) {
  Fault("mmioIniFileHandler:6536:2");
  MMINIFILEINFO pcx = Record("PCX ", "MOLVENA", "PCX_IOProc_Entry");
  MMINIFILEINFO gif = Record("GIF ", "QUARDEN", "GIF_IOProc_Entry");
  // The hook is set to strike at the second call, so this first one goes through and the next gets
  // the injected code.
  EXPECT_EQ(mmioIniFileHandler(&pcx, MMIO_INSTALLPROC), 0u);
  EXPECT_EQ(mmioIniFileHandler(&gif, MMIO_INSTALLPROC), static_cast<ULONG>(MMIOERR_INVALID_PROCEDURENAME));
  // The injected failure must also leave nothing behind in the file, as a real one would.
  EXPECT_EQ(Read(Host(kIni)).find("[GIF ]"), std::string::npos);
}

TEST_F(Registry, NamesAreCheckedBeforeAnythingIsWritten) {
  // A DLL name has to be bare: not empty, and without extension, path or drive. Neither name may
  // hold a line break, because each is stored as one line of a text file: "Entry\nDLL=EVIL" would
  // otherwise add a DLL line of its own to the section.
  struct Case {
    const char* dll;
    const char* entry;
    ULONG expected;
  } cases[] = {
      {"QUARDEN", "GIF_IOProc_Entry", 0},
      {"", "GIF_IOProc_Entry", MMIOERR_INVALID_DLLNAME},
      {"QUARDEN.DLL", "GIF_IOProc_Entry", MMIOERR_INVALID_DLLNAME},
      {"C:\\MMOS2\\DLL\\QUARDEN", "GIF_IOProc_Entry", MMIOERR_INVALID_DLLNAME},
      {"DLL/QUARDEN", "GIF_IOProc_Entry", MMIOERR_INVALID_DLLNAME},
      {"C:QUARDEN", "GIF_IOProc_Entry", MMIOERR_INVALID_DLLNAME},
      {"QUAR\r\nDEN", "GIF_IOProc_Entry", MMIOERR_INVALID_DLLNAME},
      {"QUARDEN", "", MMIOERR_INVALID_PROCEDURENAME},
      {"QUARDEN", "Entry\nDLL=EVIL", MMIOERR_INVALID_PROCEDURENAME},
  };
  for (const Case& c : cases) {
    MMINIFILEINFO r = Record("TST ", c.dll, c.entry);
    EXPECT_EQ(mmioIniFileHandler(&r, MMIO_INSTALLPROC), c.expected) << c.dll << " / " << c.entry;
  }
  // Names that fill their fields without an end.
  MMINIFILEINFO r = Record("TST ", "QUARDEN", "GIF_IOProc_Entry");
  // Record leaves a terminator in each name, so the field is overwritten to its last byte here.
  // The check must stop at the end of the field and refuse the name.
  std::memset(r.szProcName, 'a', sizeof r.szProcName);
  EXPECT_EQ(mmioIniFileHandler(&r, MMIO_INSTALLPROC), static_cast<ULONG>(MMIOERR_INVALID_PROCEDURENAME));
  r = Record("TST ", "QUARDEN", "GIF_IOProc_Entry");
  std::memset(r.szDLLName, 'a', sizeof r.szDLLName);
  // The same for the DLL name, with its own error code, so the caller can tell which of the names
  // was refused.
  EXPECT_EQ(mmioIniFileHandler(&r, MMIO_INSTALLPROC), static_cast<ULONG>(MMIOERR_INVALID_DLLNAME));
  // No FourCC, no record, or no single operation.
  r = Record("\0\0\0\0", "QUARDEN", "GIF_IOProc_Entry");
  // The four zero bytes make a FourCC of 0, which cannot name a section even though both names are
  // valid.
  EXPECT_EQ(mmioIniFileHandler(&r, MMIO_INSTALLPROC), static_cast<ULONG>(MMIOERR_INVALID_PARAMETER));
  EXPECT_EQ(mmioIniFileHandler(nullptr, MMIO_INSTALLPROC), static_cast<ULONG>(MMIOERR_INVALID_PARAMETER));
  r = Record("TST ", "QUARDEN", "GIF_IOProc_Entry");
  // Exactly one operation must be chosen: 0 asks for none, and the combination below asks for two
  // at once.
  EXPECT_EQ(mmioIniFileHandler(&r, 0), static_cast<ULONG>(MMIOERR_INVALID_PARAMETER));
  EXPECT_EQ(mmioIniFileHandler(&r, MMIO_INSTALLPROC | MMIO_REMOVEPROC), static_cast<ULONG>(MMIOERR_INVALID_PARAMETER));

  // Only the valid one was recorded.
  std::string text = Read(Host(kIni));
  EXPECT_EQ(text.find("EVIL"), std::string::npos);
  // Each section begins with '[' and none of the names contains one, so the count of brackets is
  // the count of sections.
  EXPECT_EQ(std::count(text.begin(), text.end(), '['), 1) << text;
}

TEST_F(Registry, AnyFourCCReadsBackFromItsSection) {
  // The bracket would end the section heading early and the line feed would split it, so such
  // characters must be stored in a form that reads back as the same four bytes.
  MMINIFILEINFO odd = Record("a]%\n", "ODDPROC", "Odd_Entry");
  ASSERT_EQ(mmioIniFileHandler(&odd, MMIO_INSTALLPROC), 0u);
  // Finding it by the original bytes shows that writing and reading undo each other.
  MMINIFILEINFO key = Key("a]%\n");
  ASSERT_EQ(mmioIniFileHandler(&key, MMIO_FINDPROC), 0u);
  EXPECT_STREQ(key.szDLLName, "ODDPROC");
}

TEST_F(Registry, ARegisteredProcedureIsLoadedFromItsDllInTheLibpath) {
  // As an installer does: the DLL into C:\MMOS2\DLL, then the registration.
  std::filesystem::create_directories(Host("C:\\MMOS2\\DLL"));
  std::filesystem::copy_file(KTSTPROC_DLL, Host("C:\\MMOS2\\DLL") / "KTSTPROC.DLL");
  // The DLL name goes without its extension, and the entry must be the name the procedure is
  // exported under, which is the default of TESTPROC_ENTRY.
  MMINIFILEINFO ktst = Record("KTST", "KTSTPROC", "KTST_IOProc_Entry");
  ASSERT_EQ(mmioIniFileHandler(&ktst, MMIO_INSTALLPROC), 0u);
  MMINIFILEINFO pcx = Record("PCX ", "MOLVENA", "PCX_IOProc_Entry");
  // Installing only records the names. Whether the DLL can be loaded matters when the procedure is
  // needed, as the checks below show.
  ASSERT_EQ(mmioIniFileHandler(&pcx, MMIO_INSTALLPROC), 0u) << "a DLL that is not there registers";
  // Four bytes of header followed by ten of data.
  Write(Host("C:\\PIC.KTS"), "KTSTregistered");

  // By its FourCC.
  MMIOINFO info{};
  info.fccIOProc = mmioFOURCC('K', 'T', 'S', 'T');
  HMMIO h = mmioOpen(const_cast<PSZ>("C:\\PIC.KTS"), &info, MMIO_READ);
  ASSERT_NE(h, 0u) << info.ulErrorRet;
  char buf[10] = {};
  // The procedure consumed the header while opening, so the first read starts at the data and
  // returns all ten bytes.
  EXPECT_EQ(mmioRead(h, buf, 10), 10);
  EXPECT_EQ(std::string(buf, 10), "registered");
  EXPECT_EQ(mmioClose(h, 0), 0);

  // By identification, and in the format listing; the missing DLL's
  // registration is passed over.
  MMFORMATINFO format{};
  // No FourCC is given: the manager has to ask the procedures until one recognises the header, and
  // then describes its format.
  EXPECT_EQ(mmioIdentifyFile(const_cast<PSZ>("C:\\PIC.KTS"), nullptr, &format, nullptr, 0, 0), 0u);
  EXPECT_EQ(format.fccIOProc, mmioFOURCC('K', 'T', 'S', 'T'));
  LONG count = 0;
  MMFORMATINFO filter{};
  // The filter narrows the count to one FourCC, so other installed formats do not disturb the
  // numbers.
  filter.fccIOProc = mmioFOURCC('K', 'T', 'S', 'T');
  EXPECT_EQ(mmioQueryFormatCount(&filter, &count, 0, 0), 0u);
  EXPECT_EQ(count, 1);
  filter.fccIOProc = mmioFOURCC('P', 'C', 'X', ' ');
  // A registration whose DLL is missing is not an error for the query; it just adds nothing to the
  // count.
  EXPECT_EQ(mmioQueryFormatCount(&filter, &count, 0, 0), 0u);
  EXPECT_EQ(count, 0);

  // The procedure whose DLL is missing cannot be opened.
  info = {};
  info.fccIOProc = mmioFOURCC('P', 'C', 'X', ' ');
  // The file exists and opened above, so the failure can only come from the procedure.
  EXPECT_EQ(mmioOpen(const_cast<PSZ>("C:\\PIC.KTS"), &info, MMIO_READ), 0u);
  EXPECT_EQ(info.ulErrorRet, static_cast<ULONG>(MMIOERR_IOPROC_NOT_FOUND));
}

}  // namespace
