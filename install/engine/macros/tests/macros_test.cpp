// ExpandMacros over a control model, on a machine of its own whose CONFIG.SYS
// sets no MMBASE, so that the process environment alone decides it.
#include "engine/macros/macros.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class ExpandMacrosTest : public ::testing::Test {
 protected:
  // Builds a throwaway root holding only C/CONFIG.SYS and points OS2_ROOT at it. The folder and
  // the file come before the variable, so the root is complete by the time it can be read.
  static void SetUpTestSuite() {
    // Before the first platform call: the machine starts once per process.
    char pattern[] = "/tmp/kel-macros-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(root_ + "/C");
    std::ofstream(root_ + "/C/CONFIG.SYS", std::ios::binary) << "REM no MMBASE here\r\n";
    setenv("OS2_ROOT", root_.c_str(), 1);
    // The table test expects C: for the boot drive, so a value inherited from the caller's
    // environment must not decide it.
    unsetenv("OS2_BOOTDRIVE");
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(root_); }

  // Each test starts from a fresh model, as some overwrite its paths. MMBASE is cleared too, since
  // a value set by one test stays in the process for the next.
  void SetUp() override {
    control_ = InstallControl{};
    strcpy(control_.sourceDrive, "A:");
    strcpy(control_.sourcePath, "A:");
    strcpy(control_.targetDrive, "D:");
    strcpy(control_.targetPath, "D:\\KELVANOR");
    unsetenv("MMBASE");
  }

  // ExpandMacros is told of size bytes, but the buffer has eight more filled with G, so a write
  // just past the end shows. The returned text stops at the first NUL, which leaves the guard
  // bytes out.
  std::string Expand(const char* source, ULONG size = MACRO_VALUE_SIZE, ULONG* result = nullptr) {
    std::string target(size + 8, 'G');
    ULONG answer = ExpandMacros(&control_, target.data(), size, source);
    if (result) *result = answer;
    EXPECT_EQ(target.substr(size), std::string(8, 'G')) << "wrote past the target: " << source;
    EXPECT_EQ(answer, answer ? strlen(target.c_str()) + 1 : 0) << source;
    return target.c_str();
  }

  static std::string root_;
  InstallControl control_;
};
std::string ExpandMacrosTest::root_;

TEST_F(ExpandMacrosTest, ExpandsEveryMacroOfTheTable) {
  setenv("MMBASE", "C:\\MMOS2;", 1);
  const struct {
    const char* source;
    const char* result;
  } cases[] = {
      {"", ""},
      {"no macros (at all)", "no macros (at all)"},
      {"$(SOURCE)\\X", "A:\\X"},
      {"$(TARGET)$(TARGET)", "D:D:"},
      {"$(SPATH)\\X.DLL", "A:\\X.DLL"},
      {"$(TPATH)|$(BASEDIR)", "D:\\KELVANOR|D:\\KELVANOR"},
      {"$(bootdrive)\\CONFIG.SYS", "C:\\CONFIG.SYS"},
      {"$(MMBASE)\\INSTALL", "C:\\MMOS2\\INSTALL"},
      {"$(MmBase);$(Source)", "C:\\MMOS2;A:"},
      {"$(WINDIR)\\rest", "$(WINDIR)\\rest"},
      {"$$(SOURCE)", "$$(SOURCE)"},      // one token, not in the table
      {"$X)$(SOURCE)", "$X)A:"},
      {"cost 5$ and more", "cost 5$ and more"},  // no ')' after the '$'
      {"$(SOURCE", "$(SOURCE"},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.source), c.result) << c.source;
}

TEST_F(ExpandMacrosTest, SourcePathFollowsTheDirectory) {
  // SetUp gives sourceDrive and sourcePath the same text; only with different values does a mix-up
  // of $(SOURCE) and $(SPATH) show.
  strcpy(control_.sourcePath, "A:\\GIF");
  EXPECT_EQ(Expand("$(SPATH)\\X.DLL"), "A:\\GIF\\X.DLL");
}

TEST_F(ExpandMacrosTest, ReplacementsAreNotScannedAgain) {
  strcpy(control_.targetPath, "D:\\$(SOURCE)");
  EXPECT_EQ(Expand("$(TPATH)"), "D:\\$(SOURCE)");
}

TEST_F(ExpandMacrosTest, MultimediaBaseIsItsFirstItem) {
  const struct {
    const char* mmbase;  // nullptr: unset
    const char* result;
  } cases[] = {
      {";C:\\MMOS2;D:\\MM", "C:\\MMOS2\\X"},
      {"C:\\MMOS2", "C:\\MMOS2\\X"},
      {";;;", "$(MMBASE)\\X"},
      {"", "$(MMBASE)\\X"},
      {nullptr, "$(MMBASE)\\X"},
  };
  for (const auto& c : cases) {
    if (c.mmbase) setenv("MMBASE", c.mmbase, 1); else unsetenv("MMBASE");
    EXPECT_EQ(Expand("$(MMBASE)\\X"), c.result) << (c.mmbase ? c.mmbase : "unset");
  }
  // A value longer than the work buffer is read cut at 259 characters.
  std::string longBase(300, 'M');
  setenv("MMBASE", longBase.c_str(), 1);
  // With room for 400 bytes the target is not the limit: the 300 characters are cut to 259 while
  // MMBASE is read.
  EXPECT_EQ(Expand("$(MMBASE)", 400), std::string(259, 'M'));
}

TEST_F(ExpandMacrosTest, AResultThatWouldNotFitIsRefused) {
  ULONG result = 99;
  // "A:\X" and its NUL need five bytes.
  EXPECT_EQ(Expand("$(SOURCE)\\X", 5, &result), "A:\\X");
  EXPECT_EQ(result, 5u);
  // The drive fits first (0 + 2 < 4), then the two characters of \X do not (2 + 2 >= 4), so the
  // part already written has to be cleared.
  EXPECT_EQ(Expand("$(SOURCE)\\X", 4, &result), "");
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(Expand("ABCD", 4, &result), "");
  EXPECT_EQ(result, 0u);
  // An empty result still counts its NUL, so the answer 1 tells it from a refusal, which answers
  // 0.
  EXPECT_EQ(Expand("", 1, &result), "");
  EXPECT_EQ(result, 1u);
  std::string tooLong(MACRO_VALUE_SIZE, 'x');
  EXPECT_EQ(Expand(tooLong.c_str(), MACRO_VALUE_SIZE, &result), "");
  EXPECT_EQ(result, 0u);
  // With a size of 0 there is no room even for the NUL, so the byte must stay untouched.
  char none[1] = {'G'};
  EXPECT_EQ(ExpandMacros(&control_, none, 0, "x"), 0u);
  EXPECT_EQ(none[0], 'G');
}

}  // namespace
