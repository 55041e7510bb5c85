// What the areas of PMWIN share among themselves: the window record, the
// queues, the screen of cells and the backend behind it, the input that
// feeds the loop. Nothing here is part of the platform's interface; that is
// common/os2/pmwin.h.
#ifndef PMWIN_INTERNAL_H
#define PMWIN_INTERNAL_H

#include <os2/doscalls.h>
#include <os2/pmwin.h>

#include "call_entry.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pm {

// ---- The base services (base.cpp) ----------------------------------------
// A module's resource: its data, or null.
const void* GetResource(HMODULE hmod, ULONG type, ULONG id);
// The next medium into the drive; answers what the drive holds now, in
// words ("Drive A: now holds KELGIF2").
std::string InsertNextMedium(char drive);

// ---- Cells (screen.cpp) --------------------------------------------------
// Colours of cells are the terminal's 16: 0-7 normal, 8-15 bright.
enum : uint8_t { kBlack = 0, kRed, kGreen, kBrown, kBlue, kMagenta, kCyan, kGray,
                 kDarkGray, kBrightRed, kBrightGreen, kYellow, kBrightBlue, kPink,
                 kBrightCyan, kWhite };
enum : uint8_t { kBold = 1, kUnderline = 2, kDim = 4, kReverse = 8 };

struct Cell {
  char32_t ch = U' ';
  uint8_t fg = kGray, bg = kBlack, attr = 0;
  bool operator==(const Cell&) const = default;
};

// A rectangle of cells, rows counted from the top of the screen.
struct CellRect {
  int col = 0, row = 0, cols = 0, rows = 0;
  bool Contains(int c, int r) const { return c >= col && c < col + cols && r >= row && r < row + rows; }
};

struct Screen {
  int cols = 80, rows = 25;
  std::vector<Cell> cells;
  bool cursorVisible = false;
  int cursorCol = 0, cursorRow = 0;
  std::string Text() const;  // the dump: UTF-8 rows, trailing blanks removed
};

// Drawing onto the composed screen, clipped to a rectangle.
struct Canvas {
  std::vector<Cell>* cells;
  int originCol, originRow, width, height;  // the whole composed area
  CellRect clip;
  void Put(int col, int row, char32_t ch, uint8_t fg, uint8_t bg, uint8_t attr = 0);
  void Fill(const CellRect& r, char32_t ch, uint8_t fg, uint8_t bg, uint8_t attr = 0);
  // Text, answering the column after it. With kStrip a "~" before a
  // letter is left out, with kShow that letter is underlined in mnemonicFg.
  enum Mnemonics { kLiteral, kStrip, kShow };
  int Text(int col, int row, std::string_view text, int maxCols, uint8_t fg, uint8_t bg,
           uint8_t attr = 0, Mnemonics mnemonic = kLiteral, uint8_t mnemonicFg = kRed);
  void Box(const CellRect& r, bool dbl, uint8_t fg, uint8_t bg);
};

// Display width of a label without its "~", and the mnemonic letter.
int LabelWidth(std::string_view text);
char MnemonicOf(std::string_view text);
// UTF-8 decoding for texts that carry it.
std::u32string Decode(std::string_view text);

// ---- Windows (windows.cpp) -----------------------------------------------
struct Queue;
struct Window;

// What a class keeps for each of its windows beyond the window record (a
// list box's items, an entry field's caret, a dialog's result): made with
// the window by its class and gone with it. Each kind is defined beside its
// class's code, which alone reaches into it (through StateOf).
struct ClassState {
  virtual ~ClassState() = default;
};

struct WindowClass {
  PCSZ id;  // the WC_ value
  PFNWP proc;
  void (*paint)(Window* w, Canvas& c, const CellRect& r);
  // Where the terminal cursor sits while the window has the focus; null
  // for a class that shows none.
  void (*cursor)(Window* w, const CellRect& r, int* col, int* row);
  // Null for a class that keeps nothing of its own; called once the window
  // has its text and style.
  std::unique_ptr<ClassState> (*newState)(Window* w);
  bool focusable;   // takes the focus by click or mnemonic
  bool frameControl;  // FID_ children drawn by their frame
};
const WindowClass* ClassOf(PCSZ pszClass);

struct Window {
  HWND hwnd = NULLHANDLE;
  const WindowClass* cls = nullptr;
  PFNWP proc = nullptr;  // the class's procedure, or a frame's dialog procedure
  Window* parent = nullptr;  // null for top-level windows (the desktop's children)
  HWND owner = NULLHANDLE;
  std::vector<Window*> children;  // in template order
  std::shared_ptr<Queue> queue;
  std::string text;
  ULONG id = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;
  ULONG style = 0, fcf = 0;
  LONG fgColor = CLR_DEFAULT, bgColor = CLR_DEFAULT;  // presentation parameters
  bool needsPaint = false;
  bool destroying = false;
  HWND focusChild = NULLHANDLE;  // of a top-level window: where the focus goes when it is active
  HPOINTER icon = NULLHANDLE;    // a frame's (WM_SETICON) or an icon static's (SM_SETHANDLE)
  std::unique_ptr<ClassState> state;  // the class's own, see WindowClass::newState

  // The surface that WinFillRect and WinDrawBorder draw on, in dialog
  // units: one colour per unit, kUndrawn where nothing was drawn.
  std::vector<int8_t> surface;
  LONG surfaceCx = 0, surfaceCy = 0;
};
// The state of the kind State that the class classId keeps for w, or null
// for a window of another class (a program may name any window where a
// menu or a dialog is wanted). A class's procedure and painting are reached
// only for its own windows, and take the state as given.
template <typename State>
State* StateOf(Window* w, PCSZ classId) {
  return w && w->cls && w->cls->id == classId ? static_cast<State*>(w->state.get()) : nullptr;
}
constexpr int8_t kUndrawn = INT8_MIN;

// The lock over the window table, surfaces and the screen; never held while
// a window procedure runs. A queue woken under it is woken when the thread
// lets it go: a wake is a call of the base services, a safe point, and a
// thread held there with the lock would stop every other.
std::recursive_mutex& Lock();
struct Guard {
  explicit Guard(std::recursive_mutex& m);
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  std::recursive_mutex& lock;
};

Window* Find(HWND hwnd);  // the desktop for HWND_DESKTOP; null for stale, zero and other special handles
Window* Desktop();         // HWND_DESKTOP's record
Window* TopLevel(Window* w);
Window* CreateWindow(const WindowClass* cls, Window* parent, HWND owner, PCSZ text, ULONG id,
                     LONG x, LONG y, LONG cx, LONG cy, ULONG style);
bool IsVisible(Window* w);  // it and its ancestors
bool IsEnabled(Window* w);
std::vector<Window*>& ZOrder();  // top-level windows, bottom first
Window* ActiveWindow();   // the topmost visible top-level window
void BringToTop(Window* w);
CellRect CellsOf(Window* w);
// The cells a one-line text may take: its own, and when it is longer, the
// free cells beside them (to the right first), where no sibling stands.
// Labels laid out for a proportional font so stay whole on a terminal.
CellRect TextRoom(Window* w, const CellRect& r);
int RoundCol(LONG units);
int RoundRow(LONG units);
void SetText(Window* w, std::string_view text);
// A text into a caller's buffer of max > 0 bytes, cut to fit and ended
// with a NUL; answers the characters it holds.
size_t CopyOut(std::string_view text, char* out, size_t max);
MRESULT Send(Window* w, ULONG msg, MPARAM mp1, MPARAM mp2);
void Notify(Window* control, USHORT code);  // WM_CONTROL to the owner
void DestroyTree(Window* w);
// A direct child by id, as WinWindowFromID finds it (for painting, where no
// call of the layer is made).
Window* ChildById(Window* parent, ULONG id);
// The glyph a terminal shows for a pointer (icon), empty when unknown.
std::string PointerGlyph(HPOINTER hptr);

// ---- Queues (queues.cpp) -------------------------------------------------
struct Timer {
  HWND hwnd = NULLHANDLE;  // NULLHANDLE: the queue's own
  ULONG id = 0, period = 0;
  ULONG due = 0;           // MilliSeconds() of the next WM_TIMER
  bool pending = false;    // its WM_TIMER waits among the posted messages
};

// A message another thread sent to a window of a queue: its sender waits
// until the queue's thread has answered it.
struct SentMessage {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1, mp2;
  HEV reply;  // posted when answered
  MRESULT result = nullptr;
  bool done = false;  // under the receiving queue's m
};

struct Queue {
  std::mutex m;
  std::deque<QMSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;  // answered before anything posted
  std::vector<Timer> timers;  // under m
  ULONG nextTimerId = TID_USERMAX + 1;
  // When the loop began to wait for other than WM_TIMER: timers do not move
  // a headless program that waits for input it will never get.
  ULONG waitSince = 0;
  bool lastWasTimer = false;
  // Posted by a post, new input or a change to show; the loop waits on it,
  // so a thread waiting for messages can be held or ended there.
  HEV wakeSem = NULLHANDLE;
  bool alive = true;
  HAB hab = NULLHANDLE;
  HMQ hmq = NULLHANDLE;
  void Wake();
  ~Queue();
};
std::shared_ptr<Queue> CurrentQueue();
bool IsInputThread();
void WakeInputThread();
// One message for the modal loops: false when WM_QUIT was taken.
[[nodiscard]] bool GetMessage(QMSG* q);
void Dispatch(QMSG* q);
ULONG MilliSeconds();

// ---- Timers (timers.cpp) -------------------------------------------------
// Under the queue's m: posts a WM_TIMER for each due timer that has none
// waiting, and answers the milliseconds until the next one is due (-1: no
// timer).
int FireTimers(Queue* q, ULONG now);
void TimerTaken(Queue* q, const QMSG& m);  // under m, a WM_TIMER removed
void StopTimers(Window* w);                // w is destroyed

// ---- Dialogs (dialogs.cpp) -----------------------------------------------
HWND CreateDialog(HWND parent, HWND owner, PFNWP proc, const DLGTEMPLATE* t, PVOID create);
ULONG RunModal(Window* dlg);
// The frames' state: every frame is made as a dialog.
std::unique_ptr<ClassState> NewDialog(Window* frame);
void EndModalLoop(Window* w);  // w is destroyed: a modal loop over it ends

// ---- Focus (focus.cpp) ---------------------------------------------------
HWND Focus();
void SetFocusTo(Window* w);  // a control or a top-level window
void UpdateFocus();          // after windows were shown, hidden, enabled or destroyed
std::vector<Window*> TabStops(Window* top);
void MoveFocus(Window* top, int step);  // Tab and Shift+Tab
Window* FirstTabStop(Window* top);
void FocusLeaving(Window* w);  // w is disabled, hidden or destroyed
// A mnemonic of the active window: focuses its control and presses a
// button. Answers whether a control had it.
bool Mnemonic(Window* top, char letter);
void PressButton(Window* button);

// ---- Keys (keys.cpp) -----------------------------------------------------
struct Key {
  USHORT vk = 0;      // VK_ value, 0 for a character
  char32_t ch = 0;    // the character, 0 for a virtual key without one
  USHORT kc = 0;      // KC_SHIFT, KC_CTRL, KC_ALT
};
// A key name in the notation of tmux send-keys; false for an unknown one.
[[nodiscard]] bool KeyFromName(std::string_view name, Key* key);
void KeyToMessage(const Key& k, QMSG* q);
// The parts of a WM_CHAR message.
struct CharMsg {
  USHORT flags, vk;
  char32_t ch;
};
CharMsg ReadChar(MPARAM mp1, MPARAM mp2);

// ---- Input (input_script.cpp) --------------------------------------------
struct InputEvent {
  enum Kind { kKey, kWait, kClick, kResize } kind = kKey;
  Key key;
  std::string text;  // kWait
  int col = 0, row = 0, clicks = 1;
  int line = 0;      // in the script, for messages
};
// Parses script lines; answers 0, or the number of the first bad line.
[[nodiscard]] int ParseScript(std::string_view script, std::vector<InputEvent>* out, std::string* error);
void PushInput(std::vector<InputEvent> events);
void PushInput(const InputEvent& e);
bool InputLeft();
void ClearInput();
void LoadInputScript();  // OS2_INPUT, at the first WinInitialize
// Takes the next input as a message when the program is idle; answers
// false when there is none to take now. *waitMs tells how long a wait line
// may still be waited for (-1: no wait pending).
bool TakeInput(QMSG* q, int* waitMs);
int InputTimeoutSeconds();
// Ends a run that waits for input nobody will give: the reason and the
// screen on standard error, exit code 3.
[[noreturn]] void AbortWithScreen(const std::string& message);

// ---- The screen (screen.cpp) ---------------------------------------------
// The terminal's size; the windows keep their places against its centre.
void SetScreenSize(int cols, int rows);
// A one-line notice on the screen's last row for ms milliseconds.
void ShowNotice(const std::string& text, ULONG ms);
// The milliseconds until a notice goes (the screen must then be shown
// again), -1 for none.
int NoticeMsLeft();
const Screen& Compose();  // composes the screen from the windows
void ShowScreen();        // composes and hands it to the backend
void LogScreen(bool force = false);  // OS2_SCREENLOG, when changed
void OpenScreenLog();
// A cell of the terminal in the composed screen's coordinates (they differ
// when a window larger than the terminal is scrolled into view).
void ScreenToComposed(int* col, int* row);
// The window under a cell of the composed screen, for the mouse: in the
// active window only, since the others wait behind a modal one.
Window* WindowAt(int col, int row);

// ---- Drawing (drawing.cpp) -----------------------------------------------
uint8_t TerminalColor(LONG clr, uint8_t fallback);
void PaintSurface(Window* w, Canvas& c, const CellRect& r);

// ---- Menus (controls/menu.cpp) -------------------------------------------
Window* OpenPopup();  // the pull-down open now, which takes the keys; or null
void MakeSystemMenu(Window* frame);  // before a program edits it
void RunSystemMenu(Window* frame);
void PaintPopup(Canvas& c);
bool PopupClick(int col, int row);
bool PopupCursor(int* col, int* row);

// ---- Message boxes (msgbox.cpp) ------------------------------------------
void ClearMessageBoxes();

// ---- The backend (backend_headless.cpp, backend_terminal.cpp) ------------
struct Backend {
  virtual ~Backend() = default;
  virtual bool IsTerminal() const = 0;
  virtual void Show(const Screen& s) = 0;
  virtual bool HasInput() const { return false; }
  // Posts the semaphore once when input arrives (or the terminal is
  // resized); asked again before each wait.
  virtual void WatchInput(HEV) {}
  virtual void ReadInput() {}  // pushes what the terminal has into the input
  virtual void Stop() {}
};
Backend* TheBackend();
void StartBackend();  // at the first WinInitialize
void StopBackend();
std::unique_ptr<Backend> MakeHeadless();
std::unique_ptr<Backend> MakeTerminal();  // null when no terminal can be used

// ---- The class procedures (controls/) -------------------------------------
MRESULT EXPENTRY FrameProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY ButtonProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY StaticProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY EntryFieldProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY ListBoxProc(HWND, ULONG, MPARAM, MPARAM);
MRESULT EXPENTRY MenuProc(HWND, ULONG, MPARAM, MPARAM);
std::unique_ptr<ClassState> NewEntryField(Window* w);
std::unique_ptr<ClassState> NewListBox(Window* w);
std::unique_ptr<ClassState> NewMenu(Window* w);
// An entry field's text set from outside: cut to its limit, the caret at
// its start, and EN_CHANGE to the owner.
void SetEntryFieldText(Window* w, std::string_view text);
void PaintFrame(Window* w, Canvas& c, const CellRect& r);
// A click on a frame: its system-menu mark opens the menu.
bool FrameClick(Window* frame, MPARAM mp1);
void PaintButton(Window* w, Canvas& c, const CellRect& r);
void PaintStatic(Window* w, Canvas& c, const CellRect& r);
void PaintEntryField(Window* w, Canvas& c, const CellRect& r);
void PaintListBox(Window* w, Canvas& c, const CellRect& r);
void PaintNothing(Window* w, Canvas& c, const CellRect& r);
void ButtonCursor(Window* w, const CellRect& r, int* col, int* row);
void EntryFieldCursor(Window* w, const CellRect& r, int* col, int* row);
void ListBoxCursor(Window* w, const CellRect& r, int* col, int* row);
// The cell rectangle inside a list box's border.
CellRect ListInner(Window* w, const CellRect& r);
void ListEnsureVisible(Window* w);
int ListVisibleRows(Window* w);

// The theme: the platform's dialog colours on a terminal.
struct Theme {
  uint8_t desktopFg = kGray, desktopBg = kBlue;
  uint8_t windowFg = kBlack, windowBg = kGray;
  uint8_t titleFg = kWhite, titleBg = kBlue, titleInactiveBg = kDarkGray;
  uint8_t focusFg = kWhite, focusBg = kBlue;
  uint8_t fieldFg = kBlack, fieldBg = kWhite;
  uint8_t disabledFg = kDarkGray;
  uint8_t selectedFg = kWhite, selectedBg = kBlue;
  uint8_t noticeFg = kBlack, noticeBg = kCyan;
};
const Theme& TheTheme();
uint8_t WindowFg(Window* w);
uint8_t WindowBg(Window* w);

}  // namespace pm

#endif
