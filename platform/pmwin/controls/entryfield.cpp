// Entry fields: a line of text with a caret, a text limit (32 characters
// unless set, as on the platform), read-only and aligned forms, and the
// EN_ notifications to the owner (EN_KILLFOCUS when the focus leaves).
#include "pmwin_internal.h"

#include <algorithm>

namespace pm {
namespace {

// The text itself lives in the window; this holds what goes with it. The caret stands before the
// character of its index, so it runs from 0 to the length of the text, and code that shortens the
// text must bring it back into that range.
struct EntryField final : ClassState {
  ULONG textLimit = 32;
  int caret = 0, scroll = 0;  // the caret's index, and that of the first character shown
  bool changed = false;       // since EM_QUERYCHANGED last asked
};

// The functions here use the result without a check, so they must be called for entry fields only.
EntryField* EntryFieldOf(Window* w) { return StateOf<EntryField>(w, WC_ENTRYFIELD); }

int FieldRow(const CellRect& r) { return r.row + (r.rows - 1) / 2; }

// The column of the first visible character, with the alignment of a text
// that fits.
int TextStart(Window* w, const CellRect& cells) {
  // In a room of 20 cells from column 10, a text of 6 starts at column 24 when right-aligned and
  // at 17 when centred. A longer text starts at the left, where scroll decides what is seen.
  const CellRect r = TextRoom(w, cells);
  const int len = (int)w->text.size();
  if (len > r.cols) return r.col;
  if (w->style & ES_RIGHT) return r.col + r.cols - len;
  if (w->style & ES_CENTER) return r.col + (r.cols - len) / 2;
  return r.col;
}

// The caret needs a cell of its own behind the last character, so the text counts as fitting only
// when it is shorter than the width. With 10 cells, 15 characters and the caret at 15, scroll
// becomes 6.
void KeepCaretVisible(Window* w) {
  EntryField& e = *EntryFieldOf(w);
  const int cols = std::max(1, CellsOf(w).cols);
  const int len = (int)w->text.size();
  if (len < cols) e.scroll = 0;
  if (e.caret < e.scroll) e.scroll = e.caret;
  if (e.caret >= e.scroll + cols) e.scroll = e.caret - cols + 1;
}

// Common end of each edit by key. The owner is told last, so if it asks back it finds the flag and
// the scroll up to date.
void Edited(Window* w) {
  EntryField& e = *EntryFieldOf(w);
  e.changed = true;
  KeepCaretVisible(w);
  Notify(w, EN_CHANGE);
}

// True means the key is used up, even where it changes nothing, such as Left at the start or
// Delete in a read-only field. False passes it on to the default procedure, as with Enter, Tab and
// Escape.
bool EditKey(Window* w, const CharMsg& k) {
  EntryField& e = *EntryFieldOf(w);
  if (k.flags & (KC_ALT | KC_KEYUP)) return false;
  const bool readOnly = w->style & ES_READONLY;
  const int len = (int)w->text.size();
  switch (k.vk) {
    case VK_LEFT:
      e.caret = std::max(0, e.caret - 1);
      KeepCaretVisible(w);
      return true;
    case VK_RIGHT:
      e.caret = std::min(len, e.caret + 1);
      KeepCaretVisible(w);
      return true;
    case VK_HOME:
      e.caret = 0;
      KeepCaretVisible(w);
      return true;
    case VK_END:
      e.caret = len;
      KeepCaretVisible(w);
      return true;
    case VK_BACKSPACE:
      if (readOnly || e.caret == 0) return true;
      w->text.erase(--e.caret, 1);
      Edited(w);
      return true;
    case VK_DELETE:
      if (readOnly || e.caret >= len) return true;
      w->text.erase(e.caret, 1);
      Edited(w);
      return true;
  }
  // The system's texts are 8-bit; what is typed here is printable ASCII.
  if ((k.flags & KC_CHAR) && !(k.flags & KC_CTRL) && k.ch >= 0x20 && k.ch < 0x7f &&
      k.vk != VK_ENTER && k.vk != VK_NEWLINE && k.vk != VK_TAB && k.vk != VK_ESC) {
    if (readOnly) return true;
    // A full field drops the character and tells the owner with EN_OVERFLOW; EN_CHANGE is not
    // sent.
    if (w->text.size() >= e.textLimit) {
      Notify(w, EN_OVERFLOW);
      return true;
    }
    // The character goes in at the old caret, which then moves behind it.
    w->text.insert(w->text.begin() + e.caret++, (char)k.ch);
    Edited(w);
    return true;
  }
  return false;
}

}  // namespace

void PaintEntryField(Window* w, Canvas& c, const CellRect& r) {
  EntryField& e = *EntryFieldOf(w);
  const Theme& t = TheTheme();
  const bool focused = Focus() == w->hwnd, readOnly = w->style & ES_READONLY;
  uint8_t bg = readOnly ? WindowBg(w) : t.fieldBg;
  if (focused) bg = kCyan;
  const uint8_t fg = IsEnabled(w) ? t.fieldFg : t.disabledFg;
  // A focused read-only field shows the focus colour only in its text row; the cells around it
  // keep the window's background.
  c.Fill(r, U' ', fg, readOnly ? WindowBg(w) : bg);
  const CellRect room = TextRoom(w, r);
  const int row = FieldRow(r);
  c.Fill({room.col, row, room.cols, 1}, U' ', fg, bg);
  // substr throws when its start lies past the end, so scroll is capped at the length of the text.
  std::string shown = w->text.substr(std::min<size_t>(e.scroll, w->text.size()));
  // Only the copy to be drawn is masked, one star for each character, so the caret's column still
  // fits.
  if (w->style & ES_UNREADABLE) shown.assign(shown.size(), '*');
  const int start = TextStart(w, r);
  c.Text(start, row, shown, room.col + room.cols - start, fg, bg);
}

void EntryFieldCursor(Window* w, const CellRect& r, int* col, int* row) {
  EntryField& e = *EntryFieldOf(w);
  *col = TextStart(w, r) + e.caret - e.scroll;
  *row = FieldRow(r);
}

std::unique_ptr<ClassState> NewEntryField(Window* w) {
  auto e = std::make_unique<EntryField>();
  // A field made with a text longer than the platform's limit holds it whole.
  e->textLimit = std::max<ULONG>(e->textLimit, (ULONG)w->text.size());
  return e;
}

// Too long a text is cut to the limit without EN_OVERFLOW. The caret returns to the start, and the
// field counts as changed although nothing was typed.
void SetEntryFieldText(Window* w, std::string_view text) {
  EntryField& e = *EntryFieldOf(w);
  w->text.assign(text);
  if (w->text.size() > e.textLimit) w->text.resize(e.textLimit);
  e.caret = 0;
  e.scroll = 0;
  e.changed = true;
  Notify(w, EN_CHANGE);
}

MRESULT EXPENTRY EntryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  EntryField& e = *EntryFieldOf(w);
  switch (msg) {
    case WM_CHAR:
      if (EditKey(w, ReadChar(mp1, mp2))) return (MRESULT)TRUE;
      break;
    case WM_SETFOCUS:
      // Gaining the focus puts the caret at the end; losing it scrolls back, so the beginning of a
      // long text shows.
      if (mp2) {
        e.caret = (int)w->text.size();
        KeepCaretVisible(w);
      } else {
        e.scroll = 0;
      }
      Notify(w, mp2 ? EN_SETFOCUS : EN_KILLFOCUS);
      return nullptr;
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      SetFocusTo(w);
      const CellRect r = CellsOf(w);
      // The focus is set first, as WM_SETFOCUS would otherwise move the caret to the end
      // afterwards. The point is in dialog units from the window's left edge, 4 to a column: x =
      // 22 is column 5, and with the text starting at that edge and scroll 3 the caret goes to 8.
      const int clicked = SHORT1FROMMP(mp1) / 4 + r.col - TextStart(w, r) + e.scroll;
      e.caret = std::clamp(clicked, 0, (int)w->text.size());
      KeepCaretVisible(w);
      return (MRESULT)TRUE;
    }
    case EM_SETTEXTLIMIT:
      // Holds for later input; a longer text already in the field is not cut.
      e.textLimit = SHORT1FROMMP(mp1);
      return (MRESULT)TRUE;
    case EM_QUERYCHANGED: {
      const bool was = e.changed;
      e.changed = false;
      return (MRESULT)(ULONG_PTR)was;
    }
    case EM_SETREADONLY: {
      const bool was = w->style & ES_READONLY;
      if (SHORT1FROMMP(mp1))
        w->style |= ES_READONLY;
      else
        w->style &= ~ES_READONLY;
      return (MRESULT)(ULONG_PTR)was;
    }
    case EM_QUERYREADONLY:
      return (MRESULT)(ULONG_PTR)((w->style & ES_READONLY) != 0);
    // No range is kept: the second value becomes the caret, and EM_QUERYSEL answers the caret as
    // both ends.
    case EM_SETSEL:
      e.caret = std::clamp<int>(SHORT2FROMMP(mp1), 0, (int)w->text.size());
      KeepCaretVisible(w);
      return (MRESULT)TRUE;
    case EM_QUERYSEL:
      return MRFROM2SHORT(e.caret, e.caret);
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace pm
