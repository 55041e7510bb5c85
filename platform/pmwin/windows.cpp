// The window table and the calls on windows: creation and destruction,
// visibility, enabling, position, texts, relations, pointers.
#include "pmwin_internal.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace pm {
namespace {

// Keeps the windows in one table keyed by handle and carries out the calls that create, change,
// query and destroy them. A call turns its handle into a Window with Find or Real, changes the
// fields, then sends the message that tells of it and lets the focus and the input thread catch
// up. Top-level windows are also listed in the z-order, children in their parent's list, and
// CellsOf turns their dialog units into screen cells. A message handler may destroy windows, so
// teardown looks its handle up again after each send.
struct Table {
  // Recursive because holders call functions that lock again, as WinSetWindowPos does with
  // BringToTop.
  std::recursive_mutex lock;
  // The sole owner of the windows; the z-order, the child lists and the parent links hold plain
  // pointers that must be unlinked before an entry is erased.
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  // Top-level windows only, the bottom one first and the topmost last.
  std::vector<Window*> zorder;
  // Not an entry in windows: Find returns it by its fixed handle, and DestroyTree never gets it
  // from WinDestroyWindow.
  Window desktop;
  // Handles are never used twice, so a stale one finds nothing.
  HWND next = 0x100000;
  std::map<HPOINTER, const POINTERINFO*> pointers;
  HPOINTER nextPointer = 0x40000;
};
// The table is never deleted, so it still works while other static objects are destroyed at exit.
// The desktop starts as 80 by 25 cells, which is 320 by 200 dialog units.
Table& T() {
  static Table* t = [] {
    auto* t = new Table;
    t->desktop.hwnd = HWND_DESKTOP;
    t->desktop.style = WS_VISIBLE;
    t->desktop.cx = 80 * 4;
    t->desktop.cy = 25 * 8;
    return t;
  }();
  return *t;
}

// Not constexpr: the WC_ names are integers cast to pointers.
const WindowClass kClasses[] = {
    {WC_FRAME, FrameProc, PaintFrame, nullptr, NewDialog, false, false},
    {WC_BUTTON, ButtonProc, PaintButton, ButtonCursor, nullptr, true, false},
    {WC_STATIC, StaticProc, PaintStatic, nullptr, nullptr, false, false},
    {WC_ENTRYFIELD, EntryFieldProc, PaintEntryField, EntryFieldCursor, NewEntryField, true, false},
    {WC_LISTBOX, ListBoxProc, PaintListBox, ListBoxCursor, NewListBox, true, false},
    {WC_MENU, MenuProc, PaintNothing, nullptr, NewMenu, false, true},
    {WC_TITLEBAR, StaticProc, PaintNothing, nullptr, nullptr, false, true},
};

// Rounds down for negative values too, where plain division rounds towards zero: -3 over 4 gives
// -((3 + 3) / 4) = -1, not 0. b must be positive.
int FloorDiv(LONG a, LONG b) { return (int)(a >= 0 ? a / b : -((-a + b - 1) / b)); }

}  // namespace

std::recursive_mutex& Lock() { return T().lock; }

// Takes a class id cast to a pointer or its text form; any other string keeps its address as v,
// which matches no id, so the result is null.
const WindowClass* ClassOf(PCSZ cls) {
  if (!cls) return nullptr;
  ULONG_PTR v = (ULONG_PTR)cls;
  // The platform's class names in text form, "#3" for WC_BUTTON.
  if ((v >> 16) != 0xffff && cls[0] == '#') {
    char* end = nullptr;
    unsigned long n = strtoul(cls + 1, &end, 10);
    // Refuses "#", "#0", "#3x" and numbers beyond 16 bits, which would spill into the upper half
    // of the id.
    if (!end || *end || n == 0 || n > 0xffff) return nullptr;
    // "#3" becomes 0xffff0003, the same value as the id in pointer form.
    v = 0xffff0000UL | n;
  }
  for (const WindowClass& c : kClasses)
    if ((ULONG_PTR)c.id == v) return &c;
  return nullptr;
}

// The lock covers the lookup only. The pointer is good until the window is erased, so keep the
// handle and call this again after anything that may destroy the window.
Window* Find(HWND hwnd) {
  if (hwnd == HWND_DESKTOP) return &T().desktop;
  // Handles are given out from 0x100000 up, so a smaller value cannot be in the map.
  if (hwnd < 0x100000) return nullptr;
  Guard g(Lock());
  auto it = T().windows.find(hwnd);
  return it == T().windows.end() ? nullptr : it->second.get();
}

Window* Desktop() { return &T().desktop; }

Window* TopLevel(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

// Hands out the list itself without locking, so the caller holds Lock() while using it.
std::vector<Window*>& ZOrder() { return T().zorder; }

// cls must not be null. The new window goes last in its list, which for a top-level window means
// on top; the table owns it and the caller gets a borrowed pointer.
Window* CreateWindow(const WindowClass* cls, Window* parent, HWND owner, PCSZ text, ULONG id,
                     LONG x, LONG y, LONG cx, LONG cy, ULONG style) {
  Guard g(Lock());
  auto w = std::make_unique<Window>();
  w->hwnd = T().next++;
  w->cls = cls;
  w->proc = cls->proc;
  // A null parent is what marks a top-level window everywhere else, so the desktop is never stored
  // as one.
  w->parent = parent == &T().desktop ? nullptr : parent;
  w->owner = owner;
  w->queue = CurrentQueue();
  w->text = text ? text : "";
  w->id = id;
  w->x = x, w->y = y, w->cx = cx, w->cy = cy;
  w->style = style;
  // Runs before the window enters the table, so Find does not yet know its handle here.
  if (cls->newState) w->state = cls->newState(w.get());
  Window* raw = w.get();
  T().windows[raw->hwnd] = std::move(w);
  if (raw->parent)
    raw->parent->children.push_back(raw);
  else
    T().zorder.push_back(raw);
  return raw;
}

// Destroys children before their parent, the last child first, and frees w at the end. The handle
// is copied first because w may be gone after any send.
void DestroyTree(Window* w) {
  const HWND h = w->hwnd;
  // Set before the first message, so that ActiveWindow and ChildById pass the window over and a
  // WinDestroyWindow from its own WM_DESTROY returns at once.
  w->destroying = true;
  EndModalLoop(w);
  Send(w, WM_DESTROY, nullptr, nullptr);
  if (!(w = Find(h))) return;
  while (!w->children.empty()) {
    Window* c = w->children.back();
    DestroyTree(c);
    if (!(w = Find(h))) return;
    // The child normally unlinks itself; this keeps the loop moving if it did not. c may be freed
    // by now, so its address is compared and never followed.
    if (!w->children.empty() && w->children.back() == c) w->children.pop_back();
  }
  // The focus and the timers are settled while w is still linked and in the table; StopTimers also
  // drops its waiting WM_TIMER messages.
  FocusLeaving(w);
  StopTimers(w);
  Guard g(Lock());
  if (w->parent) {
    auto& sib = w->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    // The parent remembers its focus child by handle and would otherwise keep a stale one.
    if (w->parent->focusChild == h) w->parent->focusChild = NULLHANDLE;
  } else {
    auto& z = T().zorder;
    z.erase(std::remove(z.begin(), z.end(), w), z.end());
  }
  // Frees the window, so nothing may use w after this.
  T().windows.erase(h);
}

// A window shows only if all its ancestors do. Null gives true, so callers check for it first.
bool IsVisible(Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// A disabled parent disables its children without touching their own bits; the owner does not
// count.
bool IsEnabled(Window* w) {
  for (; w; w = w->parent)
    if (w->style & WS_DISABLED) return false;
  return true;
}

// Searches from the top down, so hiding or destroying the topmost window makes the next visible
// one active.
Window* ActiveWindow() {
  Guard g(Lock());
  auto& z = T().zorder;
  for (auto it = z.rbegin(); it != z.rend(); ++it)
    if (((*it)->style & WS_VISIBLE) && !(*it)->destroying) return *it;
  return nullptr;
}

// Child windows are not in the z-order and are left alone. Moving the focus is up to the caller.
void BringToTop(Window* w) {
  Guard g(Lock());
  auto& z = T().zorder;
  auto it = std::find(z.begin(), z.end(), w);
  if (it == z.end()) return;
  z.erase(it);
  z.push_back(w);
}

// Dialog units to cells, rounded to the nearest cell: a cell is 4 units
// wide and 8 high, so a template lands as its designer laid it out.
int RoundCol(LONG units) { return FloorDiv(units + 2, 4); }
// Half a cell rounds up: 12 units give 16 / 8 = 2 rows, 11 give 15 / 8 = 1, and -5 gives -1.
int RoundRow(LONG units) { return FloorDiv(units + 4, 8); }

// Works out the parent's cells first, then places the window inside them. In kMain, 76 by 20
// cells, the "Add >" button at 128, 131 with size 49 by 11 takes columns 32 to 44 and rows 16 to
// 18 from the bottom, so it starts 2 rows below the frame's top.
CellRect CellsOf(Window* w) {
  if (!w || w == &T().desktop) return {0, 0, RoundCol(T().desktop.cx), RoundRow(T().desktop.cy)};
  const CellRect p = CellsOf(w->parent ? w->parent : &T().desktop);
  int c0 = RoundCol(w->x), r0 = RoundRow(w->y);
  int c1, r1;
  if (!w->parent) {
    // A window on the desktop keeps its size in cells wherever it is moved.
    c1 = c0 + std::max(1, RoundCol(w->cx));
    r1 = r0 + std::max(1, RoundRow(w->cy));
  } else {
    // A child's far edge is rounded by itself, not its width, so controls that touch in units
    // touch in cells: an edge at unit 10 is column 3 for both neighbours. Each keeps at least one
    // cell.
    c1 = std::max(c0 + 1, RoundCol(w->x + w->cx));
    r1 = std::max(r0 + 1, RoundRow(w->y + w->cy));
    // A frame's border (and title) takes the outer ring of its cells, where
    // the platform's border is a unit or two thick: a control whose units
    // reach into that ring keeps to the cells inside it, so the border
    // stays whole.
    if (w->parent->cls->id == WC_FRAME && !w->cls->frameControl) {
      auto inside = [](int* lo, int* hi, int size) {
        // With fewer than 3 cells there is no inside, and std::clamp needs its lower bound not to
        // exceed the upper.
        if (size < 3) return;
        *lo = std::clamp(*lo, 1, size - 2);
        *hi = std::clamp(*hi, *lo + 1, size - 1);
      };
      inside(&c0, &c1, p.cols);
      inside(&r0, &r1, p.rows);
    }
  }
  // Units count up from the bottom and rows down from the top, so the upper edge r1 gives the
  // first row.
  return {p.col + c0, p.row + p.rows - r1, c1 - c0, r1 - r0};
}

void SetText(Window* w, std::string_view text) {
  if (w->cls->id == WC_ENTRYFIELD)
    SetEntryFieldText(w, text);
  else
    w->text.assign(text);
}

// max must be at least 1, to leave room for the closing zero. "Install" with max 4 gives "Ins" and
// returns 3.
size_t CopyOut(std::string_view text, char* out, size_t max) {
  const size_t n = text.copy(out, max - 1);
  out[n] = 0;
  return n;
}

// Goes to the owner, not the parent. The owner is kept as a handle, so if it is already gone
// nothing is sent.
void Notify(Window* control, USHORT code) {
  if (Window* owner = Find(control->owner))
    Send(owner, WM_CONTROL, MPFROM2SHORT(control->id, code), MPFROMHWND(control->hwnd));
}

// Looks at direct children only; where ids repeat, as 0xffff does among captions, the first in the
// list wins.
Window* ChildById(Window* parent, ULONG id) {
  Guard g(Lock());
  for (Window* c : parent == Desktop() ? ZOrder() : parent->children)
    if (c->id == id && !c->destroying) return c;
  return nullptr;
}

// Gives an empty string for an unknown handle or a missing glyph, as a std::string cannot be made
// from null.
std::string PointerGlyph(HPOINTER hptr) {
  Guard g(Lock());
  auto it = T().pointers.find(hptr);
  if (it == T().pointers.end() || !it->second->pszGlyph) return {};
  return it->second->pszGlyph;
}

void SetScreenSize(int cols, int rows) {
  Guard g(Lock());
  // Each window moves by half the change, so one centred on the terminal
  // is centred again after a resize, and the others keep their places
  // around it; a shrink and the grow back move them by the same amount.
  const LONG dx = cols * 4 - T().desktop.cx, dy = rows * 8 - T().desktop.cy;
  T().desktop.cx = cols * 4;
  T().desktop.cy = rows * 8;
  // Children are placed relative to their parent and move with it. Going from 80 to 100 columns
  // makes dx 80, so each top-level window moves 40 units, or 10 cells.
  for (Window* w : T().zorder) {
    w->x += dx / 2;
    w->y += dy / 2;
  }
}

}  // namespace pm

using namespace pm;

namespace {
// For calls that must not act on the desktop: its handle is treated like one that finds nothing.
Window* Real(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == Desktop() ? nullptr : w;
}

void Show(Window* w, bool show) {
  const bool was = w->style & WS_VISIBLE;
  // Without a change there is no WM_SHOW and no repaint.
  if (show == was) return;
  if (show) {
    w->style |= WS_VISIBLE;
    if (!w->parent) w->needsPaint = true;
  } else {
    // Comes before the style bit is cleared, so the focus leaves while the window still counts as
    // visible.
    FocusLeaving(w);
    w->style &= ~WS_VISIBLE;
  }
  Send(w, WM_SHOW, MPFROMSHORT(show), nullptr);
  UpdateFocus();
  WakeInputThread();
  // The platform paints a dialog as it is shown, so a "Please wait" shown
  // before work that reads no messages is seen; the terminal shows it now.
  // (The screen log keeps to the frames a program waits on.)
  Backend* b = TheBackend();
  if (show && !w->parent && b && b->IsTerminal() && IsInputThread()) b->Show(Compose());
}
}  // namespace

extern "C" {

BOOL APIENTRY WinIsWindow(HAB hab, HWND hwnd) {
  OS2_ENTER_OR(FALSE);
  return Find(hwnd) != nullptr;
}

BOOL APIENTRY WinDestroyWindow(HWND hwnd) {
  OS2_ENTER_OR(FALSE);
  Window* w = Real(hwnd);
  if (!w) return FALSE;
  // Teardown is already under way further up the stack; starting it again would send WM_DESTROY
  // twice.
  if (w->destroying) return TRUE;
  DestroyTree(w);
  UpdateFocus();
  return TRUE;
}

BOOL APIENTRY WinShowWindow(HWND hwnd, BOOL fShow) {
  OS2_ENTER_OR(FALSE);
  Window* w = Real(hwnd);
  if (!w) return FALSE;
  Show(w, fShow != FALSE);
  return TRUE;
}

BOOL APIENTRY WinIsWindowVisible(HWND hwnd) {
  OS2_ENTER_OR(FALSE);
  Window* w = Find(hwnd);
  return w && IsVisible(w);
}

BOOL APIENTRY WinEnableWindow(HWND hwnd, BOOL fEnable) {
  OS2_ENTER_OR(FALSE);
  Window* w = Real(hwnd);
  if (!w) return FALSE;
  const bool was = !(w->style & WS_DISABLED);
  // Compares the window's own bit, not its parents', and sends no WM_ENABLE when nothing changes.
  if (was == (fEnable != FALSE)) return TRUE;
  if (fEnable) {
    w->style &= ~WS_DISABLED;
  } else {
    // The focus moves on to the next enabled tab stop first.
    FocusLeaving(w);
    w->style |= WS_DISABLED;
  }
  Send(w, WM_ENABLE, MPFROMSHORT(fEnable != FALSE), nullptr);
  UpdateFocus();
  return TRUE;
}

BOOL APIENTRY WinIsWindowEnabled(HWND hwnd) {
  OS2_ENTER_OR(FALSE);
  Window* w = Find(hwnd);
  return w && IsEnabled(w);
}

BOOL APIENTRY WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy,
                              ULONG fl) {
  OS2_ENTER_OR(FALSE);
  Window* w = Real(hwnd);
  if (!w) return FALSE;
  {
    // The lock taken here ends with this block, before the messages below are sent.
    Guard g(Lock());
    if (fl & SWP_MOVE) w->x = x, w->y = y;
    // Negative sizes become 0, though CellsOf still gives such a window one cell.
    if (fl & SWP_SIZE) w->cx = std::max<LONG>(cx, 0), w->cy = std::max<LONG>(cy, 0);
    if (!w->parent && (fl & (SWP_ZORDER | SWP_ACTIVATE))) {
      auto& z = ZOrder();
      // HWND_BOTTOM is tested first, so it wins over SWP_ACTIVATE when both are asked for.
      if ((fl & SWP_ZORDER) && hwndInsertBehind == HWND_BOTTOM) {
        z.erase(std::remove(z.begin(), z.end(), w), z.end());
        z.insert(z.begin(), w);
      } else if ((fl & SWP_ACTIVATE) || hwndInsertBehind == HWND_TOP) {
        BringToTop(w);
      }
    }
  }
  if (fl & SWP_SHOW) Show(w, true);
  if (fl & SWP_HIDE) Show(w, false);
  if (fl & (SWP_ZORDER | SWP_ACTIVATE)) UpdateFocus();
  // A move alone sends WM_SIZE too, with the size unchanged.
  if (fl & (SWP_MOVE | SWP_SIZE)) Send(w, WM_SIZE, nullptr, MPFROM2SHORT(w->cx, w->cy));
  WakeInputThread();
  return TRUE;
}

BOOL APIENTRY WinQueryWindowPos(HWND hwnd, PSWP pswp) {
  OS2_ENTER_OR(FALSE);
  Window* w = Find(hwnd);
  if (!w || !pswp) return FALSE;
  Guard g(Lock());
  *pswp = SWP{};
  pswp->x = w->x, pswp->y = w->y, pswp->cx = w->cx, pswp->cy = w->cy;
  pswp->hwnd = hwnd;
  if (!(w->style & WS_VISIBLE)) pswp->fl |= SWP_HIDE;
  return TRUE;
}

BOOL APIENTRY WinQueryWindowRect(HWND hwnd, PRECTL prclDest) {
  OS2_ENTER_OR(FALSE);
  Window* w = Find(hwnd);
  if (!w || !prclDest) return FALSE;
  Guard g(Lock());
  *prclDest = RECTL{0, 0, w->cx, w->cy};
  return TRUE;
}

BOOL APIENTRY WinSetWindowText(HWND hwnd, PCSZ pszText) {
  OS2_ENTER_OR(FALSE);
  Window* w = Real(hwnd);
  if (!w) return FALSE;
  SetText(w, pszText ? pszText : "");
  return TRUE;
}

LONG APIENTRY WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer) {
  OS2_ENTER_OR(0);
  Window* w = Real(hwnd);
  if (!w || !pchBuffer || cchBufferMax <= 0) return 0;
  return (LONG)CopyOut(w->text, pchBuffer, (size_t)cchBufferMax);
}

// Leaves out the closing zero, so a buffer for WinQueryWindowText needs one more.
LONG APIENTRY WinQueryWindowTextLength(HWND hwnd) {
  OS2_ENTER_OR(0);
  Window* w = Real(hwnd);
  return w ? (LONG)w->text.size() : 0;
}

HWND APIENTRY WinWindowFromID(HWND hwndParent, ULONG id) {
  OS2_ENTER_OR(NULLHANDLE);
  Window* p = Find(hwndParent);
  Window* c = p ? ChildById(p, id) : nullptr;
  return c ? c->hwnd : NULLHANDLE;
}

HWND APIENTRY WinQueryWindow(HWND hwnd, LONG cmd) {
  OS2_ENTER_OR(NULLHANDLE);
  Window* w = Real(hwnd);
  if (!w) return NULLHANDLE;
  Guard g(Lock());
  // Among children, QW_TOP followed by repeated QW_NEXT walks this list from front to back and
  // ends with NULLHANDLE.
  const auto& sib = w->parent ? w->parent->children : ZOrder();
  auto it = std::find(sib.begin(), sib.end(), w);
  switch (cmd) {
    case QW_PARENT:
      return w->parent ? w->parent->hwnd : HWND_DESKTOP;
    case QW_OWNER:
    case QW_FRAMEOWNER:
      return w->owner;
    case QW_NEXT:
      return it != sib.end() && it + 1 != sib.end() ? (*(it + 1))->hwnd : NULLHANDLE;
    case QW_PREV:
      return it != sib.begin() && it != sib.end() ? (*(it - 1))->hwnd : NULLHANDLE;
    case QW_TOP:
      return w->children.empty() ? NULLHANDLE : w->children.front()->hwnd;
    case QW_BOTTOM:
      return w->children.empty() ? NULLHANDLE : w->children.back()->hwnd;
  }
  return NULLHANDLE;
}

USHORT APIENTRY WinQueryWindowUShort(HWND hwnd, LONG index) {
  OS2_ENTER_OR(0);
  Window* w = Real(hwnd);
  return w && index == QWS_ID ? (USHORT)w->id : 0;
}

BOOL APIENTRY WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren) {
  OS2_ENTER_OR(FALSE);
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  Guard g(Lock());
  if (w == Desktop()) {
    for (Window* t : ZOrder()) t->needsPaint = true;
  } else {
    // Painting is tracked per top-level window, so a change in a control marks the whole window
    // that holds it.
    TopLevel(w)->needsPaint = true;
  }
  WakeInputThread();
  return TRUE;
}

BOOL APIENTRY WinUpdateWindow(HWND hwnd) {
  OS2_ENTER_OR(FALSE);
  Window* w = Real(hwnd);
  if (!w) return FALSE;
  Window* t = TopLevel(w);
  if (t->needsPaint && IsVisible(t)) {
    // Cleared before the send, so an invalidation made while painting is kept for the next round.
    t->needsPaint = false;
    Send(t, WM_PAINT, nullptr, nullptr);
  }
  return TRUE;
}

// Answers in dialog units, the same as window positions: 320 by 200 for an 80 by 25 screen. Other
// values give 0.
LONG APIENTRY WinQuerySysValue(HWND hwndDesktop, LONG iSysValue) {
  OS2_ENTER_OR(0);
  Guard g(Lock());
  switch (iSysValue) {
    case SV_CXSCREEN:
      return Desktop()->cx;
    case SV_CYSCREEN:
      return Desktop()->cy;
  }
  return 0;
}

HPOINTER APIENTRY WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres) {
  OS2_ENTER_OR(NULLHANDLE);
  auto* info = static_cast<const POINTERINFO*>(GetResource(hmod, RT_POINTER, idres));
  if (!info) return NULLHANDLE;
  Guard g(Lock());
  // Loading the same resource twice gives two handles, and destroying one leaves the other
  // working.
  HPOINTER h = T().nextPointer++;
  T().pointers[h] = info;
  return h;
}

BOOL APIENTRY WinDestroyPointer(HPOINTER hptr) {
  OS2_ENTER_OR(FALSE);
  Guard g(Lock());
  // Forgets the handle only; the table does not own the resource behind it. A second call gives
  // FALSE.
  return T().pointers.erase(hptr) ? TRUE : FALSE;
}

}  // extern "C"
