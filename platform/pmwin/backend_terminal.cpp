// The terminal backend (ncurses): the composed screen in the terminal's
// colours, keys and mouse clicks as input, resizing followed. The terminal
// is given back as it was on exit, on a crash signal and on Ctrl+C.
#include "pmwin_internal.h"

// Has to stand before the curses header, which declares get_wch, setcchar and mvadd_wch only when
// wide characters are asked for.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cwchar>
#include <thread>

namespace pm {
namespace {

// True from initscr until Restore. Show, ReadInput and WatchInput do nothing while it is false, so
// a call after Stop leaves the terminal alone.
bool gActive = false;

// The flag is cleared before endwin, so of several calls (Stop, the destructor, a signal) only the
// first acts.
void Restore() {
  if (!gActive) return;
  gActive = false;
  endwin();
}

// After the terminal is restored, the signal is raised again with its default action, so the
// process still ends by that signal and its parent sees the true cause.
void OnSignal(int sig) {
  Restore();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Watches the terminal for the thread that owns the screen, which waits at
// a safe point of the base services (an event semaphore) rather than on the
// terminal itself: a key or a new size posts the semaphore it was given.
// The size is looked at between polls, as the resize signal may reach any
// thread.
class InputWatch {
 public:
  // The thread starts last, when the pipe and the first size are in place; from then on size_
  // belongs to the thread and needs no lock. If the pipe can't be made, both ends stay -1 and Stop
  // is noticed when the poll times out.
  InputWatch() {
    if (pipe(stopPipe_) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    size_ = Size();
    thread_ = std::thread([this] { Run(); });
  }
  ~InputWatch() { Stop(); }

  // Arming lasts for one wake: Run clears armed_ before it posts, so the owner arms again for its
  // next wait.
  void Arm(HEV hev) {
    {
      std::lock_guard<std::mutex> l(m_);
      armed_ = hev;
    }
    cv_.notify_one();
  }

  // Wakes the thread wherever it waits: the condition variable if it is not armed, the pipe if it
  // is in poll. The descriptors are closed after the join, so the thread can't poll a closed one.
  // A second call finds nothing to join and returns.
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    cv_.notify_one();
    if (stopPipe_[1] >= 0) [[maybe_unused]] ssize_t put = write(stopPipe_[1], "x", 1);
    thread_.join();
    for (int fd : stopPipe_)
      if (fd >= 0) close(fd);
  }

 private:
  static std::pair<int, int> Size() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return {0, 0};
    return {ws.ws_col, ws.ws_row};
  }

  // While nothing is armed the thread sleeps and leaves standard input alone. Once armed it polls
  // until there is input, an interrupt or a new size, posts the semaphore once and goes back to
  // sleep.
  void Run() {
    for (;;) {
      HEV hev;
      {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return stop_ || armed_ != NULLHANDLE; });
        if (stop_) return;
        hev = armed_;
      }
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      // The 100 ms limit is what brings the size check round when no key comes; a timeout with the
      // same size leaves the semaphore armed and polls again.
      const int r = poll(fds, stopPipe_[0] >= 0 ? 2 : 1, 100);
      const auto size = Size();
      const bool resized = size != size_;
      size_ = size;
      if (r > 0 || (r < 0 && errno == EINTR) || resized) {
        {
          std::lock_guard<std::mutex> l(m_);
          // The byte in the stop pipe also makes r positive, so stop_ is checked again before
          // anything is posted.
          if (stop_) return;
          // The lock was free during the poll, so another semaphore may have been armed meanwhile;
          // that one is kept for the next round.
          if (armed_ == hev) armed_ = NULLHANDLE;
        }
        (void)DosPostEventSem(hev);  // ERROR_ALREADY_POSTED is a wake all the same
      }
    }
  }

  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  HEV armed_ = NULLHANDLE;
  bool stop_ = false;
  int stopPipe_[2] = {-1, -1};
  std::pair<int, int> size_;
};

struct Terminal : Backend {
  bool bright = false;  // 16 colours
  // Colour pairs already given to init_pair, by pair number. The highest is 1 + 15 * 16 + 15 =
  // 256, hence 257 entries.
  std::vector<bool> pairs;
  std::unique_ptr<InputWatch> watch;

  Terminal() {
    // The locale is set before initscr, as ncurses takes its character encoding from it.
    setlocale(LC_ALL, "");
    initscr();
    gActive = true;
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // Reads return at once when no key waits, which lets ReadInput empty the queue and come back.
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    mousemask(BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED, nullptr);
    // Ctrl+F4 as xterm-like terminals send it.
    define_key("\033[1;5S", KEY_F(28));
    define_key("\033O5S", KEY_F(28));
    if (has_colors()) {
      start_color();
      // 16 by 16 colours need 256 pairs besides pair 0, which ncurses keeps for the default
      // colours.
      bright = COLORS >= 16 && COLOR_PAIRS >= 257;
    }
    pairs.assign(257, false);
    // Set after initscr, so these handlers replace those ncurses installs itself.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
      signal(s, OnSignal);
    int rows, cols;
    getmaxyx(stdscr, rows, cols);
    SetScreenSize(cols, rows);
  }
  ~Terminal() override { Stop(); }

  bool IsTerminal() const override { return true; }
  bool HasInput() const override { return true; }
  void WatchInput(HEV hev) override {
    if (!gActive) return;
    if (!watch) watch = std::make_unique<InputWatch>();
    watch->Arm(hev);
  }
  // The watcher is joined before the terminal is given back, so it no longer polls a terminal that
  // others use.
  void Stop() override {
    if (watch) watch->Stop();
    Restore();
  }

  // Pairs are made at first use. With 16 colours, 14 on 1 is pair 1 + 14 * 16 + 1 = 226. With 8,
  // the same foreground becomes 6 with bold in extra, pair 1 + 6 * 8 + 1 = 50, and a bright
  // background loses its brightness.
  int Pair(uint8_t fg, uint8_t bg, attr_t* extra) {
    if (!has_colors()) return 0;
    int f = fg, b = bg;
    if (!bright) {
      if (f >= 8) *extra |= A_BOLD;
      f &= 7, b &= 7;
    }
    const int n = bright ? 1 + f * 16 + b : 1 + f * 8 + b;
    if (!pairs[n]) {
      init_pair((short)n, (short)f, (short)b);
      pairs[n] = true;
    }
    return n;
  }

  void Show(const Screen& s) override {
    if (!gActive) return;
    int rows, cols;
    getmaxyx(stdscr, rows, cols);
    // Clipped to the smaller of the two sizes, as the composed screen and the terminal may differ
    // for a while around a resize.
    for (int y = 0; y < s.rows && y < rows; ++y)
      for (int x = 0; x < s.cols && x < cols; ++x) {
        const Cell& c = s.cells[(size_t)y * s.cols + x];
        attr_t a = 0;
        const int pair = Pair(c.fg, c.bg, &a);
        if (c.attr & kBold) a |= A_BOLD;
        if (c.attr & kUnderline) a |= A_UNDERLINE;
        if (c.attr & kDim) a |= A_DIM;
        if (c.attr & kReverse) a |= A_REVERSE;
        wchar_t wc[2] = {(wchar_t)c.ch, 0};
        cchar_t cc;
        setcchar(&cc, wc, a, (short)pair, nullptr);
        mvadd_wch(y, x, &cc);
      }
    // The cursor is placed after the cells, since mvadd_wch moves it.
    if (s.cursorVisible) {
      curs_set(1);
      move(s.cursorRow, s.cursorCol);
    } else {
      curs_set(0);
    }
    refresh();
  }

  void Push(const char* name) {
    InputEvent e;
    if (KeyFromName(name, &e.key)) PushInput(e);
  }

  void PushKey(USHORT vk, char32_t ch, USHORT kc) {
    InputEvent e;
    e.key.vk = vk, e.key.ch = ch, e.key.kc = kc;
    PushInput(e);
  }

  void ReadInput() override {
    if (!gActive) return;
    wint_t c;
    int r;
    while ((r = get_wch(&c)) != ERR) {
      if (r == KEY_CODE_YES) {
        Special(c);
        continue;
      }
      // timeout also ends the no-delay mode, so nodelay has to be set again after the second read
      // or the loop would block.
      if (c == 27) {
        // Escape, or Alt with the key that follows at once.
        timeout(30);
        wint_t next;
        const int rn = get_wch(&next);
        nodelay(stdscr, TRUE);
        if (rn == OK && next != 27) {
          if (next == ' ')
            PushKey(VK_SPACE, U' ', KC_ALT);
          else
            PushKey(0, (char32_t)next, KC_ALT);
        } else {
          Push("Escape");
        }
        continue;
      }
      switch (c) {
        case '\t': Push("Tab"); continue;
        case '\r':
        case '\n': Push("Enter"); continue;
        case ' ': Push("Space"); continue;
        case 127:
        case 8: Push("BSpace"); continue;
      }
      // Code 3 becomes 'c' with KC_CTRL.
      if (c >= 1 && c <= 26) {
        PushKey(0, (char32_t)('a' + c - 1), KC_CTRL);
        continue;
      }
      PushKey(0, (char32_t)c, 0);
    }
  }

  void Special(wint_t c) {
    switch (c) {
      case KEY_UP: return Push("Up");
      case KEY_DOWN: return Push("Down");
      case KEY_LEFT: return Push("Left");
      case KEY_RIGHT: return Push("Right");
      case KEY_HOME: return Push("Home");
      case KEY_END: return Push("End");
      case KEY_PPAGE: return Push("PPage");
      case KEY_NPAGE: return Push("NPage");
      case KEY_BTAB: return Push("BTab");
      case KEY_DC: return Push("DC");
      case KEY_IC: return Push("IC");
      case KEY_BACKSPACE: return Push("BSpace");
      case KEY_ENTER: return Push("Enter");
      case KEY_F(28): return Push("C-F4");
      // The new size is set before the event is queued, so its reader finds it in force; clearok
      // makes the next refresh redraw the whole screen.
      case KEY_RESIZE: {
        int rows, cols;
        getmaxyx(stdscr, rows, cols);
        SetScreenSize(cols, rows);
        clearok(stdscr, TRUE);
        InputEvent e;
        e.kind = InputEvent::kResize;
        PushInput(e);
        return;
      }
      case KEY_MOUSE: {
        MEVENT m;
        if (getmouse(&m) != OK) return;
        InputEvent e;
        e.kind = InputEvent::kClick;
        e.col = m.x, e.row = m.y;
        e.clicks = (m.bstate & BUTTON1_DOUBLE_CLICKED) ? 2 : 1;
        if (m.bstate & (BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED)) PushInput(e);
        return;
      }
    }
    // KEY_F(3) gives VK_F1 + 2.
    if (c >= (wint_t)KEY_F(1) && c <= (wint_t)KEY_F(12)) {
      PushKey((USHORT)(VK_F1 + (c - KEY_F(1))), 0, 0);
    }
  }
};

}  // namespace

std::unique_ptr<Backend> MakeTerminal() { return std::make_unique<Terminal>(); }

}  // namespace pm
