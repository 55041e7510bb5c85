// Push buttons: pressed by Space, Enter, a click or their mnemonic; the
// press is a WM_COMMAND posted to the owner (WM_HELP for a BS_HELP
// button), as on the platform. The button with the default emphasis is
// drawn [>Text<], the others [ Text ]: the push button that has the focus,
// or, while the focus is on no push button of the window, the dialog's
// default button, so Enter presses the button that shows it.
#include "pmwin_internal.h"

namespace pm {
namespace {

struct Label {
  const char* open;
  const char* close;
  int start, row, width;
};

bool HasDefaultEmphasis(Window* w) {
  Window* f = Find(Focus());
  if (f && f != Desktop() && f->cls->id == WC_BUTTON && TopLevel(f) == TopLevel(w)) return f == w;
  return w->style & BS_DEFAULT;
}

Label LayOut(Window* w, const CellRect& r) {
  const bool def = HasDefaultEmphasis(w);
  Label l{def ? "[>" : "[ ", def ? "<]" : " ]", 0, r.row + (r.rows - 1) / 2, 0};
  const int inner = LabelWidth(w->text);
  l.width = inner + 4;
  // A narrow button keeps its brackets, without the blanks, while they fit.
  if (l.width > r.cols) l.open = def ? ">" : "[", l.close = def ? "<" : "]", l.width = inner + 2;
  if (l.width > r.cols) l.open = l.close = "", l.width = inner;
  l.start = r.col + std::max(0, (r.cols - l.width) / 2);
  return l;
}

}  // namespace

void PressButton(Window* b) {
  if (!b || !IsVisible(b) || !IsEnabled(b)) return;
  WinPostMsg(b->owner, (b->style & BS_HELP) ? WM_HELP : WM_COMMAND, MPFROMSHORT(b->id),
             MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

void PaintButton(Window* w, Canvas& c, const CellRect& r) {
  const Theme& t = TheTheme();
  const bool enabled = IsEnabled(w), focused = Focus() == w->hwnd;
  uint8_t fg = enabled ? WindowFg(w) : t.disabledFg, bg = WindowBg(w);
  c.Fill(r, U' ', fg, bg);
  if (focused) fg = t.focusFg, bg = t.focusBg;
  const Label l = LayOut(w, r);
  int col = c.Text(l.start, l.row, l.open, r.cols, fg, bg, focused ? kBold : 0);
  col = c.Text(col, l.row, w->text, r.col + r.cols - col, fg, bg, focused ? kBold : 0,
               enabled ? Canvas::kShow : Canvas::kStrip, focused ? kYellow : kRed);
  c.Text(col, l.row, l.close, r.col + r.cols - col, fg, bg, focused ? kBold : 0);
}

void ButtonCursor(Window* w, const CellRect& r, int* col, int* row) {
  const Label l = LayOut(w, r);
  *col = l.start + (int)std::string_view(l.open).size();
  *row = l.row;
}

MRESULT EXPENTRY ButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  switch (msg) {
    case WM_CHAR: {
      const CharMsg k = ReadChar(mp1, mp2);
      if (!(k.flags & KC_KEYUP) && !(k.flags & (KC_ALT | KC_CTRL)) &&
          (k.vk == VK_SPACE || k.vk == VK_ENTER || k.vk == VK_NEWLINE)) {
        PressButton(w);
        return (MRESULT)TRUE;
      }
      break;
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
      if (!(w->style & BS_NOPOINTERFOCUS)) SetFocusTo(w);
      PressButton(w);
      return (MRESULT)TRUE;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace pm
