// The program in a real terminal, as a person runs it: tmux gives it an
// 80 x 25 screen, the keys are typed into it and the screen is read back.
// The fixture's second disk holds a file that is a pipe, so the copy waits
// at it until the test opens the pipe: a Pause pressed at that moment meets
// the worker mid-copy, every time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "install_fixture.h"

namespace {

using fixture::Product;
using fixture::ReadFile;
namespace fs = std::filesystem;

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

class Terminal {
 public:
  Terminal(const Product& product, const std::string& control)
      : socket_("kel-install-" + std::to_string(::getpid())), exitFile_(product.base / "exit") {
    fs::remove(exitFile_);
    const std::string program =
        "env -u OS2_HEADLESS -u OS2_INPUT OS2_ROOT=" + Quote(product.machine.string()) +
        " OS2_DRIVES=" + Quote(product.Drives()) + " " + Quote(INSTALL_PROGRAM) + " " +
        Quote(control) + "; echo $? > " + Quote(exitFile_.string()) + "; sleep 30";
    Tmux("new-session -d -x 80 -y 25 " + Quote(program));
  }
  ~Terminal() { Tmux("kill-server"); }

  void Keys(const std::string& keys) { Tmux("send-keys " + keys); }
  std::string Screen() { return Output("tmux -L " + socket_ + " capture-pane -p"); }
  // The waits last up to 30 s: a loaded machine may keep the program from
  // drawing for long, and a screen that shows the text ends them at once.
  bool WaitFor(const std::string& text, int seconds = 30) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The program's exit code, once it has ended.
  int ExitCode(int seconds = 30) {
    for (int i = 0; i < seconds * 20 && !fs::exists(exitFile_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(exitFile_) ? std::stoi("0" + ReadFile(exitFile_)) : -1;
  }

 private:
  // The server reads no configuration of the user's and runs the program's
  // command line with /bin/sh, whatever the user's own shell (a service
  // account's may be nologin, a person's may not speak sh).
  void Tmux(const std::string& arguments) {
    const std::string command =
        "SHELL=/bin/sh tmux -f /dev/null -L " + socket_ + " " + arguments + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  std::string socket_;
  fs::path exitFile_;
};

// Lets the copy that waits at the pipe go on. A worker ended by No may
// close the pipe before the bytes arrive: that write fails with EPIPE (the
// signal would end the test program) and is no fault of the copy.
void FeedPipe(const fs::path& pipe) {
  std::signal(SIGPIPE, SIG_IGN);
  const int fd = ::open(pipe.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const ssize_t written = ::write(fd, "slow\n", 5);
  EXPECT_TRUE(written == 5 || (written < 0 && errno == EPIPE)) << std::strerror(errno);
  ::close(fd);
}

class InstallTerminal : public ::testing::TestWithParam<bool> {};

TEST_P(InstallTerminal, TwoMediaCtrlF4AndPause) {
  const bool resume = GetParam();
  Product product =
      fixture::MakeProduct(resume ? "tmux-resume" : "tmux-stop", fixture::Source::Diskettes);
  const fs::path pipe = product.media / "DISK2" / "EXTRAS" / "slow.dat";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);

  Terminal terminal(product, product.ControlPath());
  ASSERT_TRUE(terminal.WaitFor("Available features:")) << terminal.Screen();
  ASSERT_TRUE(terminal.WaitFor("Fixture Product"));
  terminal.Keys("Tab Tab Enter Tab Tab Enter");
  ASSERT_TRUE(terminal.WaitFor("Please insert disk 2 in drive A:")) << terminal.Screen();
  terminal.Keys("C-F4 Enter");
  ASSERT_TRUE(terminal.WaitFor("slow.dat")) << terminal.Screen();
  // The focus starts on Pause.
  terminal.Keys("Enter");
  ASSERT_TRUE(terminal.WaitFor("Installation paused!")) << terminal.Screen();
  terminal.Keys(resume ? "y" : "n");
  FeedPipe(pipe);

  const fs::path target = product.C() / "FIXTURE";
  if (resume) {
    EXPECT_EQ(terminal.ExitCode(), 0) << terminal.Screen();
    EXPECT_TRUE(fs::exists(target / "MORE" / "m.txt")) << "the copy went on after Pause";
  } else {
    ASSERT_TRUE(terminal.WaitFor("Installation not successfull!")) << terminal.Screen();
    terminal.Keys("Enter");
    EXPECT_EQ(terminal.ExitCode(), 1) << terminal.Screen();
    EXPECT_FALSE(fs::exists(target / "MORE")) << "nothing copied after No";
    EXPECT_TRUE(fs::exists(target / "BASE" / "a.dat"));
  }
  // Whatever the answer, no file is left half written.
  for (const auto& entry : fs::recursive_directory_iterator(target))
    EXPECT_EQ(entry.path().filename().string().rfind(".~", 0), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Answer, InstallTerminal, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Yes" : "No"; });

}  // namespace
