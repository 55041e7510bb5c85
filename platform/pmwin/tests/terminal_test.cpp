// The terminal backend: pmdemo in a pseudo-terminal read back through
// libvterm. The screen and the cursor after keys, a mouse click and a
// resize, the keys a PM user expects (F1, a letter in a list, the default
// emphasis), the disk change's notice, and the terminal given back after
// exit and after Ctrl+C.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// How long a wait for the program's screen lasts at most: a loaded machine
// may keep the program from drawing for seconds, and a screen that shows
// what is awaited ends the wait at once.
constexpr int kPatienceMs = 30000;

class Terminal {
 public:
  // environment: NAME=value settings of the program's own.
  Terminal(int cols, int rows, const std::vector<std::string>& environment = {})
      : cols_(cols), rows_(rows) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Terminal::SetTermProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    winsize ws{(unsigned short)rows, (unsigned short)cols, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      unsetenv("OS2_HEADLESS");
      unsetenv("OS2_INPUT");
      for (const std::string& setting : environment) putenv(strdup(setting.c_str()));
      execl(PMDEMO, PMDEMO, (char*)nullptr);
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
  }

  // Reads what the program wrote for up to ms milliseconds.
  void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return;
      char buf[8192];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      vterm_input_write(vt_, buf, (size_t)n);
      char out[256];
      while (size_t m = vterm_output_read(vt_, out, sizeof out)) [[maybe_unused]] auto w = write(master_, out, m);
    }
  }

  std::string Row(int row) const {
    std::string line;
    for (int c = 0; c < cols_; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
      const uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
      if (ch < 0x80) line += (char)ch;
      else line += '?';  // one column per cell, so positions stay true
    }
    return line;
  }
  // Whether the cell shows in reverse video.
  bool Reverse(int col, int row) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell.attrs.reverse;
  }
  std::string Text() const {
    std::string s;
    for (int r = 0; r < rows_; ++r) s += Row(r) + "\n";
    return s;
  }

  // Reads what the program writes until the screen shows what `holds` asks.
  template <typename F>
  bool WaitUntil(F holds, int ms = kPatienceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (holds()) return true;
      Pump(50);
    }
    return holds();
  }
  bool WaitFor(const std::string& text, int ms = kPatienceMs) {
    return WaitUntil([&] { return Text().find(text) != std::string::npos; }, ms);
  }

  // The row text from the cursor on.
  std::string AtCursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return Row(pos.row).substr(pos.col);
  }
  bool WaitGone(const std::string& text, int ms = kPatienceMs) {
    return WaitUntil([&] { return Text().find(text) == std::string::npos; }, ms);
  }
  // The cell of the cursor.
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool WaitCursorOn(const std::string& text, int ms = kPatienceMs) {
    return WaitUntil([&] { return AtCursor().rfind(text, 0) == 0; }, ms);
  }

  void Send(const std::string& bytes) { [[maybe_unused]] auto n = write(master_, bytes.data(), bytes.size()); }
  void Click(int col, int row) {
    const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
    Send("\033[<0;" + at + "M\033[<0;" + at + "m");
  }
  void Resize(int cols, int rows) {
    winsize ws{(unsigned short)rows, (unsigned short)cols, 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
    vterm_set_size(vt_, rows, cols);
    cols_ = cols, rows_ = rows;
  }
  // Waits for the program to end; answers its wait status.
  int Wait(int ms = kPatienceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = -1;
    while (std::chrono::steady_clock::now() < end) {
      Pump(20);
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        Pump(50);
        return status;
      }
    }
    return -1;
  }
  bool AltScreen() const { return altscreen_; }
  bool CursorVisible() const { return cursorVisible_; }

 private:
  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* t = static_cast<Terminal*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) t->altscreen_ = val->boolean;
    if (prop == VTERM_PROP_CURSORVISIBLE) t->cursorVisible_ = val->boolean;
    return 1;
  }
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false, altscreen_ = false, cursorVisible_ = true;
  int cols_, rows_;
};

// Where a text stands on the screen.
bool Find(const Terminal& t, const std::string& text, int rows, int* col, int* row) {
  for (int r = 0; r < rows; ++r) {
    const size_t c = t.Row(r).find(text);
    if (c != std::string::npos) {
      *col = (int)c, *row = r;
      return true;
    }
  }
  return false;
}

TEST(PmTerminal, KeysMoveTheCursorAndTheTerminalIsGivenBack) {
  Terminal t(80, 25);
  ASSERT_TRUE(t.WaitFor("Window manager demonstration")) << t.Text();
  EXPECT_TRUE(t.AltScreen());
  EXPECT_TRUE(t.WaitCursorOn("Red")) << "the first list has the focus: " << t.AtCursor();
  struct Step {
    const char* keys;
    const char* cursorOn;
  } steps[] = {
      {"\033OB", "Green"},      // Down (the keypad's application mode)
      {"\t", "Add >"},          // Tab
      {"\033[Z", "Green"},      // Shift+Tab: back to the list, its cursor kept
      {"\033OB\033OB\033OA", "Blue"},  // Down, Down, Up
      {"\033n", ""},            // Alt+N: the name field, at its end
      {"Ada", ""},
  };
  for (const Step& s : steps) {
    t.Send(s.keys);
    EXPECT_TRUE(t.WaitCursorOn(s.cursorOn)) << s.keys << ": " << t.AtCursor();
  }
  t.Send("\t");
  EXPECT_TRUE(t.WaitFor("Hello, Ada!")) << t.Text();
  t.Send("\033");  // Escape: Quit
  const int status = t.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(t.AltScreen()) << "the terminal's own screen is back";
  EXPECT_TRUE(t.CursorVisible());
}

TEST(PmTerminal, AMouseClickPressesAButton) {
  Terminal t(80, 25);
  ASSERT_TRUE(t.WaitFor("[ Help ]")) << t.Text();
  int col, row;
  ASSERT_TRUE(Find(t, "[ Help ]", 25, &col, &row));
  t.Click(col + 3, row);
  ASSERT_TRUE(t.WaitFor("Tab moves between")) << t.Text();
  EXPECT_TRUE(t.WaitCursorOn("OK")) << t.AtCursor();
  t.Send("\r");
  EXPECT_TRUE(t.WaitGone("Tab moves between")) << t.Text();
  // A double click on an item moves it to the other list. Its two clicks go
  // in one write: a delay of the test between them is no slow double click.
  ASSERT_TRUE(Find(t, "Green", 25, &col, &row));
  const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
  const std::string click = "\033[<0;" + at + "M\033[<0;" + at + "m";
  t.Send(click + click);
  int col2 = 0, row2 = 0;
  EXPECT_TRUE(t.WaitUntil([&] { return Find(t, "Green", 25, &col2, &row2) && col2 > 40; }))
      << "Green is in the second list now:\n" << t.Text();
}

// Smaller than the window, the last row says so and the view keeps the
// focused control in sight; larger again, the window is centred again.
TEST(PmTerminal, AResizeSaysWhenTheWindowDoesNotFitAndCentresItAgain) {
  Terminal t(80, 25);
  const std::string title = "Window manager demonstration";
  ASSERT_TRUE(t.WaitFor(title)) << t.Text();
  int col, row;
  ASSERT_TRUE(Find(t, title, 25, &col, &row));
  t.Send("\033[Z");  // Shift+Tab: Help, at the bottom right
  ASSERT_TRUE(t.WaitCursorOn("Help")) << t.AtCursor();
  // The cursor is on Help before the resize too: the notice says that the
  // program has drawn the smaller screen, and the cursor ends its frame.
  t.Resize(50, 12);
  EXPECT_TRUE(t.WaitUntil([&] { return t.Row(11).find("Terminal 50x12 < window 76x20") != std::string::npos; }))
      << t.Text();
  EXPECT_TRUE(t.WaitCursorOn("Help")) << "smaller than the window:\n" << t.Text();
  EXPECT_NE(t.Text().find("[>Help<]"), std::string::npos) << t.Text();
  EXPECT_LT(t.Cursor().row, 11) << "the notice hides no part of the focused control";
  t.Resize(100, 30);
  EXPECT_TRUE(t.WaitGone("Terminal")) << t.Text();
  EXPECT_TRUE(t.WaitCursorOn("Help")) << t.Text();
  int col2 = -1, row2 = -1;
  (void)t.WaitUntil([&] { return Find(t, title, 30, &col2, &row2) && col2 == col + 10 && row2 == row + 3; });
  ASSERT_TRUE(Find(t, title, 30, &col2, &row2)) << t.Text();
  EXPECT_EQ(col2, col + 10) << "centred across 100 columns:\n" << t.Text();
  EXPECT_EQ(row2, row + 3) << "centred across 30 rows:\n" << t.Text();
  t.Send("\033");
  EXPECT_TRUE(WIFEXITED(t.Wait()));
}

// F1 presses the dialog's Help button; a letter in a list moves to the next
// item that starts with it (one no item starts with is the mnemonic); the
// cursor item is in reverse video; the default emphasis follows the focus
// among the push buttons and goes back to the default button.
TEST(PmTerminal, HelpKeyListLettersAndTheDefaultEmphasis) {
  Terminal t(80, 25);
  ASSERT_TRUE(t.WaitFor("Window manager demonstration")) << t.Text();
  ASSERT_TRUE(t.WaitCursorOn("Red")) << t.AtCursor();
  EXPECT_TRUE(t.Reverse(t.Cursor().col, t.Cursor().row)) << "the cursor item in reverse video";
  EXPECT_FALSE(t.Reverse(t.Cursor().col, t.Cursor().row + 1)) << "the next item is not";
  EXPECT_NE(t.Text().find("[>Step<]"), std::string::npos) << "the default button:\n" << t.Text();
  struct Step {
    const char* keys;
    const char* cursorOn;
  } steps[] = {
      {"d", "Dark blue"}, {"d", "Dark red"}, {"b", "Blue"},  // from the end round to the top
      {"b", "Brown"},     {"B", "Blue"},
  };
  for (const Step& s : steps) {
    t.Send(s.keys);
    EXPECT_TRUE(t.WaitCursorOn(s.cursorOn)) << s.keys << ": " << t.AtCursor();
    EXPECT_TRUE(t.Reverse(t.Cursor().col, t.Cursor().row)) << s.keys;
  }
  // No colour starts with "a": the letter is Add's mnemonic, and Add, with
  // the focus, has the default emphasis.
  t.Send("a");
  EXPECT_TRUE(t.WaitCursorOn("Add >")) << t.AtCursor();
  EXPECT_TRUE(t.WaitFor("[>Add ><]")) << t.Text();
  EXPECT_NE(t.Text().find("[ Step ]"), std::string::npos) << t.Text();
  t.Send("\033[Z");  // Shift+Tab: back to the list; the emphasis goes back to Step
  EXPECT_TRUE(t.WaitCursorOn("Blue")) << t.AtCursor();
  EXPECT_TRUE(t.WaitFor("[>Step<]")) << t.Text();
  EXPECT_NE(t.Text().find("[ Add > ]"), std::string::npos) << t.Text();
  t.Send("\033OP");  // F1
  EXPECT_TRUE(t.WaitFor("Tab moves between")) << "F1 pressed Help:\n" << t.Text();
  t.Send("\r");
  EXPECT_TRUE(t.WaitGone("Tab moves between")) << t.Text();
  t.Send("\033");
  EXPECT_TRUE(WIFEXITED(t.Wait()));
}

// Ctrl+F4 shows for a while which medium is in the drive now.
TEST(PmTerminal, CtrlF4SaysWhichMediumIsInTheDrive) {
  char folder[] = "/tmp/kel-pm-media-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string disk1 = std::string(folder) + "/disk1", disk2 = std::string(folder) + "/disk2";
  for (const std::string& d : {disk1, disk2}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
  FILE* label = fopen((disk2 + "/.label").c_str(), "w");
  ASSERT_NE(label, nullptr);
  fputs("SECOND\n", label);
  fclose(label);
  Terminal t(80, 25, {"OS2_DRIVES=A=" + disk1 + "|" + disk2});
  ASSERT_TRUE(t.WaitFor("Window manager demonstration")) << t.Text();
  t.Send("\033[1;5S");  // Ctrl+F4
  EXPECT_TRUE(t.WaitFor("Drive A: now holds SECOND")) << t.Text();
  EXPECT_NE(t.Row(24).find("Drive A: now holds SECOND"), std::string::npos) << "on the last row";
  EXPECT_TRUE(t.WaitGone("Drive A: now holds")) << "gone after a while:\n" << t.Text();
  t.Send("\033[1;5S");  // after the last medium, the first, named for its folder
  EXPECT_TRUE(t.WaitFor("Drive A: now holds DISK1")) << t.Text();
  t.Send("\033");
  EXPECT_TRUE(WIFEXITED(t.Wait()));
  std::filesystem::remove_all(folder);
}

// A dialog shown while the program works without reading its queue (a
// "Please wait" while a file is updated) is on the terminal at once, as the
// platform paints dialogs when they are shown.
TEST(PmTerminal, ADialogShownWithoutAMessageLoopIsOnTheScreen) {
  Terminal t(80, 25);
  ASSERT_TRUE(t.WaitFor("Window manager demonstration")) << t.Text();
  t.Send("\033 ");  // Alt+Space: the system menu
  ASSERT_TRUE(t.WaitFor("Work a while")) << t.Text();
  t.Send("w");
  EXPECT_TRUE(t.WaitFor("Working, please wait...")) << t.Text();
  EXPECT_TRUE(t.WaitGone("Working, please wait...")) << "gone with its work\n" << t.Text();
  t.Send("\033");
  EXPECT_TRUE(WIFEXITED(t.Wait()));
}

TEST(PmTerminal, CtrlCGivesTheTerminalBack) {
  Terminal t(80, 25);
  ASSERT_TRUE(t.WaitFor("Window manager demonstration")) << t.Text();
  ASSERT_TRUE(t.AltScreen());
  t.Send("\003");
  const int status = t.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_FALSE(t.AltScreen());
  EXPECT_TRUE(t.CursorVisible());
}

}  // namespace
