// The input script: which lines it takes and refuses, and whole programs
// (pmdemo) run from OS2_INPUT with their screens in OS2_SCREENLOG.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pmwin_fixture.h"

namespace {

TEST(PmScript, LinesTakenAndRefused) {
  struct Case {
    const char* script;
    ULONG bad;  // the line refused, 0 for none
  } cases[] = {
      {"Tab\nBTab\nEnter\nSpace\nEscape\nUp\nDown\nM-a\nM-Space\nC-F4\n", 0},
      {"Left\nRight\nHome\nEnd\nPPage\nNPage\nPgUp\nPgDn\nBSpace\nDC\nF1\nF12\nS-Tab\n", 0},
      {"C:\\KELVANOR\nhello world\na\n'Kelvanor'\n\"Install\"\n", 0},
      {"# a comment\n\nwait Installation Status\nclick 3 4\ndblclick 10 2\n", 0},
      {"Tab\nEntr\n", 2},            // a key name that does not exist
      {"Kelvanor\n", 1},             // a capitalised word is taken for a key name
      {"M-Foo\n", 1},
      {"C-\n", 1},
      {"F13\n", 1},
      {"wait \n", 1},
      {"click 3\n", 1},
      {"click 3 x\n", 1},
      {"Tab\r\nEnter\r\nEscpae\r\n", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(Os2PmFeedKeys(c.script), c.bad) << c.script;
  Os2PmResetTest();
}

struct DemoRun {
  int exitCode = -1;
  std::string err;
  std::vector<std::string> frames;
};

// Runs pmdemo headless with the script; answers its exit code, its
// standard error and the frames it logged.
DemoRun RunDemo(const std::string& script, const char* extraEnv = nullptr) {
  // A folder of its own for each run, as ctest runs the tests side by side
  // and another build's tests or another user's may run at the same time.
  std::string folder = testing::TempDir() + "kel-pm-script-XXXXXX";
  if (!mkdtemp(folder.data())) return DemoRun{-1, std::string("mkdtemp: ") + strerror(errno), {}};
  const std::string dir = folder + "/";
  const std::string in = dir + "script.txt", log = dir + "screen.log", err = dir + "err.txt";
  std::ofstream(in) << script;
  std::string cmd = "env OS2_HEADLESS=1 OS2_INPUT_TIMEOUT=1 OS2_INPUT=" + in + " OS2_SCREENLOG=" + log +
                    (extraEnv ? std::string(" ") + extraEnv : "") + " " PMDEMO " </dev/null 2>" + err;
  DemoRun r;
  const int status = system(cmd.c_str());
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::stringstream e, l;
  e << std::ifstream(err).rdbuf();
  r.err = e.str();
  std::ifstream lf(log);
  std::string line, frame;
  while (std::getline(lf, line)) {
    if (line == std::string(80, '=')) {
      r.frames.push_back(frame);
      frame.clear();
    } else {
      frame += line + "\n";
    }
  }
  std::filesystem::remove_all(folder);
  return r;
}

bool Shown(const DemoRun& r, const char* text) {
  for (const auto& f : r.frames)
    if (f.find(text) != std::string::npos) return true;
  return false;
}

TEST(PmScript, AProgramRunsFromItsScriptAndLogsItsScreens) {
  const DemoRun r = RunDemo(
      "wait Window manager demonstration\n"
      "Space\nDown\nDown\nSpace\n"     // Red and Blue selected in the first list
      "wait *Blue\n"
      "M-a\n"                          // Add: both move to the second list
      "wait Cyan\n"
      "M-n\n'Ada'\nTab\n"              // the name field greets when it is left
      "wait Hello, Ada!\n"
      "M-t\nM-t\nwait 20%\n"           // Step twice
      "Escape\n");                     // Quit
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_FALSE(r.frames.empty());
  bool moved = false;
  for (const auto& f : r.frames) moved |= f.find("│ Green") != std::string::npos && f.find("│ Red") != std::string::npos;
  EXPECT_TRUE(moved) << "a frame shows Green left and Red right";
  EXPECT_TRUE(Shown(r, "Hello, Ada!"));
  EXPECT_TRUE(Shown(r, "20%"));
}

TEST(PmScript, NestedBoxesAndTheAboutBox) {
  const DemoRun r = RunDemo(
      "wait Window manager\n"
      "M-d\nwait Settings\n"           // a modal dialog ...
      "M-c\nwait The setting is \"default\".\nEnter\n"  // ... with a box inside
      "Escape\nwait Settings: cancelled.\n"
      "M-Space\nwait Product Information\ni\n"  // the about box from RCDATA, by its mnemonic
      "wait Every control\nwait Free to use.\nwait ◆\nEnter\n"
      "M-s\nwait Do you like\nN\nwait You said No.\n"
      "Escape\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(PmScript, AWaitThatIsNotMetEndsWithCode3) {
  const DemoRun r = RunDemo("wait Window manager\nwait Nothing of the sort\nEscape\n");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Nothing of the sort"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Window manager demonstration"), std::string::npos) << "the screen is shown";
}

// A loop whose WinGetMsg fails, at once or after a few messages, is no
// Quit: the program says so and ends with 1.
TEST(PmScript, AMessageLoopThatFailsIsNoQuit) {
  for (const char* fault : {"OS2_FAULT=WinGetMsg:1:1", "OS2_FAULT=WinGetMsg:1:3"}) {
    SCOPED_TRACE(fault);
    const DemoRun r = RunDemo("wait Window manager\nEscape\n", fault);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("(WinGetMsg)"), std::string::npos) << r.err;
  }
}

TEST(PmScript, AnUnknownKeyStopsWithItsLine) {
  const DemoRun r = RunDemo("Tab\nTab\nEnterr\n");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
  EXPECT_TRUE(r.frames.empty()) << "nothing ran";
}

TEST(PmScript, NoInputLeftEndsAHeadlessProgram) {
  const DemoRun r = RunDemo("Tab\n");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("none is left"), std::string::npos) << r.err;
}

TEST(PmScript, ASmallScreenScrollsToTheFocusedControl) {
  const DemoRun r = RunDemo("wait Colours\nBTab\nwait [>Help<]\nEscape\n", "OS2_SCREEN=40x12");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_GE(r.frames.size(), 2u);
  EXPECT_EQ(r.frames[0].find("[ Help ]"), std::string::npos) << r.frames[0];
  EXPECT_TRUE(Shown(r, "[>Help<]"));
  // The last row says why the window is not shown whole.
  for (const auto& f : r.frames) {
    std::istringstream rows(f);
    std::string row, last;
    int n = 0;
    while (std::getline(rows, row)) ++n, last = row;
    EXPECT_EQ(n, 12);
    EXPECT_NE(last.find("Terminal 40x12 < window 76x20"), std::string::npos) << f;
  }
}

// A box that fits the small screen is shown whole, wherever the view stood
// for the window under it.
TEST(PmScript, ABoxThatFitsASmallScreenIsShownWhole) {
  const DemoRun r = RunDemo("wait Colours\nBTab\nEnter\nwait Tab moves between controls\n"
                            "wait quits.\nEnter\nEscape\n",
                            "OS2_SCREEN=40x12");
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
