// Input that does not come from a person: the OS2_INPUT script and the
// lines a test feeds. Lines are taken only when the program is idle, one at
// a time; "wait TEXT" holds them until TEXT is on the screen.
#include "pmwin_internal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace pm {
namespace {

// State shared by the feeders and the loop, with m guarding the queue. ParseScript turns text into
// events, PushInput appends them and wakes the input thread, and TakeInput takes them from the
// front one at a time. The deadline belongs to the wait line at the front: it is empty until that
// line is first found unmet, and is cleared when an event is removed.
struct Input {
  std::mutex m;
  std::deque<InputEvent> events;
  bool scripted = false;  // OS2_INPUT was read
  std::optional<std::chrono::steady_clock::time_point> deadline;
};
// Made at first use and never deleted, so it can still be reached while the process exits.
Input& In() {
  static Input* in = new Input;
  return *in;
}

// Tells a mistyped key name from plain text: a capital, then letters, digits or hyphens only.
// "Hello" therefore counts as a key name and must be quoted to be typed, while "hello" and "Hello
// there" are typed as they stand.
bool LooksLikeKeyName(std::string_view s) {
  if (s.size() < 2 || s[0] < 'A' || s[0] > 'Z') return false;
  for (char c : s)
    if (!(isalnum((unsigned char)c) || c == '-')) return false;
  return true;
}

// Makes one event per decoded character, not per byte. A space also gets VK_SPACE, as it does in
// KeyFromName.
void TypeText(std::string_view text, int line, std::vector<InputEvent>* out) {
  for (char32_t ch : Decode(text)) {
    InputEvent e;
    e.key.ch = ch;
    if (ch == U' ') e.key.vk = VK_SPACE;
    e.line = line;
    out->push_back(e);
  }
}

}  // namespace

int ParseScript(std::string_view script, std::vector<InputEvent>* out, std::string* error) {
  std::vector<InputEvent> events;
  int lineNo = 0;
  while (!script.empty()) {
    size_t nl = script.find('\n');
    std::string_view line = script.substr(0, nl);
    script.remove_prefix(nl == std::string_view::npos ? script.size() : nl + 1);
    // Counted before blank and comment lines are skipped, so the number matches the line in the
    // script.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    InputEvent e;
    e.line = lineNo;
    if (line.substr(0, 5) == "wait ") {
      e.kind = InputEvent::kWait;
      e.text = line.substr(5);
      if (e.text.empty()) {
        if (error) *error = "wait without a text";
        return lineNo;
      }
      events.push_back(e);
      continue;
    }
    if (line.substr(0, 6) == "click " || line.substr(0, 9) == "dblclick ") {
      const bool dbl = line[0] == 'd';
      std::istringstream args(std::string(line.substr(dbl ? 9 : 6)));
      std::string rest;
      if (!(args >> e.col >> e.row) || (args >> rest) || e.col < 0 || e.row < 0) {
        if (error) *error = "a click needs a column and a row";
        return lineNo;
      }
      e.kind = InputEvent::kClick;
      e.clicks = dbl ? 2 : 1;
      events.push_back(e);
      continue;
    }
    // Quotes force typing: a quoted Enter gives five characters, and quoted text may begin with #
    // or "wait ".
    if (line.size() >= 2 && (line[0] == '\'' || line[0] == '"') && line.back() == line[0]) {
      TypeText(line.substr(1, line.size() - 2), lineNo, &events);
      continue;
    }
    if (KeyFromName(line, &e.key)) {
      events.push_back(e);
      continue;
    }
    // A modifier prefix marks a key even where LooksLikeKeyName would say no because of a space or
    // sign: "C-foo bar" is an error, not text.
    const bool prefixed = line.size() > 2 && line[1] == '-' && (line[0] == 'C' || line[0] == 'M' || line[0] == 'S');
    if (prefixed || LooksLikeKeyName(line)) {
      if (error) *error = "unknown key \"" + std::string(line) + "\"";
      return lineNo;
    }
    TypeText(line, lineNo, &events);
  }
  if (out) *out = std::move(events);
  return 0;
}

// The events go in under one lock, so lines from another feeder cannot land between them. The lock
// is released before the wake.
void PushInput(std::vector<InputEvent> events) {
  {
    std::lock_guard<std::mutex> l(In().m);
    for (auto& e : events) In().events.push_back(std::move(e));
  }
  WakeInputThread();
}

void PushInput(const InputEvent& e) { PushInput(std::vector<InputEvent>{e}); }

bool InputLeft() {
  std::lock_guard<std::mutex> l(In().m);
  return !In().events.empty();
}

void ClearInput() {
  std::lock_guard<std::mutex> l(In().m);
  In().events.clear();
  // A wait line queued later then gets its full time.
  In().deadline.reset();
}

int InputTimeoutSeconds() {
  const char* v = getenv("OS2_INPUT_TIMEOUT");
  // An unset, zero, negative or non-numeric value ends up as 10 seconds.
  const int n = v ? atoi(v) : 0;
  return n > 0 ? n : 10;
}

void LoadInputScript() {
  const char* path = getenv("OS2_INPUT");
  if (!path || !*path) return;
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    fprintf(stderr, "pmwin: cannot read the input script %s (OS2_INPUT)\n", path);
    exit(2);
  }
  std::stringstream ss;
  ss << f.rdbuf();
  std::vector<InputEvent> events;
  std::string error;
  if (int bad = ParseScript(ss.str(), &events, &error)) {
    fprintf(stderr, "pmwin: %s, line %d: %s\n", path, bad, error.c_str());
    exit(2);
  }
  {
    std::lock_guard<std::mutex> l(In().m);
    // Stays set after the last line is taken, so Os2PmHasInput keeps answering TRUE for a scripted
    // run.
    In().scripted = true;
  }
  PushInput(std::move(events));
}

[[noreturn]] void AbortWithScreen(const std::string& message) {
  std::string screen = Compose().Text();
  LogScreen();
  StopBackend();
  fprintf(stderr, "pmwin: %s\nThe screen:\n%s", message.c_str(), screen.c_str());
  fflush(stderr);
  exit(3);
}

bool TakeInput(QMSG* q, int* waitMs) {
  Input& in = In();
  for (;;) {
    InputEvent e;
    {
      std::lock_guard<std::mutex> l(in.m);
      if (in.events.empty()) return false;
      // Only copied, not removed: a wait line has to stay at the front until its text shows, and
      // the lock is let go before the screen is composed.
      e = in.events.front();
    }
    if (e.kind == InputEvent::kWait) {
      if (Compose().Text().find(e.text) != std::string::npos) {
        std::lock_guard<std::mutex> l(in.m);
        in.events.pop_front();
        in.deadline.reset();
        continue;
      }
      const auto now = std::chrono::steady_clock::now();
      // The clock starts when the wait is first found unmet and runs on across calls. Each later
      // call reports only the time left, plus 1 ms because the conversion cuts fractions off.
      if (!in.deadline) in.deadline = now + std::chrono::seconds(InputTimeoutSeconds());
      if (now >= *in.deadline)
        AbortWithScreen("input line " + std::to_string(e.line) + ": \"" + e.text +
                        "\" did not appear within " + std::to_string(InputTimeoutSeconds()) +
                        " s (wait)");
      *waitMs = (int)std::chrono::duration_cast<std::chrono::milliseconds>(*in.deadline - now).count() + 1;
      return false;
    }
    LogScreen();  // the frame the key is taken on
    {
      std::lock_guard<std::mutex> l(in.m);
      // The lock was let go after the copy was made, so ClearInput may have emptied the queue
      // meanwhile.
      if (in.events.empty()) return false;
      in.events.pop_front();
      in.deadline.reset();
    }
    if (e.kind == InputEvent::kResize) continue;
    if (e.kind == InputEvent::kKey) {
      if (e.key.vk == VK_F4 && (e.key.kc & KC_CTRL)) {
        ShowNotice(InsertNextMedium('A'), 2000);
        continue;
      }
      Window* target = Find(Focus());
      if (!target || target == Desktop()) target = ActiveWindow();
      if (!target) continue;
      if (e.key.vk == VK_F1 && !e.key.kc) {
        // The platform's Help key: WM_HELP to the focus window, which passes
        // it on to its dialog.
        *q = QMSG{target->hwnd, WM_HELP, MPFROMSHORT(target->id),
                  MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE), MilliSeconds(), {0, 0}, 0};
        return true;
      }
      *q = QMSG{};
      KeyToMessage(e.key, q);
      q->hwnd = target->hwnd;
      return true;
    }
    // A click: on the open menu, or on the window under it.
    Compose();
    int col = e.col, row = e.row;
    ScreenToComposed(&col, &row);
    if (PopupClick(col, row)) continue;
    Window* target = WindowAt(col, row);
    if (!target) continue;
    const CellRect r = CellsOf(target);
    // Cells become window units, 4 across and 8 up, aimed at the middle of the cell, with y
    // counted from the bottom. In a window 3 rows high the top left cell gives x = 2 and y = (3 -
    // 1 - 0) * 8 + 4 = 20.
    const int ux = (col - r.col) * 4 + 2, uy = (r.rows - 1 - (row - r.row)) * 8 + 4;
    *q = QMSG{target->hwnd, e.clicks > 1 ? (ULONG)WM_BUTTON1DBLCLK : (ULONG)WM_BUTTON1DOWN,
              MPFROM2SHORT(ux, uy), MPFROM2SHORT(0, 0), MilliSeconds(), {e.col, e.row}, 0};
    return true;
  }
}

}  // namespace pm

using namespace pm;

extern "C" BOOL APIENTRY Os2PmHasInput(void) {
  Os2SafePoint();
  if (Backend* b = TheBackend(); b && b->IsTerminal()) return TRUE;
  std::lock_guard<std::mutex> l(In().m);
  return In().scripted || !In().events.empty();
}

extern "C" ULONG APIENTRY Os2PmFeedKeys(PCSZ pszScript) {
  Os2SafePoint();
  if (!pszScript) return 0;
  std::vector<InputEvent> events;
  // A nonzero answer is the number of the first bad line, and nothing has been queued then.
  if (int bad = ParseScript(pszScript, &events, nullptr)) return (ULONG)bad;
  PushInput(std::move(events));
  return 0;
}
