// The environment: the process's variables first, then the SET lines of the
// boot drive's CONFIG.SYS, whatever shape that file is in.
#include "machine_fixture.h"

namespace {

// An empty result can mean a missing variable or an empty value, so callers that care look at rc.
// The pointer is read only on NO_ERROR, which keeps a null value out of std::string.
std::string Scan(const char* name, APIRET* rc) {
  PCSZ value = nullptr;
  *rc = DosScanEnv(name, &value);
  return *rc == NO_ERROR ? std::string(value) : std::string();
}

TEST_F(MachineTest, ProcessEnvironmentComesBeforeConfigSys) {
  ::setenv("MMBASE", "D:\\MINE;", 1);
  APIRET rc;
  EXPECT_EQ(Scan("MMBASE", &rc), "D:\\MINE;");
  ::unsetenv("MMBASE");
  EXPECT_EQ(Scan("MMBASE", &rc), "C:\\MMOS2;");
  // The fall-back matches names without regard to case.
  EXPECT_EQ(Scan("mmbase", &rc), "C:\\MMOS2;");
  EXPECT_EQ(Scan("KELTEST_NOT_ANYWHERE", &rc), "");
  EXPECT_EQ(rc, (APIRET)ERROR_ENVVAR_NOT_FOUND);
}

TEST_F(MachineTest, ConfigSysOfAnyShapeKeepsTheFallBackWorking) {
  std::string longLine = "REM " + std::string(1000, 'x');
  struct Case {
    const char* what;
    std::string text;
    bool present;  // whether CONFIG.SYS exists at all
    std::string expected;  // empty: not found
  };
  const Case cases[] = {
      {"missing", "", false, ""},
      {"empty", "", true, ""},
      {"no final line end", "REM x\r\nSET KELVAR=last", true, "last"},
      {"LF lines", "SET KELVAR=lf\nREM\n", true, "lf"},
      {"long lines around", longLine + "\r\nSET KELVAR=" + std::string(1000, 'v') + "\r\n" + longLine, true,
       std::string(1000, 'v')},
      {"lower-case set, blanks", "  set   kelvar =  spaced value\r\n", true, "spaced value"},
      {"later line wins", "SET KELVAR=one\r\nSET KELVAR=two\r\n", true, "two"},
      {"end-of-file mark", "SET KELVAR=before\r\n\x1aSET KELVAR=after\r\n", true, "before"},
      {"not a SET line", "SETKELVAR=no\r\nREM SET KELVAR=no\r\n", true, ""},
  };
  ::unsetenv("KELVAR");
  for (const Case& c : cases) {
    // There is no Restart between rows, so each answer must come from the file as it stands now; a
    // value remembered from the row before would fail the next one.
    fs::remove(Drive('C') / "CONFIG.SYS");
    if (c.present) Write(Drive('C') / "CONFIG.SYS", c.text);
    APIRET rc;
    EXPECT_EQ(Scan("KELVAR", &rc), c.expected) << c.what;
    // An empty expected text stands for "not found", so this table cannot describe a variable that
    // is SET to nothing.
    EXPECT_EQ(rc, c.expected.empty() ? (APIRET)ERROR_ENVVAR_NOT_FOUND : NO_ERROR) << c.what;
  }
}

TEST_F(MachineTest, ValuesStayValidAfterTheEnvironmentChanges) {
  ::setenv("KELVAR", "first", 1);
  PCSZ first;
  ASSERT_EQ(DosScanEnv("KELVAR", &first), 0u);
  ::setenv("KELVAR", std::string(500, 'z').c_str(), 1);
  PCSZ second;
  ASSERT_EQ(DosScanEnv("KELVAR", &second), 0u);
  // The first pointer is read only after the variable has changed and been scanned again. A result
  // that pointed into the live environment, or into one buffer shared by all scans, could not
  // still read "first".
  EXPECT_STREQ(first, "first");
  EXPECT_EQ(std::string(second), std::string(500, 'z'));
  ::unsetenv("KELVAR");
}

TEST_F(MachineTest, BootDriveSettingMovesTheConfigSys) {
  ::setenv("OS2_BOOTDRIVE", "d", 1);
  fs::create_directories(Drive('D'));
  Write(Drive('D') / "CONFIG.SYS", "SET KELVAR=from D\r\n");
  // The new boot drive and its CONFIG.SYS are both in place before the restart. The setting is a
  // lower-case "d" without a colon.
  Restart();
  ::unsetenv("KELVAR");
  APIRET rc;
  EXPECT_EQ(Scan("KELVAR", &rc), "from D");
  ULONG boot = 0;
  ASSERT_EQ(DosQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &boot, 20), 0u);
  // Drives are numbered from A as 1, so D is 4.
  EXPECT_EQ(boot, 4u);
}

}  // namespace
