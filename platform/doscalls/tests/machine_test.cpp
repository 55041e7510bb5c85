// The machine: first-use layout, drives from folders, OS2_DRIVES and Z:,
// the starting drive, removable media and their labels, free space.
#include "machine_fixture.h"

#include <sys/stat.h>

#include <cstring>

namespace {

// Reads the volume record of a drive, counted from 1 for A:, and hands the return code back
// through rc, so a caller can also ask about a drive with no medium in it. The buffer starts
// zeroed: a query that fails without writing to it gives an empty label, which agrees with a
// length byte of 0.
std::string Label(ULONG disk, APIRET* rc) {
  BYTE buf[40] = {};
  *rc = DosQueryFSInfo(disk, FSIL_VOLSER, buf, sizeof buf);
  // The record as callers read it: 4 bytes of serial, a length, the label.
  std::string label((const char*)buf + 5);
  EXPECT_EQ(buf[4], label.size());
  return label;
}

// The drive query comes first because the machine is laid out on first use; the disk and map it
// answers are not looked at here.
TEST_F(MachineTest, FirstUseLaysOutABootDriveWithAMultimediaConfigSys) {
  ULONG disk, map;
  ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), 0u);
  std::string config = Read(Drive('C') / "CONFIG.SYS");
  EXPECT_NE(config.find("LIBPATH=.;C:\\OS2\\DLL;C:\\MMOS2\\DLL;"), std::string::npos);
  // The leading CR LF ties the match to the start of a line, so the same text behind a REM would
  // not count.
  EXPECT_NE(config.find("\r\nSET MMBASE=C:\\MMOS2;\r\n"), std::string::npos);
  EXPECT_NE(config.find("\r\nREM "), std::string::npos);
  EXPECT_NE(config.find("\r\nDEVICE="), std::string::npos);
  EXPECT_EQ(config.substr(config.size() - 2), "\r\n");
  // Every line ends in CR LF.
  for (size_t i = 0; i < config.size(); ++i) {
    if (config[i] == '\n') {
      ASSERT_TRUE(i > 0 && config[i - 1] == '\r') << "at " << i;
    }
  }
  EXPECT_TRUE(fs::is_directory(Drive('C') / "MMOS2" / "DLL"));
  EXPECT_TRUE(fs::is_directory(Drive('C') / "DESKTOP"));
  // file_size throws when the file is missing, so this checks that the file exists as well as that
  // it is empty.
  EXPECT_EQ(fs::file_size(Drive('C') / "MMOS2" / "MMPMMMIO.INI"), 0u);
}

TEST_F(MachineTest, MinstallStandInRecordsEachStart) {
  ULONG disk, map;
  ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), 0u);
  fs::path minstall = Drive('C') / "MMOS2" / "MINSTALL.EXE";
  struct stat st;
  ASSERT_EQ(::stat(minstall.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // Two runs tell appending from rewriting: a log written afresh at each start would hold one line
  // end, not two.
  ASSERT_EQ(std::system(minstall.c_str()), 0);
  ASSERT_EQ(std::system(minstall.c_str()), 0);
  std::string log = Read(Drive('C') / "MMOS2" / "MINSTALL.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
  EXPECT_NE(log.find("MINSTALL started 20"), std::string::npos);
}

TEST_F(MachineTest, LayoutOfATemporaryFolderKeepsWhatIsThere) {
  fs::path other = top_ / "other";
  // Only CONFIG.SYS is there beforehand. The layout has to leave its bytes alone and still add
  // what is missing around it.
  Write(other / "D" / "CONFIG.SYS", "MINE\r\n");
  ASSERT_EQ(Os2LayOutMachine(other.c_str(), 'D'), 0u);
  EXPECT_EQ(Read(other / "D" / "CONFIG.SYS"), "MINE\r\n");
  EXPECT_TRUE(fs::exists(other / "D" / "MMOS2" / "MINSTALL.EXE"));
  // With the file gone, the same call writes a new one, and the drive letter passed in has to
  // reach its text: D:\MMOS2, not C:\MMOS2.
  fs::remove(other / "D" / "CONFIG.SYS");
  ASSERT_EQ(Os2LayOutMachine(other.c_str(), 'D'), 0u);
  EXPECT_NE(Read(other / "D" / "CONFIG.SYS").find("SET MMBASE=D:\\MMOS2;"), std::string::npos);
}

TEST_F(MachineTest, DrivesAreTheFoldersThatExistMappedOnesAndZ) {
  fs::create_directories(Drive('E'));
  fs::create_directories(top_ / "cd");
  ::setenv("OS2_DRIVES", (std::string("D=") + (top_ / "cd").string()).c_str(), 1);
  Restart();
  ULONG disk, map;
  ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), 0u);
  // Bit 0 of the map is A:, so C:, D:, E: and Z: are bits 2, 3, 4 and 25. D: has no folder under
  // the root; it is there through OS2_DRIVES alone.
  EXPECT_EQ(map, (1u << 2) | (1u << 3) | (1u << 4) | (1u << 25));
  // A drive folder made later is a drive at once.
  fs::create_directories(Drive('G'));
  ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), 0u);
  EXPECT_TRUE(map & (1u << 6));
  // Disk numbers count from 1 while map bits count from 0: G: is disk 7 but bit 6. Disk 8 is H:,
  // which has no folder.
  EXPECT_EQ(DosSetDefaultDisk(8), (APIRET)ERROR_INVALID_DRIVE);
  EXPECT_EQ(DosSetDefaultDisk(7), 0u);
}

TEST_F(MachineTest, RelativeMachineAndDriveFoldersStayRightWhenTheDirectoryMoves) {
  fs::create_directories(top_ / "cd");
  ::setenv("OS2_ROOT", "rel/machine", 1);
  ::setenv("OS2_DRIVES", "D=cd", 1);
  Restart();
  // Programs started from here inherit the settings with absolute folders.
  EXPECT_EQ(std::string(std::getenv("OS2_ROOT")), (top_ / "rel" / "machine").string());
  EXPECT_EQ(std::string(std::getenv("OS2_DRIVES")), "D=" + (top_ / "cd").string());
  fs::create_directories(top_ / "elsewhere");
  // The host's directory moves after the start. Resolved against the new one, D:\X would become
  // elsewhere/cd/X.
  fs::current_path(top_ / "elsewhere");
  char host[4096];
  ASSERT_EQ(Os2QueryHostPath("D:\\X", host, sizeof host), 0u);
  EXPECT_EQ(std::string(host), (top_ / "cd" / "X").string());
  ASSERT_EQ(Os2QueryHostPath("C:\\CONFIG.SYS", host, sizeof host), 0u);
  EXPECT_EQ(std::string(host), (top_ / "rel" / "machine" / "C" / "CONFIG.SYS").string());
}

TEST_F(MachineTest, ProgramStartsOnTheDriveHoldingTheHostsCurrentDirectory) {
  struct Case {
    fs::path where;
    ULONG disk;
    std::string dir;
  };
  // Made by hand because changing the host's directory to a missing folder throws, and that
  // happens before the restart in the loop.
  fs::create_directories(Drive('C') / "MMOS2" / "DLL");
  const Case cases[] = {
      {Drive('C') / "MMOS2" / "DLL", 3, "MMOS2\\DLL"},
      {Drive('C'), 3, ""},
      {top_, 26, top_.relative_path().string()},
  };
  for (const Case& c : cases) {
    // The directory has to change before the restart, since the starting drive and directory are
    // taken from it when the machine starts.
    fs::current_path(c.where);
    Restart();
    ULONG disk, map;
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), 0u);
    EXPECT_EQ(disk, c.disk) << c.where;
    char dir[CCHMAXPATH];
    ULONG cb = sizeof dir;
    // Disk 0 means the default drive, so this asks about the drive just checked.
    ASSERT_EQ(DosQueryCurrentDir(0, (PBYTE)dir, &cb), 0u);
    std::string expected = c.dir;
    for (char& ch : expected)
      if (ch == '/') ch = '\\';
    EXPECT_EQ(dir, expected);
  }
}

class RemovableDriveTest : public MachineTest {
 protected:
  // Runs inside SetUp, once top_ is known and before the machine starts, so the drive setting is
  // in place for that start.
  void Configure() override {
    fs::create_directories(top_ / "disk1");
    fs::create_directories(top_ / "disk2");
    // Only disk2 has a label file. Its CR LF and second line check that the label is the first
    // line without its line end; disk1 falls back to its folder name in upper case.
    Write(top_ / "disk2" / ".label", "Kelvanor 2\r\nsecond line\n");
    Write(top_ / "disk1" / "ONE.TXT", "1");
    Write(top_ / "disk2" / "TWO.TXT", "2");
    // The bar at the end leaves an empty third entry, which stands for a turn with no medium in
    // the drive.
    std::string spec = "A=" + (top_ / "disk1").string() + "|" + (top_ / "disk2").string() + "|";
    ::setenv("OS2_DRIVES", spec.c_str(), 1);
  }
};

TEST_F(RemovableDriveTest, MediaAreInsertedInTurnWithTheirLabels) {
  struct Step {
    std::string label;  // empty: no medium in the drive
    const char* present;
  };
  const Step steps[] = {{"DISK1", "A:\\ONE.TXT"}, {"Kelvanor 2", "A:\\TWO.TXT"}, {"", nullptr}, {"DISK1", "A:\\ONE.TXT"}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    // Step i comes after i insertions. With three entries the fourth step, i = 3, is back at
    // medium 0.
    EXPECT_EQ(Os2QueryMedium('A'), i % 3);
    APIRET rc;
    std::string label = Label(1, &rc);
    if (steps[i].label.empty()) {
      EXPECT_EQ(rc, (APIRET)ERROR_NOT_READY);
      FILESTATUS3 fs;
      EXPECT_EQ(DosQueryPathInfo("A:\\ONE.TXT", FIL_STANDARD, &fs, sizeof fs), (APIRET)ERROR_NOT_READY);
    } else {
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(label, steps[i].label);
      FILESTATUS3 fs;
      EXPECT_EQ(DosQueryPathInfo(steps[i].present, FIL_STANDARD, &fs, sizeof fs), 0u) << steps[i].present;
    }
    ASSERT_EQ(Os2InsertNextMedium('a'), 0u);
  }
  // C: is a plain folder drive with no list of media to step through.
  EXPECT_EQ(Os2InsertNextMedium('C'), (APIRET)ERROR_INVALID_DRIVE);
}

TEST_F(RemovableDriveTest, AChangedMediumStartsAtItsRoot) {
  // SUB exists on disk1 only, so a current directory kept across the change would name nothing on
  // disk2.
  fs::create_directories(top_ / "disk1" / "SUB");
  ASSERT_EQ(DosSetCurrentDir("A:\\SUB"), 0u);
  ASSERT_EQ(Os2InsertNextMedium('A'), 0u);
  char dir[CCHMAXPATH];
  ULONG cb = sizeof dir;
  ASSERT_EQ(DosQueryCurrentDir(1, (PBYTE)dir, &cb), 0u);
  EXPECT_STREQ(dir, "");
}

TEST_F(MachineTest, VolumeLabelIsTheFolderNameInUpperCaseAndCutToEleven) {
  fs::create_directories(root_ / "D");
  Write(Drive('D') / ".label", "A VERY LONG LABEL INDEED\n");
  APIRET rc;
  EXPECT_EQ(Label(3, &rc), "C");
  EXPECT_EQ(rc, 0u);
  EXPECT_EQ(Label(4, &rc), "A VERY LONG");
  BYTE small[10];
  // The label "C" would fit in ten bytes with its serial and length, so the size is judged by the
  // whole record and not by the label at hand.
  EXPECT_EQ(DosQueryFSInfo(3, FSIL_VOLSER, small, sizeof small), (APIRET)ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(DosQueryFSInfo(17, FSIL_VOLSER, small, 40), (APIRET)ERROR_INVALID_DRIVE);
  EXPECT_EQ(DosQueryFSInfo(3, 9, small, 40), (APIRET)ERROR_INVALID_LEVEL);
}

TEST_F(MachineTest, FreeSpaceComesFromTheFileSystem) {
  BYTE buf[80] = {};
  ASSERT_EQ(DosQueryFSInfo(3, FSIL_ALLOC, buf, sizeof buf), 0u);
  FSALLOCATE fa;
  std::memcpy(&fa, buf, sizeof fa);
  fs::space_info space = fs::space(Drive('C'));
  // The cast comes first so that the whole product is formed in 64 bits. 8 sectors of 512 bytes in
  // 2,000,000 units are 8,192,000,000 bytes, more than 32 bits hold.
  unsigned long long free = (unsigned long long)fa.cSectorUnit * fa.cUnitAvail * fa.cbSector;
  EXPECT_EQ(fa.cbSector, 512);
  // Free space moves while other programs run; within a few MiB.
  EXPECT_NEAR((double)free, (double)space.available, 64.0 * 1024 * 1024);
  EXPECT_GE(fa.cUnit, fa.cUnitAvail);
}

}  // namespace
