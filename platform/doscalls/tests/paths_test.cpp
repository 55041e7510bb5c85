// Paths: names matched without regard to case, '..' at a drive's root,
// per-drive current directories, host paths as Z:, and the codes for paths
// that cannot be resolved.
#include "machine_fixture.h"

#include <cstdlib>
#include <functional>

namespace {

// Gives the host path for a platform path, with the return code in rc. The last name need not
// exist. The buffer starts zeroed, so a failed query that writes nothing gives an empty string.
std::string HostOf(const char* path, APIRET* rc) {
  char buf[4096] = {};
  *rc = Os2QueryHostPath(path, buf, sizeof buf);
  return buf;
}

// The current directory of a drive, counted from 1 for A:. The answer has no drive letter and no
// leading backslash: "MMOS2\DLL" for C:\MMOS2\DLL, and an empty string at the root.
std::string CurrentDir(ULONG disk) {
  char dir[CCHMAXPATH] = {};
  ULONG cb = sizeof dir;
  EXPECT_EQ(DosQueryCurrentDir(disk, (PBYTE)dir, &cb), 0u);
  return dir;
}

TEST_F(MachineTest, ExistingNamesMatchWithoutRegardToCaseNewOnesAsWritten) {
  // The mixed spelling on disk is what each lookup has to give back. Names that exist take their
  // spelling from the disk, and a last name that does not exist keeps the one typed.
  Write(Drive('C') / "MMOS2" / "DLL" / "Quarden.Dll", "x");
  struct Case {
    const char* path;
    fs::path host;
  };
  const Case cases[] = {
      {"C:\\mmos2\\dll\\QUARDEN.DLL", Drive('C') / "MMOS2" / "DLL" / "Quarden.Dll"},
      {"c:/MmOs2/Dll/quarden.dll", Drive('C') / "MMOS2" / "DLL" / "Quarden.Dll"},
      {"C:\\mmos2\\dll\\New File.txt", Drive('C') / "MMOS2" / "DLL" / "New File.txt"},
      {"C:\\MMOS2\\.\\DLL\\..\\dll", Drive('C') / "MMOS2" / "DLL"},
  };
  for (const Case& c : cases) {
    APIRET rc;
    EXPECT_EQ(HostOf(c.path, &rc), c.host.string()) << c.path;
    EXPECT_EQ(rc, 0u);
  }
  HFILE h;
  ULONG action;
  // Looking a name up did not create it, so the open has to report a new file. It goes into the
  // existing MMOS2/DLL, although the path gives those folders in lower case.
  ASSERT_EQ(DosOpen("C:\\mmos2\\dll\\New File.txt", &h, &action, 0, 0, 0x12, 0x42, nullptr), 0u);
  EXPECT_EQ(action, (ULONG)FILE_CREATED);
  DosClose(h);
  EXPECT_TRUE(fs::exists(Drive('C') / "MMOS2" / "DLL" / "New File.txt"));
  // The new file is found in any case from now on.
  ASSERT_EQ(DosOpen("C:\\MMOS2\\DLL\\NEW FILE.TXT", &h, &action, 0, 0, 0x01, 0x40, nullptr), 0u);
  EXPECT_EQ(action, (ULONG)FILE_EXISTED);
  DosClose(h);
}

TEST_F(MachineTest, AFolderChangedBehindTheLayersBackIsReadAgain) {
  Write(Drive('C') / "Old.txt", "x");
  APIRET rc;
  // This first lookup makes the layer read the folder, so that the rename below leaves it with
  // names that are out of date.
  EXPECT_EQ(HostOf("C:\\OLD.TXT", &rc), (Drive('C') / "Old.txt").string());
  fs::rename(Drive('C') / "Old.txt", Drive('C') / "Renamed.TXT");
  EXPECT_EQ(HostOf("C:\\renamed.txt", &rc), (Drive('C') / "Renamed.TXT").string());
  // The file is gone, so the name is new and comes back as typed. "Old.txt" here would mean that
  // the earlier names were still in use.
  EXPECT_EQ(HostOf("C:\\OLD.TXT", &rc), (Drive('C') / "OLD.TXT").string());
}

// A folder's names, once listed, follow every change of the folder, made
// through the layer, by the host's calls or by another process: a name is
// found in another case while it exists and is new again once it is gone,
// and a folder put in the place of another is listed afresh.
TEST_F(MachineTest, NamesFollowEveryChangeOfTheirFolder) {
  const fs::path kit = Drive('C') / "KIT", q = Drive('C') / "P" / "Q";
  fs::create_directories(kit);
  fs::create_directories(q);
  // Q gets a file that is looked up once before its parent moves, so that there is something old
  // to forget.
  Write(q / "Stale.Txt", "s");
  const std::string other = "touch '" + (kit / "data.bin").string() + "'";
  // The change runs first, then path is looked up and has to give host.
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* path;
    fs::path host;
  };
  // The steps build on one another, so their order matters, and each lookup also reads the names
  // that the next change makes stale. DATA.BIN, for example, gives Data.Bin while that file
  // exists, DATA.BIN as typed once it is removed, and data.bin after another process makes it
  // again. With Twin.txt and TWIN.txt both there, twin.TXT has to give TWIN.txt, and Twin.txt once
  // the other is gone.
  const Step steps[] = {
      {"made by the host", [&] { Write(kit / "Data.Bin", "d"); }, "C:\\KIT\\DATA.BIN", kit / "Data.Bin"},
      {"removed by the host", [&] { fs::remove(kit / "Data.Bin"); }, "C:\\KIT\\DATA.BIN", kit / "DATA.BIN"},
      {"made by another process", [&] { ASSERT_EQ(std::system(other.c_str()), 0); }, "C:\\KIT\\DATA.BIN",
       kit / "data.bin"},
      {"renamed by the host", [&] { fs::rename(kit / "data.bin", kit / "Moved.Bin"); }, "C:\\KIT\\MOVED.BIN",
       kit / "Moved.Bin"},
      {"the old name after the rename", [] {}, "C:\\KIT\\Data.bin", kit / "Data.bin"},
      {"copied by the layer", [] { ASSERT_EQ(DosCopy("C:\\KIT\\moved.bin", "C:\\KIT\\Copy.Bin", 0), 0u); },
       "C:\\KIT\\COPY.BIN", kit / "Copy.Bin"},
      {"deleted by the layer", [] { ASSERT_EQ(DosDelete("C:\\KIT\\copy.bin"), 0u); }, "C:\\KIT\\COPY.BIN",
       kit / "COPY.BIN"},
      {"moved by the layer", [] { ASSERT_EQ(DosMove("C:\\KIT\\moved.bin", "C:\\KIT\\Final.Bin"), 0u); },
       "C:\\KIT\\FINAL.BIN", kit / "Final.Bin"},
      {"two names that differ in case", [&] { Write(kit / "Twin.txt", "1"), Write(kit / "TWIN.txt", "2"); },
       "C:\\KIT\\twin.TXT", kit / "TWIN.txt"},
      {"one of the two removed", [&] { fs::remove(kit / "TWIN.txt"); }, "C:\\KIT\\twin.TXT", kit / "Twin.txt"},
      {"a folder put in the place of another",
       [&] {
         // Final.Bin leaves with the old folder. The new KIT has the same path but other contents,
         // so the next step has to find FINAL.BIN a new name.
         fs::rename(kit, Drive('C') / "KIT.OLD");
         fs::create_directories(kit);
         Write(kit / "Other.Txt", "o");
       },
       "C:\\KIT\\OTHER.TXT", kit / "Other.Txt"},
      {"a name of the folder that was there before", [] {}, "C:\\KIT\\FINAL.BIN", kit / "FINAL.BIN"},
      {"listed before its parent moved", [] {}, "C:\\P\\Q\\STALE.TXT", q / "Stale.Txt"},
      {"its parent moved and a new one made",
       [&] {
         // Only P is renamed and Q itself is not touched, so a check of the old Q alone would show
         // no change. The path now leads to another folder.
         fs::rename(Drive('C') / "P", Drive('C') / "P.OLD");
         fs::create_directories(q);
         Write(q / "Fresh.Txt", "f");
       },
       "C:\\P\\Q\\FRESH.TXT", q / "Fresh.Txt"},
      {"a name of the old one", [] {}, "C:\\P\\Q\\STALE.TXT", q / "STALE.TXT"},
  };
  APIRET rc;
  for (const Step& s : steps) {
    s.change();
    EXPECT_EQ(HostOf(s.path, &rc), s.host.string()) << s.what;
    EXPECT_EQ(rc, 0u) << s.what;
  }
}

TEST_F(MachineTest, DotDotNeverClimbsAboveTheDriveRoot) {
  // D lies beside C in the machine's folder, so a '..' that left C: would reach its file.
  fs::create_directories(Drive('D'));
  Write(Drive('D') / "file", "x");
  // Escaped, the first and the last would name files that exist.
  struct Case {
    const char* path;
    APIRET rc;
    fs::path host;
  };
  // A '..' at the root stays there: C:\..\..\D\file is read as C:\D\file, and C: has no folder D,
  // hence the path error. The third case drops MMOS2 with its first '..' and the other three
  // change nothing.
  const Case cases[] = {
      {"C:\\..\\..\\D\\file", ERROR_PATH_NOT_FOUND, {}},
      {"C:..\\..\\..", NO_ERROR, Drive('C')},
      {"C:\\MMOS2\\..\\..\\..\\..\\CONFIG.SYS", NO_ERROR, Drive('C') / "CONFIG.SYS"},
      {"C:/../../../etc/passwd", ERROR_PATH_NOT_FOUND, {}},
  };
  for (const Case& c : cases) {
    APIRET rc;
    std::string host = HostOf(c.path, &rc);
    EXPECT_EQ(rc, c.rc) << c.path;
    // The failing cases give no host path to compare.
    if (rc == NO_ERROR) {
      EXPECT_EQ(host, c.host.string()) << c.path;
    }
  }
  ASSERT_EQ(DosSetCurrentDir("C:\\MMOS2"), 0u);
  // The first '..' goes from MMOS2 to the root and the other two stay there; the call succeeds all
  // the same.
  ASSERT_EQ(DosSetCurrentDir("C:..\\..\\.."), 0u);
  EXPECT_EQ(CurrentDir(3), "");
}

TEST_F(MachineTest, EachDriveHasItsOwnCurrentDirectory) {
  fs::create_directories(Drive('D') / "Work" / "Deep");
  ASSERT_EQ(DosSetCurrentDir("C:\\mmos2\\dll\\"), 0u);
  // Without a backslash after the colon the path starts at D:'s own current directory, so work is
  // taken from the root and Deep, in the next call, from Work.
  ASSERT_EQ(DosSetCurrentDir("d:work"), 0u);
  ASSERT_EQ(DosSetCurrentDir("D:Deep"), 0u);
  EXPECT_EQ(CurrentDir(3), "MMOS2\\DLL");
  EXPECT_EQ(CurrentDir(4), "Work\\Deep");
  // From here on names without a drive letter belong to D:, while C:there.txt still starts at C:'s
  // own directory.
  ASSERT_EQ(DosSetDefaultDisk(4), 0u);
  Write(Drive('D') / "Work" / "Deep" / "here.txt", "d");
  Write(Drive('C') / "MMOS2" / "DLL" / "there.txt", "c");
  APIRET rc;
  EXPECT_EQ(HostOf("here.txt", &rc), (Drive('D') / "Work" / "Deep" / "here.txt").string());
  EXPECT_EQ(HostOf("C:there.txt", &rc), (Drive('C') / "MMOS2" / "DLL" / "there.txt").string());
  EXPECT_EQ(HostOf("\\", &rc), Drive('D').string());
  // The host's own current directory stays where it was.
  EXPECT_EQ(fs::current_path(), top_);
  // A change that fails leaves the drive's current directory as it was.
  EXPECT_EQ(DosSetCurrentDir("D:\\NoSuch"), (APIRET)ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(CurrentDir(4), "Work\\Deep");
}

TEST_F(MachineTest, HostPathsAreDriveZ) {
  APIRET rc;
  // A path that starts with a slash is a host path and comes back unchanged, as does the same path
  // behind Z:.
  EXPECT_EQ(HostOf((top_ / "x").c_str(), &rc), (top_ / "x").string());
  std::string asZ = "Z:" + top_.string() + "/x";
  EXPECT_EQ(HostOf(asZ.c_str(), &rc), (top_ / "x").string());
  char buf[CCHMAXPATH];
  // The other way round, a folder inside a drive's folder is named by that drive's letter;
  // /usr/lib lies in none and goes to Z:.
  ASSERT_EQ(Os2QueryPlatformPath((Drive('C') / "MMOS2").c_str(), buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "C:\\MMOS2");
  ASSERT_EQ(Os2QueryPlatformPath("/usr/lib", buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "Z:\\usr\\lib");
}

TEST_F(MachineTest, AMappedZHoldsTheHostPathsToo) {
  // etc is made so that only the last name, passwd, is missing in the lookup below.
  fs::create_directories(top_ / "zed" / "etc");
  ::setenv("OS2_DRIVES", ("Z=" + (top_ / "zed").string()).c_str(), 1);
  Restart();
  APIRET rc;
  // With Z: mapped, a leading slash means the root of that folder and no longer the host's root,
  // so even /etc leads into zed.
  EXPECT_EQ(HostOf("/etc/../etc/passwd", &rc), (top_ / "zed" / "etc" / "passwd").string());
  EXPECT_EQ(HostOf("Z:\\..\\etc", &rc), (top_ / "zed" / "etc").string());
  char buf[CCHMAXPATH];
  // No drive reaches /usr/lib once Z: is mapped elsewhere, so it has no platform name.
  EXPECT_EQ(Os2QueryPlatformPath("/usr/lib", buf, sizeof buf), (APIRET)ERROR_PATH_NOT_FOUND);
  ASSERT_EQ(Os2QueryPlatformPath((top_ / "zed" / "etc").c_str(), buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "Z:\\etc");
}

TEST_F(MachineTest, PathsThatCannotBeResolvedAnswerThePlatformsCodes) {
  std::string longName(256, 'n');
  // Each name is short enough by itself, but the whole is 3 + 100 + 1 + 100 + 1 + 60 = 265
  // characters.
  std::string longPath = "C:\\" + std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(60, 'c');
  // At 3 + 255 = 258 characters this is still allowed, so it fails only because there is no such
  // file.
  std::string nearlyLong = "C:\\" + std::string(255, 'a');
  // Two codes, because the calls differ. For a missing file in an existing folder the open answers
  // ERROR_OPEN_FAILED and the query ERROR_FILE_NOT_FOUND, and a folder can be queried but not
  // opened.
  struct Case {
    std::string path;
    APIRET open;  // DosOpen, open if it exists
    APIRET info;  // DosQueryPathInfo
  };
  const Case cases[] = {
      {"Q:\\FILE", ERROR_INVALID_DRIVE, ERROR_INVALID_DRIVE},
      {"C:\\NOSUCH\\FILE", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {"C:\\CONFIG.SYS\\FILE", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {"C:\\NOFILE", ERROR_OPEN_FAILED, ERROR_FILE_NOT_FOUND},
      {"C:\\" + longName, ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE},
      {longPath, ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE},
      {nearlyLong, ERROR_OPEN_FAILED, ERROR_FILE_NOT_FOUND},
      {"C:\\MMOS2", ERROR_ACCESS_DENIED, NO_ERROR},
  };
  for (const Case& c : cases) {
    HFILE h;
    ULONG action;
    EXPECT_EQ(DosOpen(c.path.c_str(), &h, &action, 0, 0, 0x01, 0x40, nullptr), c.open) << c.path;
    FILESTATUS3 fs;
    EXPECT_EQ(DosQueryPathInfo(c.path.c_str(), FIL_STANDARD, &fs, sizeof fs), c.info) << c.path;
  }
}

TEST_F(MachineTest, FullNameOfARelativePath) {
  ASSERT_EQ(DosSetDefaultDisk(3), 0u);
  ASSERT_EQ(DosSetCurrentDir("\\mmos2"), 0u);
  char full[CCHMAXPATH];
  // The path starts at C:'s current directory, dll\.. cancels out, and both MMOS2 and the file
  // name take their spelling from the disk.
  ASSERT_EQ(DosQueryPathInfo("dll\\..\\MMPMMMIO.ini", FIL_QUERYFULLNAME, full, sizeof full), 0u);
  EXPECT_STREQ(full, "C:\\MMOS2\\MMPMMMIO.INI");
}

}  // namespace
