// The whole program, headless, as an unattended installation runs it: the
// fixture product from the fixed disk and from its two media, with the
// answers a user gives along the way.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "install_fixture.h"

namespace {

using fixture::FramesShowing;
using fixture::Product;
using fixture::Outcome;
using fixture::RunInstall;
using fixture::Source;
namespace fs = std::filesystem;

// Two tabs lead from the Available list to All >>, which chooses every
// feature and hands the focus on to << All; two more lead to the target
// field, where Enter presses the default button, Install.
constexpr char kChooseAllAndInstall[] =
    "wait Available features:\n"
    "Tab\nTab\nEnter\n"
    "Tab\nTab\nEnter\n";

constexpr char kNotSuccessful[] = "Installation not successfull!";

bool HasObject(const Product& product, const std::string& title) {
  const fs::path desktop = product.C() / "DESKTOP";
  if (!fs::exists(desktop)) return false;
  for (const auto& entry : fs::recursive_directory_iterator(desktop))
    if (entry.path().filename() == title + ".obj") return true;
  return false;
}

bool AppearsSoon(const fs::path& path) {
  for (int i = 0; i < 100 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(path);
}

const fs::path kAllFiles[] = {"CORE/core.txt", "BASE/a.dat", "BASE/sub/deeper/deep.dat",
                              "EXTRAS/x.txt", "MORE/m.txt"};

void ExpectAllInstalled(const Product& product, const Outcome& run) {
  const fs::path target = product.C() / "FIXTURE";
  for (const fs::path& file : kAllFiles) EXPECT_TRUE(fs::exists(target / file)) << file;
  EXPECT_EQ(fixture::ReadFile(target / "BASE" / "a.dat"), std::string(2048, 'a'));
  EXPECT_FALSE(fs::exists(target / "BASE" / ".hidden")) << "hidden files are not copied";
  EXPECT_FALSE(fs::exists(target / "EMPTY")) << "a group of size 0 is never copied";
  EXPECT_TRUE(HasObject(product, "Fixture Folder"));
  EXPECT_TRUE(HasObject(product, "Fixture Readme"));
  EXPECT_TRUE(AppearsSoon(product.C() / "MMOS2" / "MINSTALL.LOG")) << "Base asks for MINSTALL";
  EXPECT_EQ(FramesShowing(run.screens, kNotSuccessful), 0);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
}

TEST(InstallSequence, FromTheFixedDiskIntoANewTarget) {
  Product product = fixture::MakeProduct("fixed", Source::FixedDisk);
  Outcome run = RunInstall(product, kChooseAllAndInstall);
  ExpectAllInstalled(product, run);
  EXPECT_EQ(FramesShowing(run.screens, "Please insert disk"), 0) << "no prompts from a fixed disk";
  EXPECT_EQ(FramesShowing(run.screens, "existing directory"), 0);
}

// The status line shows the latest file, not every file: texts that come
// close together wait for the dialog's timer. A file that holds the copy
// (a pipe, right after a run of small files) must still show its own name
// while it is copied; the pipe is fed only once the screen shows it.
TEST(InstallSequence, AFileThatHoldsTheCopyShowsItsNameMeanwhile) {
  Product product = fixture::MakeProduct("held", Source::FixedDisk);
  const fs::path kit = product.C() / "KIT";
  for (int i = 0; i < 300; ++i)
    fixture::WriteFile(kit / "EXTRAS" / ("f" + std::to_string(i) + ".txt"), "small\n");
  const fs::path pipe = kit / "MORE" / "slow.dat";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  // The screen logs of the test's runs (the first laid the machine out).
  auto screenShows = [&](const std::string& text) {
    for (const auto& entry : fs::directory_iterator(product.base))
      if (entry.path().filename().string().rfind("screens", 0) == 0 &&
          fixture::ReadFile(entry.path()).find(text) != std::string::npos)
        return true;
    return false;
  };

  // The feeder waits for the name as long as the program runs, however slow
  // a loaded machine makes the 300 files before it; a program that never
  // shows it ends by itself, its copy held for longer than its input time-out.
  std::atomic<bool> shown{false}, ended{false};
  std::thread feeder([&] {
    while (!ended && !(shown = screenShows("slow.dat")))
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // Opened without blocking, so that a program that ended before it read
    // the pipe does not leave the feeder waiting for a reader.
    std::signal(SIGPIPE, SIG_IGN);
    int fd = -1;
    while (!ended && (fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The copy may have taken the pipe for an empty file and closed it
    // before this write: what it reads is not this test's matter.
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t written = ::write(fd, "slow\n", 5);
      ::close(fd);
    }
  });
  Outcome run = RunInstall(product, kChooseAllAndInstall);
  ended = true;
  feeder.join();
  EXPECT_TRUE(shown) << "the held file's name never reached the screen while it was copied";
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  // The copy was held at the pipe's opening; what it reads from a pipe on
  // the fixed disk is not this test's matter.
  EXPECT_TRUE(fs::exists(product.C() / "FIXTURE" / "MORE" / "slow.dat"));
}

TEST(InstallSequence, ARelativeControlFilePathStillFindsTheFile) {
  // The program starts in the test's folder (drive Z:) and is given the
  // control file below it; the file's folder becomes current first.
  Product product = fixture::MakeProduct("relative", Source::FixedDisk);
  Outcome run = RunInstall(product, kChooseAllAndInstall, {}, "machine/C/KIT/CONTROL.ICF");
  EXPECT_TRUE(fs::exists(product.C() / "FIXTURE" / "EXTRAS" / "x.txt")) << run.screens << run.errors;
  EXPECT_EQ(run.exitCode, 0) << run.errors;
}

TEST(InstallSequence, FromTwoMediaWithAWrongDiskFirst) {
  Product product = fixture::MakeProduct("media", Source::Diskettes);
  // Disk 1 is still in the drive when disk 2 is asked for: asked again.
  Outcome run = RunInstall(product, std::string(kChooseAllAndInstall) +
                                    "wait Please insert disk 2 in drive A:\n"
                                    "Enter\n"
                                    "wait Please insert disk 2 in drive A:\n"
                                    "C-F4\n"
                                    "Enter\n");
  // Had the wrong disk been taken, disk 2's trees would be missing.
  ExpectAllInstalled(product, run);
  EXPECT_EQ(FramesShowing(run.screens, "Please insert disk 1"), 0) << "disk 1 is in the drive";
}

TEST(InstallSequence, CancelAtTheDiskPromptInstallsNothingMore) {
  Product product = fixture::MakeProduct("refuse", Source::Diskettes);
  Outcome run = RunInstall(product, std::string(kChooseAllAndInstall) +
                                    "wait Please insert disk 2\n"
                                    "Escape\n"
                                    "wait Installation not successfull!\n"
                                    "Enter\n");
  const fs::path target = product.C() / "FIXTURE";
  EXPECT_TRUE(fs::exists(target / "BASE" / "a.dat"));
  EXPECT_FALSE(fs::exists(target / "EXTRAS" / "x.txt"));
  EXPECT_FALSE(HasObject(product, "Fixture Folder")) << "no objects after a refused disk";
  EXPECT_EQ(FramesShowing(run.screens, kNotSuccessful), 1);
  EXPECT_FALSE(fs::exists(product.C() / "MMOS2" / "MINSTALL.LOG"));
  EXPECT_EQ(run.exitCode, 1) << "not successful, and a calling script can tell " << run.errors;
}

TEST(InstallSequence, ExistingTargetAsksFirst) {
  struct Case {
    const char* answer;
    bool installs;
  };
  for (const Case& c : {Case{"Enter", true}, Case{"Escape", false}}) {
    SCOPED_TRACE(c.answer);
    Product product = fixture::MakeProduct(c.installs ? "existing-ok" : "existing-cancel",
                                           Source::FixedDisk);
    fs::create_directories(product.C() / "FIXTURE");
    std::string script = std::string(kChooseAllAndInstall) +
                         "wait Files would be installed to existing directory!\n" + c.answer + "\n";
    // Cancel leaves the window as it was; Cancel there ends the program.
    if (!c.installs) script += "wait Available features:\nEscape\n";
    Outcome run = RunInstall(product, script);
    EXPECT_EQ(FramesShowing(run.screens, "Installation Warning"), 1) << run.screens;
    EXPECT_EQ(fs::exists(product.C() / "FIXTURE" / "CORE" / "core.txt"), c.installs);
    EXPECT_EQ(FramesShowing(run.screens, "Invalid target"), 0) << "Cancel refuses silently";
    EXPECT_EQ(run.exitCode, 0) << run.errors;
  }
}

TEST(InstallSequence, InvalidTargetsAreRefused) {
  Product product = fixture::MakeProduct("invalid", Source::FixedDisk);
  const char* targets[] = {
      "C:\\NOSUCH\\SUB",  // only the last level is created
      "C:\\A*B",          // a wildcard
      "C:\\A,B",          // a list separator of the control file
      "C:FIXTURE",        // no root
      "C:\\",             // no directory
      "C:\\KIT\\CORE",    // the source of Default itself
  };
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    Outcome run = RunInstall(product,
                         std::string(kChooseAllAndInstall) +
                             "wait Invalid target path name specified!\n"
                             "Enter\n"
                             "wait Available features:\n"
                             "Escape\n",
                         {std::string("FIXTARGET=") + target});
    EXPECT_EQ(FramesShowing(run.screens, "Installation Error"), 1) << run.screens << run.errors;
    EXPECT_EQ(FramesShowing(run.screens, "Installation Status"), 0);
    EXPECT_FALSE(fs::exists(product.C() / "NOSUCH"));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
  }
  EXPECT_FALSE(fs::exists(product.C() / "KIT" / "CORE" / "CORE")) << "never copied into itself";
}

// The fourth copy is EXTRAS\x.txt, alone in its folder: the files of one
// folder are copied several at once, in no fixed order.
TEST(InstallSequence, FullDiskEndsTheInstallationAsNotSuccessful) {
  Product product = fixture::MakeProduct("full", Source::FixedDisk);
  Outcome run = RunInstall(product,
                       std::string(kChooseAllAndInstall) +
                           "wait Cannot copy file\n"
                           "Enter\n"
                           "wait Installation not successfull!\n"
                           "Enter\n",
                       {"OS2_FAULT=DosCopy:112:4"});
  EXPECT_EQ(FramesShowing(run.screens, "Cannot copy file C:\\KIT\\EXTRAS\\x.txt"), 1) << run.screens;
  EXPECT_EQ(FramesShowing(run.screens, "disk full (error"), 1) << run.screens;
  EXPECT_EQ(FramesShowing(run.screens, kNotSuccessful), 1);
  EXPECT_FALSE(HasObject(product, "Fixture Folder"));
  EXPECT_FALSE(fs::exists(product.C() / "MMOS2" / "MINSTALL.LOG")) << "no post-copy action";
  EXPECT_EQ(run.exitCode, 1) << run.errors;
}

// An installation killed inside a file (before its first byte, or between
// two of its chunks: OS2_FAULT names the point, "kill" the act) leaves no
// part of it under its name and nothing else torn; the next run installs
// everything whole.
TEST(InstallSequence, AKillInsideAFileLeavesNoTornFileAndTheNextRunInstallsIt) {
  Product product = fixture::MakeProduct("killed", Source::FixedDisk);
  const std::string big(9u << 20, 'b');
  fixture::WriteFile(product.C() / "KIT" / "BASE" / "big.dat", big);
  const fs::path target = product.C() / "FIXTURE";
  for (int point = 1; point <= 4; ++point) {
    SCOPED_TRACE(point);
    Outcome killed = RunInstall(product, kChooseAllAndInstall + std::string(fs::exists(target) ?
                                    "wait Files would be installed to existing directory!\nEnter\n" : ""),
                                {"OS2_FAULT=DosCopy.chunk:kill:" + std::to_string(point)});
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << "the shell that ran it says it was killed";
    if (fs::exists(target / "BASE" / "big.dat")) {
      EXPECT_TRUE(fixture::ReadFile(target / "BASE" / "big.dat") == big);
    }
    for (const fs::path& file : kAllFiles) {
      if (fs::exists(target / file)) {
        EXPECT_EQ(fs::file_size(target / file), fs::file_size(product.C() / "KIT" / file)) << file;
      }
    }
  }

  Outcome again = RunInstall(product, std::string(kChooseAllAndInstall) +
                                          "wait Files would be installed to existing directory!\nEnter\n");
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_TRUE(fixture::ReadFile(target / "BASE" / "big.dat") == big);
  for (const fs::path& file : kAllFiles) EXPECT_TRUE(fs::exists(target / file)) << file;
}

// A listing that fails on the way, the final flush of the installed files
// failing, and a copied file that cannot be given its name are failures
// named like a failed copy: no success is claimed for an installation with
// files missing or not on disk.
TEST(InstallSequence, AFailedListingOrFlushIsNotASuccess) {
  const struct {
    const char* fault;
    const char* said;
  } cases[] = {
      {"DosFindNext:30:1", "Cannot read directory C:\\KIT\\"},
      {"DosResetBuffer:112:1", "Cannot write the installed files to C:\\FIXTURE: disk"},
      {"DosCopy.name:112:1", "Cannot write file C:\\FIXTURE\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Product product = fixture::MakeProduct(std::string("listing") + c.fault[3], Source::FixedDisk);
    Outcome run = RunInstall(product,
                             std::string(kChooseAllAndInstall) + "wait Cannot \nEnter\n"
                             "wait Installation not successfull!\nEnter\n",
                             {std::string("OS2_FAULT=") + c.fault});
    EXPECT_EQ(FramesShowing(run.screens, c.said), 1) << run.screens;
    EXPECT_EQ(FramesShowing(run.screens, kNotSuccessful), 1);
    EXPECT_FALSE(fs::exists(product.C() / "MMOS2" / "MINSTALL.LOG")) << "no post-copy action";
    EXPECT_EQ(run.exitCode, 1) << run.errors;
  }
}

}  // namespace

namespace {

// The program run as a script runs it: no terminal, output into files.
struct PlainRun {
  int exitCode = -1;
  std::string out, errors, screens;
};

// A hang guard, far above any run on the slowest machine, so that a run
// that hangs fails its test (timeout's 124) instead of holding the suite.
constexpr int kHangGuardSeconds = 60;

PlainRun RunPlain(const Product& product, const std::string& environment, const std::string& arguments) {
  const fs::path out = product.base / "plain.out", errors = product.base / "plain.err",
                 screens = product.base / "plain.screens";
  fs::remove(screens);
  const std::string command = "cd '" + product.base.string() + "' && env -u OS2_INPUT -u OS2_HEADLESS" +
                              " OS2_ROOT='" + product.machine.string() + "' OS2_SCREENLOG='" +
                              screens.string() + "' OS2_INPUT_TIMEOUT=10 " + environment + " timeout " +
                              std::to_string(kHangGuardSeconds) + " '" INSTALL_PROGRAM "' " + arguments +
                              " </dev/null >'" + out.string() + "' 2>'" + errors.string() + "'";
  const int status = std::system(command.c_str());
  PlainRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = fixture::ReadFile(out);
  run.errors = fixture::ReadFile(errors);
  run.screens = fixture::ReadFile(screens);
  return run;
}

// The usage, and a run that no person and no script could answer: it says
// so and ends at once. Had it shown its window instead, the screen log would
// hold it, and the run would end only at the input timeout, with the input
// timeout's exit code.
TEST(InstallCommandLine, UsageAndARunWithoutInput) {
  Product product = fixture::MakeProduct("command-line", Source::FixedDisk);
  struct Case {
    const char* what;
    const char* environment;
    const char* arguments;
    int exitCode;
    const char* out;
    const char* errors;
  };
  const Case cases[] = {
      {"--help", "", "--help", 0, "Usage: install [CONTROL-FILE]", ""},
      {"-h", "", "-h C:\\KIT\\CONTROL.ICF", 0, "1  the installation was not successful", ""},
      {"no terminal", "", "'C:\\KIT\\CONTROL.ICF'", 2, "", "no terminal and no input script (OS2_INPUT)"},
      {"headless", "OS2_HEADLESS=1", "", 2, "", "no terminal and no input script (OS2_INPUT)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PlainRun run = RunPlain(product, c.environment, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.errors.find(c.errors), std::string::npos) << run.errors;
    if (!*c.errors) {
      EXPECT_EQ(run.errors, "");
    }
    EXPECT_EQ(run.screens, "") << "no window was shown";
  }
}

// A start that cannot stand where it must is not taken for success: a main
// window that cannot be made ends with 1, and a control file whose drive
// cannot be made current loads no product, since its source paths would
// name wherever the process stood.
TEST(InstallCommandLine, AMainWindowThatCannotBeMadeIsAFailure) {
  Product product = fixture::MakeProduct("no-window", Source::FixedDisk);
  fixture::WriteFile(product.base / "escape.keys", "Escape\n");
  const PlainRun run = RunPlain(product,
                                "OS2_FAULT=DosGetResource:1813:1 OS2_INPUT='" +
                                    (product.base / "escape.keys").string() + "'",
                                "'C:\\KIT\\CONTROL.ICF'");
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find("the main window could not be created"), std::string::npos)
      << run.errors;
}

// A main window whose messages stop coming, before any message and after a
// few were handled, ends as a failure that says why, not as a user leaving:
// WinGetMsg answers FALSE for its failure as for WM_QUIT.
TEST(InstallCommandLine, AMessageLoopThatFailsIsAFailure) {
  Product product = fixture::MakeProduct("no-messages", Source::FixedDisk);
  fixture::WriteFile(product.base / "install.keys", kChooseAllAndInstall);
  for (const char* use : {"1", "4"}) {
    SCOPED_TRACE(use);
    const PlainRun run = RunPlain(product,
                                  std::string("OS2_FAULT=WinGetMsg:1:") + use + " OS2_INPUT='" +
                                      (product.base / "install.keys").string() + "'",
                                  "'C:\\KIT\\CONTROL.ICF'");
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find("install: the window system failed"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("(WinGetMsg)"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(product.C() / "FIXTURE")) << "nothing was installed";
  }
}

// So is one whose drive cannot be told afterwards: the source drive would
// be none ("@:").
TEST(InstallSequence, AControlFileWhoseDriveCannotBeMadeCurrentLoadsNothing) {
  for (const char* fault : {"DosSetDefaultDisk:15:1", "DosQueryCurrentDisk:15:1"}) {
    SCOPED_TRACE(fault);
    Product product = fixture::MakeProduct(std::string("no-drive-") + fault[3], Source::FixedDisk);
    Outcome run = RunInstall(product,
                             "wait Error reading Installation Control File!\n"
                             "Enter\n"
                             "wait Available features:\n"
                             "Escape\n",
                             {std::string("OS2_FAULT=") + fault}, "C:\\KIT\\CONTROL.ICF");
    EXPECT_EQ(FramesShowing(run.screens, "Installation Error"), 1) << run.screens;
    EXPECT_EQ(FramesShowing(run.screens, "Fixture Product"), 0) << "no product was loaded";
  }
}

// A control file that is not there is said, and the window opens empty.
TEST(InstallSequence, AMissingControlFileIsSaid) {
  Product product = fixture::MakeProduct("no-control", Source::FixedDisk);
  Outcome run = RunInstall(product,
                           "wait Error reading Installation Control File!\n"
                           "Enter\n"
                           "wait Available features:\n"
                           "Escape\n",
                           {}, "C:\\KIT\\NOSUCH.ICF");
  EXPECT_EQ(FramesShowing(run.screens, "Installation Error"), 1) << run.screens;
  EXPECT_EQ(FramesShowing(run.screens, "Fixture Product"), 0) << "the lists stay empty";
  EXPECT_EQ(run.exitCode, 0) << run.errors;
}

}  // namespace
