// IOPInstall against the real platform: the MMIO registry of a fresh
// machine, its backup, MMBASE, and what the user sees.
#include <cstring>

#include "tembrisk_fixture.h"
#include "os2/mmio.h"

namespace tembrisk_test {
namespace {

constexpr FOURCC kGif = mmioFOURCC('G', 'I', 'F', ' ');
constexpr FOURCC kPcx = mmioFOURCC('P', 'C', 'X', ' ');

// The registration of a FourCC as the registry holds it; false when it
// holds none.
bool Registered(FOURCC fcc, MMINIFILEINFO* info) {
  std::memset(info, 0, sizeof *info);
  info->fccIOProc = fcc;
  return mmioIniFileHandler(info, MMIO_FINDPROC | MMIO_MATCHFOURCC) == MMIO_SUCCESS;
}

void ExpectSuccessShown(const Outcome& outcome) {
  EXPECT_NE(outcome.result, 0u) << "the final dialog is destroyed";
  ExpectAllShown(outcome.screens, kSuccessLines, std::size(kSuccessLines));
  EXPECT_EQ(outcome.screens.find(kFailureLine), std::string::npos);
  EXPECT_EQ(outcome.boxes, 0u);
  EXPECT_EQ(outcome.beeps, 0u);
}

void ExpectBothRegistered() {
  MMINIFILEINFO info;
  ASSERT_TRUE(Registered(kGif, &info));
  EXPECT_STREQ(info.szDLLName, "QUARDEN");
  EXPECT_STREQ(info.szProcName, "GIF_IOProc_Entry");
  EXPECT_EQ(info.ulMediaType, static_cast<ULONG>(MMIO_MEDIATYPE_IMAGE));
  EXPECT_EQ(info.ulIOProcType, static_cast<ULONG>(MMIO_IOPROC_FILEFORMAT));
  ASSERT_TRUE(Registered(kPcx, &info));
  EXPECT_STREQ(info.szDLLName, "MOLVENA");
  EXPECT_STREQ(info.szProcName, "PCX_IOProc_Entry");
}

using RegistryTest = TembriskTest;

TEST_F(RegistryTest, FreshMachineRegistersBothProceduresAndShowsSuccess) {
  const std::string original = Read(Registry());
  const Outcome outcome = Call();
  ExpectSuccessShown(outcome);
  ExpectBothRegistered();
  ASSERT_TRUE(fs::exists(Backup()));
  EXPECT_EQ(Read(Backup()), original);
}

TEST_F(RegistryTest, SystemWithoutRegistryYetRegistersWithoutBackup) {
  fs::remove(Registry());
  const Outcome outcome = Call();
  ExpectSuccessShown(outcome);
  ExpectBothRegistered();
  EXPECT_FALSE(fs::exists(Backup())) << "there was nothing to keep";
}

TEST_F(RegistryTest, ExistingBackupIsNeverReplaced) {
  // The backup of an earlier installation holds the original registry; the
  // registry itself has been changed since.
  Write(Backup(), "the original registry\r\n");
  const Outcome outcome = Call();
  ExpectSuccessShown(outcome);
  ExpectBothRegistered();
  EXPECT_EQ(Read(Backup()), "the original registry\r\n");
}

TEST_F(RegistryTest, SecondInstallationKeepsTheFirstBackup) {
  const std::string original = Read(Registry());
  ExpectSuccessShown(Call());
  ASSERT_NE(Read(Registry()), original) << "the first call changed the registry";
  Call();
  EXPECT_EQ(Read(Backup()), original);
  ExpectBothRegistered();
}

TEST_F(RegistryTest, NoRegistrationWithoutBackup) {
  const std::string original = Read(Registry());
  Fault("DosCopy:112:1");
  const Outcome outcome = Call();
  EXPECT_NE(outcome.result, 0u);
  ASSERT_EQ(outcome.boxes, 1u);
  EXPECT_STREQ(outcome.box.szText, "Unable to back up MMPMMMIO.INI to MMPMMMIO.$$$ (error 112)");
  EXPECT_STREQ(outcome.box.szTitle, "INSTALLATION ERROR MESSAGE :");
  EXPECT_EQ(outcome.beeps, 2u);
  EXPECT_NE(outcome.screens.find(kFailureLine), std::string::npos) << outcome.screens;
  EXPECT_EQ(outcome.screens.find(kSuccessLine), std::string::npos);
  EXPECT_EQ(Read(Registry()), original) << "nothing was registered";
  EXPECT_FALSE(fs::exists(Backup()));
}

// A backup cut short (the disk full at any of its steps) leaves no file of
// its name and the registry as it was, so the next run makes the backup
// afresh from the original instead of keeping a part of it.
TEST_F(RegistryTest, ABackupCutShortIsMadeAfreshByTheNextRun) {
  const std::string original = Read(Registry());
  for (const char* fault : {"DosCopy:112:1", "Os2ReplaceFile:112:1"}) {
    SCOPED_TRACE(fault);
    Fault(fault);
    const Outcome failed = Call();
    EXPECT_EQ(failed.boxes, 1u);
    EXPECT_FALSE(fs::exists(Backup()));
    EXPECT_EQ(Read(Registry()), original);
  }
  Fault("");
  ExpectSuccessShown(Call());
  EXPECT_EQ(Read(Backup()), original);
  ExpectBothRegistered();
}

// Only "not found" lets a backup be made or skipped: a check that cannot
// tell stops the registration before the registry changes.
TEST_F(RegistryTest, AnExistenceCheckThatFailsStopsTheRegistration) {
  const std::string original = Read(Registry());
  for (const char* fault : {"DosQueryPathInfo:5:1", "DosQueryPathInfo:21:2"}) {
    SCOPED_TRACE(fault);
    Fault(fault);
    const Outcome outcome = Call();
    ASSERT_EQ(outcome.boxes, 1u);
    EXPECT_NE(std::string(outcome.box.szText).find("Unable to back up"), std::string::npos) << outcome.box.szText;
    EXPECT_EQ(outcome.screens.find(kSuccessLine), std::string::npos);
    EXPECT_EQ(Read(Registry()), original);
    EXPECT_FALSE(fs::exists(Backup()));
  }
}

TEST_F(RegistryTest, MissingMultimediaDirectoryHasNothingToBackUpAndTheRegistrySaysWhy) {
  // No registry there to keep: the registration is tried, and its own
  // failure is what the user reads.
  SetMmbase("C:\\NOWHERE;");
  const Outcome outcome = Call();
  EXPECT_NE(outcome.result, 0u);
  ASSERT_EQ(outcome.boxes, 1u);
  EXPECT_STREQ(outcome.box.szText, "Unable to open MMPMMMIO.INI file");
  EXPECT_EQ(outcome.beeps, 2u);
  EXPECT_NE(outcome.screens.find(kFailureLine), std::string::npos) << outcome.screens;
  EXPECT_EQ(outcome.screens.find(kSuccessLine), std::string::npos);
  EXPECT_FALSE(fs::exists(Drive('C') / "NOWHERE"));
}

// MMIO and TEMBRISK read MMBASE alike, so the registry changed is the one
// backed up: an element of blanks before the directory names no other.
TEST_F(RegistryTest, NoRegistryIsChangedWithoutItsBackup) {
  const std::string original =
      "[BMP ]\r\nDLL=BMPPROC\r\nEntry=BMP_IOProc_Entry\r\nMediaType=1\r\nIOProcType=2\r\nExt=BMP\r\n";
  const fs::path dirs[] = {Drive('C') / "MMOS2", Drive('C') / "OTHER"};
  for (const char* mmbase : {" ;C:\\OTHER", "  ;C:\\MMOS2;"}) {
    for (const fs::path& dir : dirs) {
      Write(dir / "MMPMMMIO.INI", original);
      fs::remove(dir / "MMPMMMIO.$$$");
    }
    SetMmbase(mmbase);
    Call();
    for (const fs::path& dir : dirs) {
      if (Read(dir / "MMPMMMIO.INI") == original) continue;
      EXPECT_EQ(Read(dir / "MMPMMMIO.$$$"), original) << "MMBASE \"" << mmbase << "\": " << dir;
    }
  }
}

TEST_F(RegistryTest, DialogsThatCannotBeLoadedAreLeftOut) {
  Fault("DosGetResource:1813:1");
  const Outcome outcome = Call();
  EXPECT_EQ(outcome.result, 0u) << "no final dialog was there to destroy";
  EXPECT_EQ(outcome.screens.find(kSuccessLine), std::string::npos);
  EXPECT_EQ(outcome.screens.find("Please wait..."), std::string::npos);
  ExpectBothRegistered();
}

// MMBASE: only its first non-empty element counts; without one nothing at
// all happens.
struct MmbaseCase {
  std::string name;
  bool set;            // false: not set anywhere, CONFIG.SYS included
  std::string value;
  ULONG result;        // what IOPInstall answers when nothing is shown
  std::string registryDir;  // the folder of drive C: that gets the registry;
                            // empty: nothing is done
};

void PrintTo(const MmbaseCase& c, std::ostream* os) { *os << c.name; }

// The longest directory whose registry path still fits 259 characters.
const std::string kLongest(246 - 3, 'D');

class MmbaseTest : public TembriskTest, public ::testing::WithParamInterface<MmbaseCase> {};

TEST_P(MmbaseTest, FirstNonEmptyElementNamesTheRegistry) {
  const MmbaseCase& c = GetParam();
  if (!c.set) {
    // The machine's CONFIG.SYS sets MMBASE too; take that line out.
    const fs::path config = Drive('C') / "CONFIG.SYS";
    std::istringstream lines(Read(config));
    std::string kept, line;
    while (std::getline(lines, line))
      if (line.find("MMBASE") == std::string::npos) kept += line + "\n";
    Write(config, kept);
    Restart();
  } else {
    SetMmbase(c.value.c_str());
  }
  const fs::path dirs[] = {Drive('C') / "MMOS2", Drive('C') / "OTHER", Drive('C') / kLongest};
  for (const fs::path& dir : dirs) fs::create_directories(dir);
  const std::string original = Read(Registry());
  const Outcome outcome = Call();
  if (c.registryDir.empty()) {
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.boxes, 0u);
    EXPECT_EQ(outcome.screens, "") << "nothing is shown";
    EXPECT_EQ(Read(Registry()), original);
    EXPECT_FALSE(fs::exists(Backup()));
    return;
  }
  ExpectSuccessShown(outcome);
  const fs::path target = Drive('C') / c.registryDir;
  for (const fs::path& dir : dirs) {
    const bool registered = Read(dir / "MMPMMMIO.INI").find("QUARDEN") != std::string::npos;
    EXPECT_EQ(registered, dir == target) << dir;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, MmbaseTest,
    ::testing::Values(
        MmbaseCase{"NotSet", false, "", ERROR_ENVVAR_NOT_FOUND, ""},
        MmbaseCase{"Empty", true, "", ERROR_ENVVAR_NOT_FOUND, ""},
        MmbaseCase{"OnlySemicolons", true, ";;;", ERROR_ENVVAR_NOT_FOUND, ""},
        MmbaseCase{"TooLongForThePath", true, "C:\\" + kLongest + "X;", ERROR_FILENAME_EXCED_RANGE,
                   ""},
        MmbaseCase{"LongestThatFits", true, "C:\\" + kLongest + ";", 0, kLongest},
        MmbaseCase{"DirectoryAndSemicolon", true, "C:\\OTHER;", 0, "OTHER"},
        MmbaseCase{"DirectoryWithFinalBackslash", true, "C:\\OTHER\\;", 0, "OTHER"},
        MmbaseCase{"LeadingSemicolons", true, ";;C:\\OTHER;C:\\MMOS2", 0, "OTHER"},
        MmbaseCase{"SeveralElements", true, "C:\\MMOS2;C:\\OTHER;", 0, "MMOS2"}),
    [](const ::testing::TestParamInfo<MmbaseCase>& info) { return info.param.name; });

TEST_F(RegistryTest, ModuleEntryAndOrdinal) {
  PFN byOrdinal = nullptr;
  ASSERT_EQ(DosQueryProcAddr(hmod_, 1, nullptr, &byOrdinal), NO_ERROR);
  EXPECT_EQ(reinterpret_cast<void*>(byOrdinal), reinterpret_cast<void*>(entry_));
  PFN initTerm = nullptr;
  ASSERT_EQ(DosQueryProcAddr(hmod_, 0, "_DLL_InitTerm", &initTerm), NO_ERROR);
  auto entry = reinterpret_cast<PFNDLLINITTERM>(reinterpret_cast<void*>(initTerm));
  EXPECT_EQ(entry(hmod_, 2), 0u) << "an unknown flag fails";
  EXPECT_EQ(entry(hmod_, 0), 1u);
}

}  // namespace
}  // namespace tembrisk_test
