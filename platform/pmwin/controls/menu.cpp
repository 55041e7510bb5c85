// Menus: the system menu of a frame, a menu window holding one item whose
// submenu is the pull-down. The MM_ messages edit them; Alt+Space or a click
// on the frame's mark opens the pull-down, where Up, Down and Enter (or a
// mnemonic) choose an item: WM_SYSCOMMAND for system commands, WM_COMMAND
// for the program's own.
#include "pmwin_internal.h"
#include "ascii.h"

#include <algorithm>
#include <cctype>

namespace pm {
namespace {

// Menu windows whose class state is a vector of entries, with a submenu held as the handle of
// another menu window and looked up again at each use. RunSystemMenu fills the shared gPopup and
// runs a nested message loop until its open flag drops. Keys reaching MenuProc and clicks reaching
// PopupClick end in Choose, which notes an index for RunSystemMenu to turn into a posted command.
// PaintPopup, PopupCursor and PopupClick work out the same box from gPopup, so their geometry must
// change together.
struct MenuEntry {
  USHORT style = MIS_TEXT;
  USHORT attr = 0;
  USHORT id = 0;
  HWND submenu = NULLHANDLE;
  std::string text;
};

struct Menu final : ClassState {
  std::vector<MenuEntry> entries;
};

Menu* MenuOf(Window* w) { return StateOf<Menu>(w, WC_MENU); }

// The pull-down of a system menu while it is open.
struct Popup {
  Window* menu = nullptr;  // the submenu shown
  Window* frame = nullptr;
  // Index into the entries of the menu shown; it stays -1 when no item can be selected.
  int cursor = 0;
  int col = 0, row = 0;
  bool open = false;
};
Popup gPopup;
// Index chosen in the open pull-down, or -1 for none. It outlives the popup's open flag so that
// RunSystemMenu can read it after its loop.
int gChosen = -1;

// An entry found, in the entries of the menu (or submenu) that holds it.
struct Hit {
  // Null marks a miss, so test this before calling entry(). The pointer and index hold only until
  // that vector is changed.
  std::vector<MenuEntry>* entries = nullptr;
  int index = -1;
  MenuEntry& entry() const { return (*entries)[index]; }
};

// The entry hit, of a menu window: a program may name any window as a
// submenu, and then none is found in it.
Hit FindItem(Window* m, USHORT id, bool submenus) {
  Menu* menu = MenuOf(m);
  if (!menu) return {};
  auto& entries = menu->entries;
  // The search goes depth first: an entry's submenu is searched before the entries after it, and
  // the first of several equal ids wins.
  for (int i = 0; i < (int)entries.size(); ++i) {
    if (entries[i].id == id) return {&entries, i};
    if (submenus && entries[i].submenu)
      if (Window* sub = Find(entries[i].submenu)) {
        Hit h = FindItem(sub, id, true);
        if (h.entries) return h;
      }
  }
  return {};
}


// The pull-down shown: a menu window, as RunSystemMenu opens only those.
std::vector<MenuEntry>& PopupEntries() { return MenuOf(gPopup.menu)->entries; }

bool Selectable(const MenuEntry& e) {
  return !(e.style & (MIS_SEPARATOR | MIS_STATIC)) && !(e.attr & MIA_DISABLED);
}

// Moves the cursor to the next selectable item, wrapping at both ends. In the ten-item system
// menu, Down from 5 skips the separator at 6 and lands on 7, and Up from 0 gives -1 % 10 + 10 = 9.
// The last try is the starting item itself; if nothing is selectable the cursor stays put.
void Step(int dir) {
  const auto& items = PopupEntries();
  const int n = (int)items.size();
  for (int k = 1; k <= n; ++k) {
    const int i = ((gPopup.cursor + dir * k) % n + n) % n;
    if (Selectable(items[i])) {
      gPopup.cursor = i;
      return;
    }
  }
}

// Sends no command itself: clearing the flag ends the loop in RunSystemMenu, which then posts it.
void Choose(int i) {
  gChosen = i;
  gPopup.open = false;
}

bool MenuKey(const CharMsg& k) {
  if (k.flags & KC_KEYUP) return false;
  const auto& items = PopupEntries();
  switch (k.vk) {
    case VK_UP: Step(-1); return true;
    case VK_DOWN: Step(+1); return true;
    // Starting one place outside the list makes the first step land on item 0, or for End on the
    // last one, before any skipping.
    case VK_HOME: gPopup.cursor = -1; Step(+1); return true;
    case VK_END: gPopup.cursor = (int)items.size(); Step(-1); return true;
    case VK_ENTER:
    case VK_NEWLINE:
      // The cursor may be -1, and messages handled while the menu is open can disable or remove
      // the item under it.
      if (gPopup.cursor >= 0 && gPopup.cursor < (int)items.size() && Selectable(items[gPopup.cursor]))
        Choose(gPopup.cursor);
      return true;
    case VK_ESC:
      gPopup.open = false;
      return true;
  }
  // The limit of 0x80 comes first because isgraph is defined only for unsigned char values and
  // EOF.
  if ((k.flags & KC_CHAR) && k.ch < 0x80 && std::isgraph((int)k.ch)) {
    for (int i = 0; i < (int)items.size(); ++i)
      if (Selectable(items[i]) &&
          platform::AsciiToLower(MnemonicOf(items[i].text)) == platform::AsciiToLower((char)k.ch)) {
        Choose(i);
        break;
      }
    return true;
  }
  return true;  // the open menu takes every key
}

// The four extra columns are a border and a blank on each side: a label 11 wide needs a box of 15,
// and PaintPopup gives its text 15 - 4 = 11.
int Width(const std::vector<MenuEntry>& entries) {
  int w = 8;
  for (const auto& e : entries) w = std::max(w, LabelWidth(e.text) + 4);
  return w;
}

}  // namespace

Window* OpenPopup() { return gPopup.open ? gPopup.menu : nullptr; }

std::unique_ptr<ClassState> NewMenu(Window*) { return std::make_unique<Menu>(); }

// RunSystemMenu relies on this shape: a child with the id FID_SYSMENU whose first entry names the
// pull-down. The pull-down is created without WS_VISIBLE, as PaintPopup draws it.
void MakeSystemMenu(Window* frame) {
  Window* bar = CreateWindow(ClassOf(WC_MENU), frame, frame->hwnd, nullptr, FID_SYSMENU, 0, 0, 0,
                             0, WS_VISIBLE);
  Window* pull =
      CreateWindow(ClassOf(WC_MENU), bar, bar->hwnd, nullptr, SC_SYSMENU, 0, 0, 0, 0, 0);
  MenuOf(bar)->entries = {{MIS_SUBMENU | MIS_SYSCOMMAND, 0, SC_SYSMENU, pull->hwnd, ""}};
  constexpr USHORT kCommand = MIS_TEXT | MIS_SYSCOMMAND;
  MenuOf(pull)->entries = {
      {kCommand, 0, SC_RESTORE, NULLHANDLE, "~Restore"},
      {kCommand, 0, SC_MOVE, NULLHANDLE, "~Move"},
      {kCommand, 0, SC_SIZE, NULLHANDLE, "~Size"},
      {kCommand, 0, SC_MINIMIZE, NULLHANDLE, "Mi~nimize"},
      {kCommand, 0, SC_MAXIMIZE, NULLHANDLE, "Ma~ximize"},
      {kCommand, 0, SC_HIDE, NULLHANDLE, "~Hide"},
      {MIS_SEPARATOR, 0, 0xffff, NULLHANDLE, ""},
      {kCommand, 0, SC_CLOSE, NULLHANDLE, "~Close"},
      {MIS_SEPARATOR, 0, 0xffff, NULLHANDLE, ""},
      {kCommand, 0, SC_TASKMANAGER, NULLHANDLE, "Window ~list"},
  };
}

void RunSystemMenu(Window* frame) {
  const Menu* bar = MenuOf(ChildById(frame, FID_SYSMENU));
  // The loop below dispatches messages that could ask for a menu again; a second run would
  // overwrite the shared gPopup.
  if (!bar || bar->entries.empty() || gPopup.open) return;
  Window* pull = Find(bar->entries[0].submenu);
  if (!MenuOf(pull) || MenuOf(pull)->entries.empty()) return;
  const CellRect r = CellsOf(frame);
  // The cursor starts at -1 so that Step picks the first selectable item. Step reads gPopup.menu,
  // so this assignment must come first.
  gPopup = Popup{pull, frame, -1, r.col + 1, r.row + 1, true};
  Step(+1);
  gChosen = -1;
  UpdateFocus();
  // Handles are kept because a dispatched message may destroy either window; each turn looks them
  // up again before the pointers are used.
  const HWND hf = frame->hwnd, hp = pull->hwnd;
  QMSG q;
  while (gPopup.open && Find(hf) && Find(hp)) {
    if (!GetMessage(&q)) {
      // The quit message is posted again so that the loop outside this one ends too.
      WinPostMsg(q.hwnd, WM_QUIT, q.mp1, q.mp2);
      break;
    }
    Dispatch(&q);
  }
  // After a quit or a destroyed window the flag is still set, so it is cleared here before the
  // focus is worked out again.
  gPopup.open = false;
  gPopup.menu = nullptr;
  UpdateFocus();
  const Menu* chosenFrom = MenuOf(Find(hp));
  // A negative index means the menu closed without a choice. The range is checked again because
  // the entries can change while messages are dispatched.
  if (gChosen < 0 || !chosenFrom || !Find(hf) || gChosen >= (int)chosenFrom->entries.size()) return;
  const MenuEntry& e = chosenFrom->entries[gChosen];
  const ULONG msg = (e.style & MIS_SYSCOMMAND) ? WM_SYSCOMMAND : WM_COMMAND;
  WinPostMsg(hf, msg, MPFROMSHORT(e.id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

void PaintPopup(Canvas& c) {
  if (!gPopup.open || !gPopup.menu) return;
  const Theme& t = TheTheme();
  const auto& items = PopupEntries();
  const CellRect r{gPopup.col, gPopup.row, Width(items), (int)items.size() + 2};
  c.Fill(r, U' ', t.windowFg, t.windowBg);
  c.Box(r, false, t.windowFg, t.windowBg);
  for (int i = 0; i < (int)items.size(); ++i) {
    const int row = r.row + 1 + i;
    if (items[i].style & MIS_SEPARATOR) {
      c.Put(r.col, row, U'├', t.windowFg, t.windowBg);
      for (int k = 1; k < r.cols - 1; ++k) c.Put(r.col + k, row, U'─', t.windowFg, t.windowBg);
      c.Put(r.col + r.cols - 1, row, U'┤', t.windowFg, t.windowBg);
      continue;
    }
    const bool cur = i == gPopup.cursor;
    const uint8_t fg = (items[i].attr & MIA_DISABLED) ? t.disabledFg : cur ? t.focusFg : t.windowFg;
    const uint8_t bg = cur ? t.focusBg : t.windowBg;
    c.Fill({r.col + 1, row, r.cols - 2, 1}, U' ', fg, bg);
    c.Text(r.col + 2, row, items[i].text, r.cols - 4, fg, bg, 0,
           (items[i].attr & MIA_DISABLED) ? Canvas::kStrip : Canvas::kShow, cur ? kYellow : kRed);
  }
}

bool PopupCursor(int* col, int* row) {
  // A cursor of -1 is placed on the first item's row.
  if (!gPopup.open || !gPopup.menu) return false;
  *col = gPopup.col + 2;
  *row = gPopup.row + 1 + std::max(0, gPopup.cursor);
  return true;
}

// Answers true for every click while the menu is open. A click outside closes it without a choice;
// one on the border, a separator or a disabled item leaves it open.
bool PopupClick(int col, int row) {
  if (!gPopup.open || !gPopup.menu) return false;
  const auto& items = PopupEntries();
  const CellRect r{gPopup.col, gPopup.row, Width(items), (int)items.size() + 2};
  // Undoes the row layout of PaintPopup: with the box at row 3, a click on row 4 is item 0, and
  // the top border gives -1.
  const int i = row - r.row - 1;
  if (r.Contains(col, row) && i >= 0 && i < (int)items.size() && Selectable(items[i]))
    Choose(i);
  else if (!r.Contains(col, row))
    gPopup.open = false;
  return true;
}

MRESULT EXPENTRY MenuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  auto& entries = MenuOf(w)->entries;
  const USHORT id = SHORT1FROMMP(mp1);
  // This reading of mp1 does not suit every message: MM_INSERTITEM passes a pointer there,
  // MM_QUERYITEMTEXT a buffer size in the high half, and MM_ITEMIDFROMPOSITION a position in the
  // low half.
  const bool submenus = SHORT2FROMMP(mp1) != 0;
  switch (msg) {
    case WM_CHAR:
      if (gPopup.open && gPopup.menu == w) return (MRESULT)(ULONG_PTR)MenuKey(ReadChar(mp1, mp2));
      break;
    case MM_INSERTITEM: {
      auto* mi = (const MENUITEM*)mp1;
      if (!mi) return MRFROMSHORT(MIT_ERROR);
      MenuEntry e{mi->afStyle, mi->afAttribute, mi->id, mi->hwndSubMenu,
                  (mi->afStyle & MIS_TEXT) && mp2 ? (PCSZ)mp2 : ""};
      // A negative position or one past the end appends: with three entries, -1 and 7 both give 3.
      const int at = mi->iPosition < 0 || mi->iPosition > (int)entries.size() ? (int)entries.size()
                                                                              : mi->iPosition;
      entries.insert(entries.begin() + at, std::move(e));
      return MRFROMSHORT(at);
    }
    case MM_DELETEITEM:
    case MM_REMOVEITEM: {
      Hit h = FindItem(w, id, submenus);
      if (!h.entries) return MRFROMSHORT(entries.size());
      // Read before the erase, which destroys the entry.
      const HWND sub = h.entry().submenu;
      h.entries->erase(h.entries->begin() + h.index);
      // Removing an item leaves its submenu window alive for further use; deleting destroys it.
      if (msg == MM_DELETEITEM && sub) WinDestroyWindow(sub);
      // Counts the menu that got the message, even when the item was in a submenu: deleting Close
      // through the bar answers 1.
      return MRFROMSHORT(entries.size());
    }
    case MM_QUERYITEM: {
      Hit h = FindItem(w, id, submenus);
      auto* mi = (MENUITEM*)mp2;
      if (!h.entries || !mi) return (MRESULT)FALSE;
      const MenuEntry& e = h.entry();
      *mi = MENUITEM{(SHORT)h.index, e.style, e.attr, e.id, e.submenu, 0};
      return (MRESULT)TRUE;
    }
    case MM_SETITEM: {
      auto* mi = (const MENUITEM*)mp2;
      if (!mi) return (MRESULT)FALSE;
      Hit h = FindItem(w, mi->id, submenus);
      if (!h.entries) return (MRESULT)FALSE;
      MenuEntry& e = h.entry();
      // The id, text and position stay as they were.
      e.style = mi->afStyle, e.attr = mi->afAttribute, e.submenu = mi->hwndSubMenu;
      return (MRESULT)TRUE;
    }
    case MM_QUERYITEMCOUNT:
      return MRFROMSHORT(entries.size());
    case MM_QUERYITEMTEXT: {
      Hit h = FindItem(w, id, true);
      char* out = (char*)mp2;
      const int max = SHORT2FROMMP(mp1);
      if (!h.entries || !out || max <= 0) return MRFROMSHORT(0);
      return MRFROMSHORT(CopyOut(h.entry().text, out, (size_t)max));
    }
    case MM_SETITEMTEXT: {
      Hit h = FindItem(w, id, true);
      if (!h.entries) return (MRESULT)FALSE;
      h.entry().text = mp2 ? (PCSZ)mp2 : "";
      return (MRESULT)TRUE;
    }
    case MM_ITEMPOSITIONFROMID: {
      Hit h = FindItem(w, id, submenus);
      return (MRESULT)(LONG_PTR)(h.entries ? h.index : MIT_NONE);
    }
    case MM_ITEMIDFROMPOSITION: {
      // Made signed so that 0xffff reads as -1 and is refused.
      const SHORT pos = (SHORT)id;
      if (pos < 0 || pos >= (int)entries.size()) return (MRESULT)(LONG_PTR)MIT_ERROR;
      return MRFROMSHORT(entries[pos].id);
    }
    case MM_QUERYITEMATTR: {
      Hit h = FindItem(w, id, submenus);
      if (!h.entries) return nullptr;
      return MRFROMSHORT(h.entry().attr & SHORT1FROMMP(mp2));
    }
    case MM_SETITEMATTR: {
      Hit h = FindItem(w, id, submenus);
      if (!h.entries) return (MRESULT)FALSE;
      const USHORT mask = SHORT1FROMMP(mp2), data = SHORT2FROMMP(mp2);
      USHORT& a = h.entry().attr;
      // Only bits in the mask change: attr 5 with mask 4 and data 2 becomes 1.
      a = (USHORT)((a & ~mask) | (data & mask));
      return (MRESULT)TRUE;
    }
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace pm
