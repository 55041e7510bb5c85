// List boxes: items with a selection (single or multiple), a cursor and a
// top index; the LM_ messages, and LN_SELECT and LN_ENTER to the owner.
// Selected items are drawn highlighted with a "*" before them, the cursor
// item of a focused list in reverse video. A letter typed moves the cursor
// to the next item that starts with it.
#include "pmwin_internal.h"
#include "ascii.h"

#include <algorithm>

namespace pm {
namespace {

// The handle is a value kept for the program; the list stores and returns it but doesn't use it.
struct ListItem {
  std::string text;
  bool selected = false;
  ULONG_PTR handle = 0;
};

// Both indexes are 0 in an empty list too, where they name no item, so code that uses them as an
// index checks the count first.
struct ListBox final : ClassState {
  std::vector<ListItem> items;
  int cursor = 0, top = 0;  // indexes of the cursor item and of the first shown
};

ListBox* ListBoxOf(Window* w) { return StateOf<ListBox>(w, WC_LISTBOX); }

// Indexes answer sign-extended, so that LIT_NONE reads as -1 both as a
// SHORT and as a LONG.
MRESULT Index(int i) { return (MRESULT)(LONG_PTR)(SHORT)i; }

// Extended selection is handled just like multiple selection.
bool Multiple(Window* w) { return w->style & (LS_MULTIPLESEL | LS_EXTENDEDSEL); }
int Count(Window* w) { return (int)ListBoxOf(w)->items.size(); }

// Changes the marks only: the cursor stays and the owner isn't told, which is left to the callers.
// An index out of range is ignored, and a single-selection list loses its old selection first.
void Select(Window* w, int i, bool on) {
  ListBox& lb = *ListBoxOf(w);
  if (i < 0 || i >= Count(w)) return;
  if (on && !Multiple(w))
    for (auto& it : lb.items) it.selected = false;
  lb.items[i].selected = on;
}

// The target is clamped here, so callers may pass cursor - 1 or a whole page too far. In a
// single-selection list LN_SELECT is sent even if the cursor was already there.
void MoveCursor(Window* w, int to) {
  ListBox& lb = *ListBoxOf(w);
  if (Count(w) == 0) return;
  lb.cursor = std::clamp(to, 0, Count(w) - 1);
  // A single-selection list selects as the cursor moves.
  if (!Multiple(w)) {
    Select(w, lb.cursor, true);
    Notify(w, LN_SELECT);
  }
  ListEnsureVisible(w);
}

// Begins behind start and wraps round, so start itself is tried last: with 5 items and start 3 the
// order is 4, 0, 1, 2, 3. An empty list answers LIT_NONE, a null text LIT_ERROR.
int SearchString(Window* w, USHORT flags, SHORT start, PCSZ text) {
  ListBox& lb = *ListBoxOf(w);
  if (!text) return LIT_ERROR;
  const std::string_view want(text);
  const int n = Count(w);
  const int from = start == LIT_FIRST ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    const std::string& t = lb.items[(from + k) % n].text;
    bool hit;
    auto eq = [&](std::string_view a, std::string_view b) {
      return (flags & LSS_CASESENSITIVE) ? a == b : platform::EqualsIgnoreCase(a, b);
    };
    // LSS_SUBSTRING wins if both flags are set; with neither, the whole text must match.
    if (flags & LSS_SUBSTRING) {
      hit = false;
      for (size_t p = 0; !hit && p + want.size() <= t.size(); ++p) hit = eq(std::string_view(t).substr(p, want.size()), want);
    } else if (flags & LSS_PREFIX) {
      hit = t.size() >= want.size() && eq(std::string_view(t).substr(0, want.size()), want);
    } else {
      hit = eq(t, want);
    }
    if (hit) return (from + k) % n;
  }
  return LIT_NONE;
}

bool ListKey(Window* w, const CharMsg& k) {
  ListBox& lb = *ListBoxOf(w);
  if (k.flags & (KC_ALT | KC_KEYUP)) return false;
  if (!k.vk && !(k.flags & KC_CTRL) && k.ch > U' ' && k.ch < 0x7f) {
    const char letter[2] = {(char)k.ch, 0};
    // As the search begins behind the cursor, typing the same letter again goes through the
    // matching items in turn.
    const int at = SearchString(w, LSS_PREFIX, (SHORT)lb.cursor, letter);
    // A letter no item starts with is still the dialog's mnemonic, so the
    // dialog's keys keep working from a list.
    if (at < 0) return false;
    MoveCursor(w, at);
    return true;
  }
  // One row less than is visible, so a row of the old page stays in view: 8 rows move by 7.
  const int page = std::max(1, ListVisibleRows(w) - 1);
  switch (k.vk) {
    case VK_UP: MoveCursor(w, lb.cursor - 1); return true;
    case VK_DOWN: MoveCursor(w, lb.cursor + 1); return true;
    case VK_PAGEUP: MoveCursor(w, lb.cursor - page); return true;
    case VK_PAGEDOWN: MoveCursor(w, lb.cursor + page); return true;
    case VK_HOME: MoveCursor(w, 0); return true;
    case VK_END: MoveCursor(w, Count(w) - 1); return true;
    case VK_SPACE:
      if (Count(w) == 0) return true;
      // Space toggles the cursor item in a multiple-selection list; in a single one it selects it
      // and can't clear it.
      Select(w, lb.cursor, Multiple(w) ? !lb.items[lb.cursor].selected : true);
      Notify(w, LN_SELECT);
      return true;
    case VK_ENTER:
    case VK_NEWLINE:
      if (Count(w) > 0) Notify(w, LN_ENTER);
      return true;
  }
  return false;
}

// The item at a dialog-unit point of the list, or -1.
int ItemAt(Window* w, MPARAM mp1) {
  ListBox& lb = *ListBoxOf(w);
  const CellRect r = CellsOf(w);
  const CellRect in = ListInner(w, r);
  // The message counts rows from the bottom. In a bordered list of 6 rows, y = 36 is row 4 from
  // below and row 1 from the top, which is the first inside the border and so the item at top.
  const int rowFromTop = r.rows - 1 - SHORT2FROMMP(mp1) / 8;
  const int i = lb.top + rowFromTop - (in.row - r.row);
  return rowFromTop >= in.row - r.row && i >= 0 && i < Count(w) ? i : -1;
}

// Returns the index the item got, or LIT_ERROR for a negative position that is none of the LIT_
// values handled here. A position past the end appends.
int Insert(Window* w, SHORT at, PCSZ text) {
  ListBox& lb = *ListBoxOf(w);
  ListItem item{text ? text : ""};
  int i;
  if (at == LIT_SORTASCENDING || at == LIT_SORTDESCENDING) {
    const bool asc = at == LIT_SORTASCENDING;
    // Finds the first item that belongs behind the new one, so equal texts keep the order they
    // came in. This relies on the list being sorted that way already: "b" put into a, B, c goes to
    // index 2.
    auto pos = std::find_if(lb.items.begin(), lb.items.end(), [&](const ListItem& it) {
      const int c = platform::CompareIgnoreCase(it.text, item.text);
      return asc ? c > 0 : c < 0;
    });
    i = (int)(pos - lb.items.begin());
  } else if (at == LIT_END || at >= Count(w)) {
    i = Count(w);
  } else if (at >= 0) {
    i = at;
  } else {
    return LIT_ERROR;
  }
  lb.items.insert(lb.items.begin() + i, std::move(item));
  // Keeps the cursor on the same item when one goes in at or before it. The count check leaves the
  // cursor at 0 when the first item arrives.
  if (i <= lb.cursor && Count(w) > 1) ++lb.cursor;
  return i;
}

}  // namespace

std::unique_ptr<ClassState> NewListBox(Window*) { return std::make_unique<ListBox>(); }

// The border is left out when the list is too small for it; painting, clicks and scrolling all
// take their rows from here and so agree.
CellRect ListInner(Window* w, const CellRect& r) {
  if (r.rows >= 3 && r.cols >= 4) return {r.col + 1, r.row + 1, r.cols - 2, r.rows - 2};
  return r;
}

int ListVisibleRows(Window* w) { return std::max(1, ListInner(w, CellsOf(w)).rows); }

// The last clamp keeps blank rows from showing below while items are hidden above: with 10 items
// and 4 rows, top is at most 6. Call it after a change of the cursor or the number of items.
void ListEnsureVisible(Window* w) {
  ListBox& lb = *ListBoxOf(w);
  const int rows = ListVisibleRows(w);
  if (lb.cursor < lb.top) lb.top = lb.cursor;
  if (lb.cursor >= lb.top + rows) lb.top = lb.cursor - rows + 1;
  lb.top = std::clamp(lb.top, 0, std::max(0, Count(w) - rows));
}

void PaintListBox(Window* w, Canvas& c, const CellRect& r) {
  ListBox& lb = *ListBoxOf(w);
  const Theme& t = TheTheme();
  const bool enabled = IsEnabled(w), focused = Focus() == w->hwnd;
  const uint8_t fg = enabled ? t.fieldFg : t.disabledFg;
  const CellRect in = ListInner(w, r);
  c.Fill(r, U' ', fg, t.fieldBg);
  if (in.rows != r.rows) c.Box(r, false, focused ? (uint8_t)kBlue : fg, t.fieldBg);
  for (int i = 0; i < in.rows; ++i) {
    const int idx = lb.top + i;
    if (idx >= Count(w)) break;
    const ListItem& it = lb.items[idx];
    const uint8_t ifg = it.selected ? t.selectedFg : fg, ibg = it.selected ? t.selectedBg : t.fieldBg;
    const uint8_t attr = focused && idx == lb.cursor ? kUnderline | kReverse : 0;
    c.Fill({in.col, in.row + i, in.cols, 1}, U' ', ifg, ibg, attr);
    c.Put(in.col, in.row + i, it.selected ? U'*' : U' ', ifg, ibg, attr);
    c.Text(in.col + 1, in.row + i, it.text, in.cols - 1, ifg, ibg, attr);
  }
  // The arrows lie on the right border, so they are drawn after the box and only if there is one.
  if (in.rows != r.rows) {
    if (lb.top > 0) c.Put(r.col + r.cols - 1, in.row, U'↑', fg, t.fieldBg);
    if (lb.top + in.rows < Count(w)) c.Put(r.col + r.cols - 1, in.row + in.rows - 1, U'↓', fg, t.fieldBg);
  }
}

// LM_SETTOPINDEX can scroll the cursor item out of view; the screen's cursor then stays on the
// nearest row shown.
void ListBoxCursor(Window* w, const CellRect& r, int* col, int* row) {
  ListBox& lb = *ListBoxOf(w);
  const CellRect in = ListInner(w, r);
  *col = in.col + 1;
  *row = in.row + std::clamp(lb.cursor - lb.top, 0, in.rows - 1);
}

MRESULT EXPENTRY ListBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  ListBox& lb = *ListBoxOf(w);
  // Signed, because the LIT_ values are negative. It is read for each message but means an index
  // only for some LM_ ones.
  const SHORT index = (SHORT)SHORT1FROMMP(mp1);
  switch (msg) {
    case WM_CHAR:
      if (ListKey(w, ReadChar(mp1, mp2))) return (MRESULT)TRUE;
      break;
    case WM_SETFOCUS:
      Notify(w, mp2 ? LN_SETFOCUS : LN_KILLFOCUS);
      return nullptr;
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      SetFocusTo(w);
      const int i = ItemAt(w, mp1);
      if (i < 0) return (MRESULT)TRUE;
      // Set directly, as MoveCursor would select and notify by itself.
      lb.cursor = i;
      ListEnsureVisible(w);
      if (msg == WM_BUTTON1DBLCLK) {
        Notify(w, LN_ENTER);
      } else {
        // In a multiple-selection list a click toggles the item, as on the
        // platform; otherwise it selects it.
        Select(w, i, Multiple(w) ? !lb.items[i].selected : true);
        Notify(w, LN_SELECT);
      }
      return (MRESULT)TRUE;
    }
    case LM_QUERYITEMCOUNT:
      return MRFROMSHORT(Count(w));
    case LM_INSERTITEM:
      return Index(Insert(w, index, (PCSZ)mp2));
    case LM_DELETEITEM:
      if (index < 0 || index >= Count(w)) return MRFROMSHORT(Count(w));
      lb.items.erase(lb.items.begin() + index);
      // The cursor follows its item when an earlier one goes: from 4 to 3 if item 2 is deleted. If
      // its own item goes, it takes the next one, or the new last one at the end.
      if (lb.cursor > index || lb.cursor >= Count(w)) lb.cursor = std::max(0, lb.cursor - 1);
      ListEnsureVisible(w);
      return MRFROMSHORT(Count(w));
    case LM_DELETEALL:
      lb.items.clear();
      lb.cursor = lb.top = 0;
      return (MRESULT)TRUE;
    case LM_SELECTITEM:
      // Clears the whole selection without LN_SELECT, unlike the path below, which notifies for
      // deselecting too.
      if (index == LIT_NONE) {
        for (auto& it : lb.items) it.selected = false;
        return (MRESULT)TRUE;
      }
      if (index < 0 || index >= Count(w)) return (MRESULT)FALSE;
      Select(w, index, mp2 != nullptr);
      if (mp2) {
        // A multiple-selection list keeps its cursor where it was.
        if (!Multiple(w)) lb.cursor = index;
        ListEnsureVisible(w);
      }
      Notify(w, LN_SELECT);
      return (MRESULT)TRUE;
    case LM_QUERYSELECTION: {
      if (index == LIT_CURSOR) return Index(Count(w) ? lb.cursor : LIT_NONE);
      // Made for walking the selection: with items 1 and 4 selected, LIT_FIRST answers 1, asking
      // with 1 answers 4, and asking with 4 answers LIT_NONE.
      for (int i = index == LIT_FIRST ? 0 : index + 1; i >= 0 && i < Count(w); ++i)
        if (lb.items[i].selected) return Index(i);
      return Index(LIT_NONE);
    }
    case LM_QUERYITEMTEXT: {
      const SHORT max = (SHORT)SHORT2FROMMP(mp1);
      char* out = (char*)mp2;
      if (index < 0 || index >= Count(w) || !out || max <= 0) return MRFROMSHORT(0);
      return MRFROMSHORT(CopyOut(lb.items[index].text, out, (size_t)max));
    }
    case LM_QUERYITEMTEXTLENGTH:
      // LIT_ERROR tells a bad index from an empty text, whose length is 0.
      if (index < 0 || index >= Count(w)) return Index(LIT_ERROR);
      return MRFROMSHORT(lb.items[index].text.size());
    case LM_SETITEMTEXT:
      if (index < 0 || index >= Count(w)) return (MRESULT)FALSE;
      lb.items[index].text = mp2 ? (PCSZ)mp2 : "";
      return (MRESULT)TRUE;
    case LM_SETITEMHANDLE:
      if (index < 0 || index >= Count(w)) return (MRESULT)FALSE;
      lb.items[index].handle = (ULONG_PTR)mp2;
      return (MRESULT)TRUE;
    case LM_QUERYITEMHANDLE:
      if (index < 0 || index >= Count(w)) return nullptr;
      return (MRESULT)lb.items[index].handle;
    case LM_SEARCHSTRING:
      return Index(SearchString(w, SHORT1FROMMP(mp1), (SHORT)SHORT2FROMMP(mp1), (PCSZ)mp2));
    case LM_SETTOPINDEX:
      // The limit is at least 1, so index 0 is accepted for an empty list too.
      if (index < 0 || index >= std::max(1, Count(w))) return (MRESULT)FALSE;
      // The last page stays full: with 10 items and 4 rows, asking for 8 gives 6, and the answer
      // is still TRUE.
      lb.top = std::clamp<int>(index, 0, std::max(0, Count(w) - ListVisibleRows(w)));
      return (MRESULT)TRUE;
    case LM_QUERYTOPINDEX:
      return Index(Count(w) ? lb.top : LIT_NONE);
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace pm
