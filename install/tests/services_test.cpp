// The services of the installer window as an installation DLL sees them:
// PROBE.DLL sends every CONFIG.SYS and profile request during a real
// installation and writes down the answers; the files it edited are read
// back afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "install_fixture.h"

namespace {

using fixture::Product;
using fixture::ReadFile;
using fixture::Outcome;
using fixture::Source;
using fixture::WriteFile;
namespace fs = std::filesystem;

constexpr char kChooseAllAndInstall[] =  // as in sequence_test.cpp
    "wait Available features:\n"
    "Tab\nTab\nEnter\n"
    "Tab\nTab\nEnter\n";

// A stand-in for the platform's installer that shows what it found in
// CONFIG.SYS and edits it itself.
constexpr char kMinstallWatcher[] =
    "#!/bin/sh\n"
    "d=\"$(dirname \"$0\")\"\n"
    "cp \"$d/../CONFIG.SYS\" \"$d/MINSTALL.SAW\"\n"
    "printf 'REM MINSTALL WAS HERE\\r\\n' >> \"$d/../CONFIG.SYS\"\n"
    "echo started >> \"$d/MINSTALL.LOG\"\n";

constexpr char kProbeIni[] =
    "[Colours]\r\n"
    "sky=blue\r\n"
    "grass=green\r\n"
    "[Obsolete]\r\n"
    "old=1\r\n";

Product ProbeProduct(const std::string& name, Source source = Source::FixedDisk) {
  Product product = fixture::MakeProduct(name, source,
                                         "DLLName=" PROBE_DLL "\r\nDLLEntryPoint=ProbeInstall\r\n");
  WriteFile(product.C() / "PROBE.INI", kProbeIni);
  return product;
}

Outcome RunProbe(const Product& product, const std::string& more = "") {
  return fixture::RunInstall(product, kChooseAllAndInstall + more,
                             {"PROBE_LOG=" + (product.base / "probe.log").string(),
                              "PROBE_INI=C:\\PROBE.INI"});
}

bool AppearsSoon(const fs::path& path) {
  for (int i = 0; i < 100 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(path);
}

TEST(InstallServices, EveryRequestOfAnInstallationDllIsAnswered) {
  Product product = ProbeProduct("probe");
  const fs::path config = product.C() / "CONFIG.SYS";
  const std::string original = ReadFile(config);
  fs::path minstall = product.C() / "MMOS2" / "MINSTALL.EXE";
  WriteFile(minstall, kMinstallWatcher);
  fs::permissions(minstall, fs::perms::owner_all);

  Outcome run = RunProbe(product);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string log = ReadFile(product.base / "probe.log");
  ASSERT_FALSE(log.empty()) << "the DLL was not called\n" << run.screens;

  // Each answer the DLL wrote down, in order.
  const char* expected[] = {
      "args 1 C:\\KIT C:\\FIXTURE installer-set 1",
      "changed-first 0",
      "find 0",
      "find-line-found 1",
      "merge 0",
      "insert-end 0",
      "insert-first 0",
      "replace 0",
      "comment 0",
      "delete 0",
      "deleted-length 0",
      "replace-beyond 1",
      "changed-last 1",
      "open-missing 2",
      "open 0 size 53",
      "query 0 blue line-set 1",
      "query-missing 2 untouched line 0",
      "set 0",
      "set-new 0",
      "delete-key 0",
      "delete-section 0",
      "list 0 [sky ]",
      "reserved 1",
      "write 0",
      "close 6",
  };
  std::istringstream lines(log);
  std::string line;
  size_t next = 0;
  while (std::getline(lines, line) && next < std::size(expected))
    if (line == expected[next]) ++next;
  EXPECT_EQ(next, std::size(expected)) << "first answer missing: " << expected[next] << "\n" << log;
  EXPECT_NE(log.find("get 0 LIBPATH="), std::string::npos) << log;
  EXPECT_NE(log.find(";C:\\PROBE\\DLL\n"), std::string::npos) << log;

  // CONFIG.SYS: backed up as it was, then written with the edits, before
  // the platform's installer ran; and that installer's own edit stays.
  EXPECT_EQ(ReadFile(product.C() / "CONFIG.$$$"), original);
  ASSERT_TRUE(AppearsSoon(product.C() / "MMOS2" / "MINSTALL.LOG"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string seen = ReadFile(product.C() / "MMOS2" / "MINSTALL.SAW");
  const std::string final = ReadFile(config);
  for (const std::string& text : {seen, final}) {
    EXPECT_EQ(text.rfind("REM probe was here\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nSET PROBE=D:\\PROBE\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nREM DEVICE=C:\\PROBE\\PROBE.SYS\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(";C:\\PROBE\\DLL"), std::string::npos) << text;
    EXPECT_EQ(text.find("DOOMED"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1A'), std::string::npos) << "CONFIG.SYS is stored without its EOF mark";
  }
  EXPECT_NE(final.find("REM MINSTALL WAS HERE"), std::string::npos)
      << "the installer's edit was written over at the end";

  // The profile the DLL edited and wrote back.
  const std::string ini = ReadFile(product.C() / "PROBE.INI");
  EXPECT_NE(ini.find("sky=grey"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("grass"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("Obsolete"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[probe]\r\n  Added=yes\r\n"), std::string::npos) << ini;
}

TEST(InstallServices, ConfigSysStaysAsItWasWhenNoBackupCanBeMade) {
  Product product = ProbeProduct("nobackup");
  const fs::path config = product.C() / "CONFIG.SYS";
  const std::string original = ReadFile(config);
  // A folder where the backup would go: it cannot be written, even by root.
  fs::create_directories(product.C() / "CONFIG.$$$");

  Outcome run = RunProbe(product);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ASSERT_NE(ReadFile(product.base / "probe.log").find("changed-last 1"), std::string::npos);
  EXPECT_EQ(ReadFile(config), original);
}

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  while (times-- > 0) repeated += text;
  return repeated;
}

// An installation DLL that cannot be called is named, and so is why: a
// module that is not there, an entry it does not have.
TEST(InstallServices, ADllThatCannotBeCalledIsNamed) {
  const struct {
    std::string keys, said, named;
  } cases[] = {
      {"DLLName=C:\\NOPE.DLL\r\nDLLEntryPoint=IOPInstall\r\n", "Cannot load the installation DLL", "NOPE.DLL"},
      {"DLLName=" PROBE_DLL "\r\nDLLEntryPoint=NoSuchEntry\r\n", "The installation DLL", "NoSuchEntry"},
      // A name that no longer fits once its macros are expanded.
      {"DLLName=" + Repeated("$(TPATH)", 27) + "\\X.DLL\r\nDLLEntryPoint=IOPInstall\r\n",
       "name too long", "$(TPATH)$(TPATH)"},
  };
  int product_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    Product product = fixture::MakeProduct("dll-" + std::to_string(++product_number), Source::FixedDisk, c.keys);
    Outcome run = fixture::RunInstall(product, kChooseAllAndInstall + ("wait " + c.said + "\nEnter\n"));
    EXPECT_GE(fixture::FramesShowing(run.screens, c.said), 1) << run.screens;
    EXPECT_GE(fixture::FramesShowing(run.screens, c.named), 1) << run.screens;
  }
}

}  // namespace

namespace {

TEST(InstallServices, TheDllPassAsksForTheDiskReallyNeeded) {
  // The copy ends on disk 2; Default's DLL is looked for with disk 1, which
  // the main thread asks for itself once the status dialog has closed.
  Product product = ProbeProduct("probe-media", Source::Diskettes);
  Outcome run = RunProbe(product,
                         "wait Please insert disk 2 in drive A:\n"
                         "C-F4\nEnter\n"
                         "wait Please insert disk 1 in drive A:\n"
                         "C-F4\nEnter\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const std::string log = ReadFile(product.base / "probe.log");
  EXPECT_EQ(log.rfind("args 1 A: C:\\FIXTURE installer-set 1\n", 0), 0u) << log << run.screens;
}

}  // namespace
