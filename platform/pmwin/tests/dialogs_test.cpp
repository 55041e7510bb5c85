// Dialogs and their controls driven by keys and clicks: the layout in
// cells, the focus rules and tab order, mnemonics, Enter and Escape, entry
// fields, list boxes, nested modal loops and the system menu.
#include <cstring>

#include "CenterWindow.h"
#include "pmwin_fixture.h"

namespace {

using PmDialogs = PmTest;

void Fill(HWND dlg, ULONG id, std::initializer_list<const char*> items) {
  for (const char* t : items) WinSendDlgItemMsg(dlg, id, LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM)t);
}

std::string Line(const std::string& screen, int row) {
  size_t at = 0;
  for (int i = 0; i < row && at != std::string::npos; ++i) at = screen.find('\n', at) + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

// The text of the screen row the cursor is on, from the cursor on.
std::string AtCursor() {
  POINTL p;
  if (!Os2PmQueryCursor(&p)) return "(no cursor)";
  const std::u32string row = [&] {
    std::string l = Line(ScreenText(), p.y);
    std::u32string out;
    for (size_t i = 0; i < l.size();) {  // enough UTF-8 for the frame characters
      unsigned char b = l[i];
      int n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
      out += (char32_t)b;
      i += n;
    }
    return out;
  }();
  std::string out;
  for (size_t i = p.x; i < row.size() && out.size() < 12; ++i) out += row[i] < 0x80 ? (char)row[i] : '?';
  return out;
}

TEST_F(PmDialogs, TheMainWindowIs76By20CellsAndCentres) {
  HWND h = LoadMain();
  CenterWindow(h, HWND_DESKTOP);
  RECTL cells;
  ASSERT_TRUE(Os2PmQueryWindowCells(h, &cells));
  EXPECT_EQ(cells.xRight - cells.xLeft, 76);
  EXPECT_EQ(cells.yBottom - cells.yTop, 20);
  EXPECT_EQ(cells.xLeft, 2);
  EXPECT_EQ(cells.yTop, 2);
  const std::string s = ScreenText();
  EXPECT_NE(Line(s, 2).find("Kelvanor"), std::string::npos) << s;
  EXPECT_NE(Line(s, 3).find("Available features:"), std::string::npos) << s;
  EXPECT_NE(Line(s, 3).find("Features to be installed:"), std::string::npos) << s;
  EXPECT_NE(Line(s, 20).find("[>Install<]"), std::string::npos) << "the default button is marked\n" << s;
  EXPECT_NE(Line(s, 20).find("[ Cancel ]"), std::string::npos) << s;
  EXPECT_NE(s.find("┌Information"), std::string::npos) << s;
  // Labels longer than their boxes take the free cells beside them, and a
  // blank still parts them from their neighbours.
  EXPECT_NE(Line(s, 13).find("Target Directory "), std::string::npos) << s;
  EXPECT_NE(Line(s, 15).find("Disk space required "), std::string::npos) << s;
  WinSetDlgItemText(h, 1026, "74244744KB");
  EXPECT_NE(Line(ScreenText(), 15).find(" 74244744KB "), std::string::npos) << ScreenText();
}

// "Disk space available" is two cells wider than its box, which its group
// box's border and the value field beside it hem in: the label is the
// template's own text and stays whole; the value, shown right-aligned in the
// read-only field, starts after it (past a blank) and runs on to the right
// when it needs the room.
TEST_F(PmDialogs, ALabelBesideAValueFieldShowsWhole) {
  HWND h = LoadMain();
  CenterWindow(h, HWND_DESKTOP);
  for (const char* value : {"1200KB", "74244744KB", "123456789012KB"}) {
    SCOPED_TRACE(value);
    WinSetDlgItemText(h, 1026, value);
    WinSetDlgItemText(h, 1027, "34KB");
    const std::string row = Line(ScreenText(), 15);
    EXPECT_NE(row.find(std::string("│Disk space available ") + (strlen(value) < 8 ? " " : "")), std::string::npos) << row;
    EXPECT_NE(row.find(std::string(" ") + value + " "), std::string::npos) << row;
    EXPECT_NE(row.find(" Disk space required "), std::string::npos) << row;
    EXPECT_NE(row.find(" 34KB │"), std::string::npos) << row;
  }
}

std::string Repeat(const char* s, int n) {
  std::string out;
  while (n-- > 0) out += s;
  return out;
}

// A template whose OK button reaches down into the frame's bottom border, as
// the failure dialog of the registration DLL does: the border stays whole and
// the button shows on the row above it.
TEST_F(PmDialogs, AControlOverTheFrameBorderLeavesTheBorderWhole) {
  const DLGITEM items[] = {
      {WC_FRAME, nullptr, 7000, 57, 26, 211, 84, FS_DLGBORDER, FCF_DLGBORDER, nullptr, 0, 2},
      {WC_BUTTON, "OK", DID_OK, 84, 3, 40, 13, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, nullptr, 0, 0},
      {WC_STATIC, "further assistance.", 0xffff, 20, 23, 172, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER,
       0, nullptr, 0, 0},
  };
  const DLGTEMPLATE t{3, items};
  HWND h = WinCreateDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, &t, nullptr);
  ASSERT_NE(h, NULLHANDLE);
  CenterWindow(h, HWND_DESKTOP);
  WinShowWindow(h, TRUE);
  RECTL cells;
  ASSERT_TRUE(Os2PmQueryWindowCells(h, &cells));
  const int width = cells.xRight - cells.xLeft;
  const std::string s = ScreenText();
  EXPECT_NE(Line(s, cells.yBottom - 1).find("╚" + Repeat("═", width - 2) + "╝"), std::string::npos) << s;
  // It has the focus, and with it the default emphasis.
  EXPECT_NE(Line(s, cells.yBottom - 2).find("[>OK<]"), std::string::npos) << s;
  EXPECT_EQ(AtCursor().substr(0, 2), "OK");
}

// A dialog that answers WM_HELP itself, and records it.
MRESULT EXPENTRY AnswersHelp(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_HELP) return RecordingProc(hwnd, msg, mp1, mp2);
  Log().push_back({hwnd, msg, mp1, mp2});
  return nullptr;
}

// F1 is WM_HELP from the focus window on to its dialog. Left to the default
// procedure, it presses the dialog's Help button; a dialog that answers it
// itself has it alone. A BS_HELP button answers a press with WM_HELP.
TEST_F(PmDialogs, F1IsHelp) {
  struct Case {
    const char* what;
    PFNWP proc;
    int helpMessages, helpPresses;
  };
  for (const Case& c : {Case{"the default procedure", RecordingProc, 1, 1},
                        Case{"a dialog that answers WM_HELP", AnswersHelp, 1, 0}}) {
    SCOPED_TRACE(c.what);
    Log().clear();
    HWND h = LoadMain(c.proc);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, kTarget));  // from an entry field, too
    Keys("F1\n");
    EXPECT_EQ(Count(WM_HELP), c.helpMessages);
    EXPECT_EQ(Commands(kHelp), c.helpPresses);
    for (const Seen& s : Log())
      if (s.msg == WM_HELP) {
        EXPECT_EQ(s.hwnd, h) << "the dialog gets it";
        EXPECT_EQ(SHORT1FROMMP(s.mp2), CMDSRC_ACCELERATOR);
      }
    WinDestroyWindow(h);
  }
  const DLGITEM items[] = {
      {WC_FRAME, "Helpful", 1, 0, 0, 120, 40, FS_DLGBORDER, FCF_TITLEBAR | FCF_DLGBORDER, nullptr, 0, 1},
      {WC_BUTTON, "~Help", 7, 8, 16, 49, 11, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP, 0, nullptr, 0, 0},
  };
  const DLGTEMPLATE t{2, items};
  Log().clear();
  HWND h = WinCreateDlg(HWND_DESKTOP, HWND_DESKTOP, AnswersHelp, &t, nullptr);
  ASSERT_NE(h, NULLHANDLE);
  WinShowWindow(h, TRUE);
  Keys("Space\n");
  EXPECT_EQ(Commands(7), 0);
  ASSERT_EQ(Count(WM_HELP), 1);
  for (const Seen& s : Log())
    if (s.msg == WM_HELP) {
      EXPECT_EQ(SHORT1FROMMP(s.mp1), 7);
      EXPECT_EQ(SHORT1FROMMP(s.mp2), CMDSRC_PUSHBUTTON);
    }
}

// A button too narrow for "[ text ]" still shows as a button, and the
// default emphasis as ">text<" on the one with the focus.
TEST_F(PmDialogs, ANarrowButtonKeepsItsBrackets) {
  const DLGITEM items[] = {
      {WC_FRAME, "Narrow", 1, 0, 0, 120, 40, FS_DLGBORDER, FCF_TITLEBAR | FCF_DLGBORDER, nullptr, 0, 2},
      {WC_BUTTON, "~Dialog...", 3, 8, 16, 49, 11, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, nullptr, 0, 0},
      {WC_BUTTON, "~Settings", 4, 60, 16, 45, 11, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 0,
       nullptr, 0, 0},
  };
  const DLGTEMPLATE t{3, items};
  HWND h = WinCreateDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, &t, nullptr);
  ASSERT_NE(h, NULLHANDLE);
  WinShowWindow(h, TRUE);
  const std::string s = ScreenText();
  EXPECT_NE(s.find(">Dialog...<"), std::string::npos) << s;
  EXPECT_NE(s.find("[Settings]"), std::string::npos) << s;
  EXPECT_EQ(AtCursor().substr(0, 6), "Dialog");
}

TEST_F(PmDialogs, FocusStartsOnTheFirstEnabledTabStopAndTabsInTemplateOrder) {
  LoadMain();
  EXPECT_EQ(FocusId(), kAvailable);
  // Remove, << All and Install are disabled and skipped.
  const USHORT forward[] = {kAdd, kAll, kChosen, kTarget, kCancel, kHelp, kAvailable};
  for (USHORT id : forward) {
    Keys("Tab");
    EXPECT_EQ(FocusId(), id);
  }
  Keys("BTab");
  EXPECT_EQ(FocusId(), kHelp);
  Keys("S-Tab");
  EXPECT_EQ(FocusId(), kCancel);

  HWND d = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingProc, NULLHANDLE, kDisabledFirst, nullptr);
  WinShowWindow(d, TRUE);
  EXPECT_EQ(FocusId(), 32) << "a disabled first button is passed over";
}

TEST_F(PmDialogs, DisablingTheFocusedControlMovesTheFocusOn) {
  HWND h = LoadMain();
  Keys("Tab\nTab");
  ASSERT_EQ(FocusId(), kAll);
  WinEnableWindow(WinWindowFromID(h, kAll), FALSE);
  EXPECT_EQ(FocusId(), kChosen);
  WinShowWindow(WinWindowFromID(h, kChosen), FALSE);
  EXPECT_EQ(FocusId(), kTarget) << "hiding does the same";
}

TEST_F(PmDialogs, TheCursorSitsOnTheFocusedControl) {
  HWND h = LoadMain();
  Fill(h, kAvailable, {"Sample pictures", "Tools"});
  EXPECT_EQ(AtCursor().substr(0, 6), "Sample");
  Keys("Down");
  EXPECT_EQ(AtCursor().substr(0, 5), "Tools");
  Keys("Tab");
  EXPECT_EQ(AtCursor().substr(0, 5), "Add >");
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, kTarget));
  Keys("'C:\\X'");
  EXPECT_EQ(AtCursor().substr(0, 1), " ") << "after the text typed";
  Keys("Left");
  EXPECT_EQ(AtCursor().substr(0, 1), "X") << "right after its last character";
  Keys("Home");
  EXPECT_EQ(AtCursor().substr(0, 4), "C:\\X");
}

TEST_F(PmDialogs, MnemonicsFocusAndPressTheirButton) {
  HWND h = LoadMain();
  struct Case {
    const char* keys;
    USHORT pressed;  // 0: none
    USHORT focus;
  } cases[] = {
      {"M-a", kAdd, kAdd},           // Alt+letter
      {"a", kAdd, kAdd},             // the letter alone outside an entry field
      {"M-A", kAdd, kAdd},           // either case
      {"x", 0, kAdd},                // no mnemonic
      {"M-r", 0, kAdd},              // < ~Remove is disabled
      {">", kAll, kAll},             // a sign is a mnemonic too: All ~>>
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Log().clear();
    Keys(c.keys);
    EXPECT_EQ(Count(WM_COMMAND), c.pressed ? 1 : 0);
    if (c.pressed) {
      EXPECT_EQ(Commands(c.pressed), 1);
    }
    EXPECT_EQ(FocusId(), c.focus);
  }
  // In an entry field a letter is typed; Alt+letter still presses.
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, kTarget));
  Log().clear();
  Keys("a\nM-a");
  char text[8];
  WinQueryDlgItemText(h, kTarget, sizeof text, text);
  EXPECT_STREQ(text, "a");
  EXPECT_EQ(Commands(kAdd), 1);
  // A group box's mnemonic leads to the next tab stop after it.
  Keys("M-i");
  EXPECT_EQ(FocusId(), kAvailable);
}

TEST_F(PmDialogs, EnterEscapeAndSpace) {
  HWND h = LoadMain();
  WinEnableWindow(WinWindowFromID(h, kInstall), TRUE);
  struct Case {
    USHORT focus;
    const char* key;
    USHORT command;
  } cases[] = {
      {kTarget, "Enter", kInstall},   // elsewhere: the default button
      {kHelp, "Enter", kHelp},        // a push button: itself
      {kHelp, "Space", kHelp},
      {kTarget, "Escape", DID_CANCEL},
      {kAvailable, "Escape", DID_CANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, c.focus));
    Log().clear();
    Keys(c.key);
    ASSERT_EQ(Count(WM_COMMAND), 1);
    EXPECT_EQ(Commands(c.command), 1);
  }
  WinEnableWindow(WinWindowFromID(h, kInstall), FALSE);
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(h, kTarget));
  Log().clear();
  Keys("Enter");
  EXPECT_EQ(Count(WM_COMMAND), 0) << "a disabled default button is not pressed";
}

TEST_F(PmDialogs, EntryFieldsLimitReadOnlyAndKillFocus) {
  HWND h = LoadMain();
  HWND target = WinWindowFromID(h, kTarget);
  WinSendMsg(target, EM_SETTEXTLIMIT, MPFROMSHORT(6), nullptr);
  WinSetFocus(HWND_DESKTOP, target);
  Keys("'C:\\KELVANOR'");
  char text[32];
  WinQueryWindowText(target, sizeof text, text);
  EXPECT_STREQ(text, "C:\\KEL") << "the text limit holds";
  Keys("BSpace\nLeft\nLeft\nDC\nHome\n'X'");
  WinQueryWindowText(target, sizeof text, text);
  EXPECT_STREQ(text, "XC:\\E");
  EXPECT_GE(Controls(kTarget, EN_CHANGE), 1);
  EXPECT_EQ(Controls(kTarget, EN_KILLFOCUS), 0);
  Keys("Tab");
  EXPECT_EQ(Controls(kTarget, EN_KILLFOCUS), 1) << "leaving the field tells its owner";

  HWND title = WinWindowFromID(h, kTitle);
  WinSetWindowText(title, "Kelvanor GIF Image Support");
  WinSetFocus(HWND_DESKTOP, title);
  Keys("'xyz'\nBSpace");
  WinQueryWindowText(title, sizeof text, text);
  EXPECT_STREQ(text, "Kelvanor GIF Image Support") << "read-only";
  EXPECT_NE(ScreenText().find("Kelvanor GIF Image Support"), std::string::npos);
}

TEST_F(PmDialogs, ListBoxMessages) {
  HWND h = LoadMain();
  HWND list = WinWindowFromID(h, kAvailable);
  auto send = [&](ULONG msg, MPARAM mp1, MPARAM mp2) { return (SHORT)SHORT1FROMMR(WinSendMsg(list, msg, mp1, mp2)); };
  EXPECT_EQ(send(LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM) "W"), 0);
  EXPECT_EQ(send(LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM) "Z"), 1);
  EXPECT_EQ(send(LM_INSERTITEM, MPFROMSHORT(1), (MPARAM) "X"), 1);
  EXPECT_EQ(send(LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), (MPARAM) "Y"), 2);
  EXPECT_EQ(send(LM_QUERYITEMCOUNT, nullptr, nullptr), 4);
  char text[8];
  const char* expect[] = {"W", "X", "Y", "Z"};
  for (SHORT i = 0; i < 4; ++i) {
    EXPECT_EQ(send(LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof text), text), 1);
    EXPECT_STREQ(text, expect[i]);
  }
  EXPECT_EQ(send(LM_QUERYITEMTEXT, MPFROM2SHORT(9, sizeof text), text), 0);
  // Multiple selection: X and Z, found in ascending order.
  EXPECT_EQ(send(LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr), LIT_NONE);
  send(LM_SELECTITEM, MPFROMSHORT(1), (MPARAM)TRUE);
  send(LM_SELECTITEM, MPFROMSHORT(3), (MPARAM)TRUE);
  EXPECT_EQ(send(LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr), 1);
  EXPECT_EQ(send(LM_QUERYSELECTION, MPFROMSHORT(1), nullptr), 3);
  EXPECT_EQ(send(LM_QUERYSELECTION, MPFROMSHORT(3), nullptr), LIT_NONE);
  EXPECT_EQ((LONG)LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(3), nullptr)), LIT_NONE)
      << "LIT_NONE reads as -1 as a LONG too";
  EXPECT_EQ(send(LM_SEARCHSTRING, MPFROM2SHORT(0, LIT_FIRST), (MPARAM) "y"), 2);
  EXPECT_EQ(send(LM_DELETEITEM, MPFROMSHORT(3), nullptr), 3);
  EXPECT_EQ(send(LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr), 1);
  EXPECT_TRUE(WinSendMsg(list, LM_DELETEALL, nullptr, nullptr));
  EXPECT_EQ(send(LM_QUERYITEMCOUNT, nullptr, nullptr), 0);
  EXPECT_EQ(send(LM_QUERYSELECTION, MPFROMSHORT(LIT_CURSOR), nullptr), LIT_NONE);

  // A single-selection list keeps one item selected.
  HWND single = WinWindowFromID(h, kSingle);
  Fill(h, kSingle, {"a", "b"});
  WinSendMsg(single, LM_SELECTITEM, MPFROMSHORT(0), (MPARAM)TRUE);
  WinSendMsg(single, LM_SELECTITEM, MPFROMSHORT(1), (MPARAM)TRUE);
  EXPECT_EQ((SHORT)SHORT1FROMMR(WinSendMsg(single, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr)), 1);
}

TEST_F(PmDialogs, ListBoxKeysAndClicks) {
  HWND h = LoadMain();
  HWND list = WinWindowFromID(h, kAvailable);
  std::vector<std::string> items;
  for (int i = 0; i < 20; ++i) items.push_back("Item " + std::to_string(i));
  for (auto& t : items) WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM)t.c_str());
  auto cursor = [&] { return (SHORT)SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_CURSOR), nullptr)); };
  auto first = [&] { return (SHORT)SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr)); };
  struct Case {
    const char* key;
    SHORT cursor;
  } moves[] = {{"Down", 1}, {"Down", 2}, {"Up", 1}, {"End", 19}, {"Home", 0}, {"NPage", 5}, {"PgUp", 0}};
  for (const Case& c : moves) {
    Keys(c.key);
    EXPECT_EQ(cursor(), c.cursor) << c.key;
  }
  EXPECT_EQ(first(), LIT_NONE) << "moving does not select in a multiple-selection list";
  Keys("Down\nSpace");
  EXPECT_EQ(first(), 1);
  EXPECT_NE(ScreenText().find("*Item 1"), std::string::npos) << ScreenText();
  Keys("Space");
  EXPECT_EQ(first(), LIT_NONE) << "Space deselects";
  Keys("End");
  EXPECT_NE(ScreenText().find("Item 19"), std::string::npos) << "the cursor item is scrolled into view";
  Keys("Enter");
  EXPECT_EQ(Controls(kAvailable, LN_ENTER), 1);

  // Clicks: the row of "Item 15", then a double click on it.
  Keys("Home");
  RECTL cells;
  Os2PmQueryWindowCells(list, &cells);
  const std::string click = "click " + std::to_string(cells.xLeft + 3) + " " + std::to_string(cells.yTop + 3);
  Keys(click.c_str());
  EXPECT_EQ(cursor(), 2);
  EXPECT_EQ(first(), 2);
  Keys(("dbl" + click).c_str());
  EXPECT_EQ(Controls(kAvailable, LN_ENTER), 2);
  // A click on a button presses it and focuses it; on a disabled one, nothing.
  Os2PmQueryWindowCells(WinWindowFromID(h, kHelp), &cells);
  Log().clear();
  Keys(("click " + std::to_string(cells.xLeft + 4) + " " + std::to_string(cells.yTop)).c_str());
  EXPECT_EQ(Commands(kHelp), 1);
  EXPECT_EQ(FocusId(), kHelp);
  Os2PmQueryWindowCells(WinWindowFromID(h, kRemove), &cells);
  Keys(("click " + std::to_string(cells.xLeft + 4) + " " + std::to_string(cells.yTop)).c_str());
  EXPECT_EQ(Commands(kRemove), 0);
}

// The modal dialog asks with a message box from its Ask button; OK and
// Cancel end it through the default procedure.
ULONG gAnswer = 0;
MRESULT EXPENTRY ModalProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == kModalAsk) {
    gAnswer = WinMessageBox(HWND_DESKTOP, hwnd, "Go on?", "Question", 0, MB_YESNO | MB_QUERY);
    return nullptr;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(PmDialogs, AMessageBoxInsideAModalDialogInsideTheMainWindow) {
  HWND h = LoadMain();
  ASSERT_EQ(Os2PmFeedKeys("wait Modal\n'abc'\nM-a\nwait Go on?\nN\nM-a\nwait Go on?\nRight\nLeft\nEnter\nBTab\nEnter\n"), 0u);
  const ULONG r = WinDlgBox(HWND_DESKTOP, h, ModalProc, NULLHANDLE, kModalDialog, nullptr);
  EXPECT_EQ(r, (ULONG)DID_OK) << "Enter in the field pressed the default button";
  EXPECT_EQ(gAnswer, (ULONG)MBID_YES);
  ASSERT_EQ(Os2PmQueryMessageBoxCount(), 2u);
  OS2PMMSGBOX box;
  Os2PmQueryMessageBox(0, &box);
  EXPECT_EQ(box.ulAnswer, (ULONG)MBID_NO);
  EXPECT_EQ(FocusId(), kAvailable) << "the main window has its focus back";
  EXPECT_EQ(ScreenText().find("Modal"), std::string::npos) << "the dialog is gone";

  ASSERT_EQ(Os2PmFeedKeys("wait Modal\nEscape\n"), 0u);
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, h, ModalProc, NULLHANDLE, kModalDialog, nullptr), (ULONG)DID_CANCEL);
}

TEST_F(PmDialogs, TheSystemMenuIsEditedAndChosenFrom) {
  HWND h = LoadMain();
  HWND sys = WinWindowFromID(h, FID_SYSMENU);
  ASSERT_NE(sys, NULLHANDLE);
  for (USHORT id : {SC_RESTORE, SC_HIDE, SC_SIZE, SC_MAXIMIZE})
    WinSendMsg(sys, MM_DELETEITEM, MPFROM2SHORT(id, TRUE), nullptr);
  MENUITEM mi;
  ASSERT_TRUE(WinSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &mi));
  ASSERT_NE(mi.hwndSubMenu, NULLHANDLE);
  EXPECT_FALSE(WinSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(SC_RESTORE, TRUE), &mi)) << "deleted";
  WinSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &mi);
  MENUITEM sep = {MIT_END, MIS_SEPARATOR, 0, 0xffff, NULLHANDLE, 0};
  MENUITEM about = {MIT_END, MIS_TEXT, 0, 2000, NULLHANDLE, 0};
  WinSendMsg(mi.hwndSubMenu, MM_INSERTITEM, &sep, nullptr);
  const SHORT at = (SHORT)SHORT1FROMMR(WinSendMsg(mi.hwndSubMenu, MM_INSERTITEM, &about, (MPARAM) "Product Information"));
  EXPECT_EQ(at, (SHORT)SHORT1FROMMR(WinSendMsg(mi.hwndSubMenu, MM_QUERYITEMCOUNT, nullptr, nullptr)) - 1);
  char text[32];
  WinSendMsg(mi.hwndSubMenu, MM_QUERYITEMTEXT, MPFROM2SHORT(2000, sizeof text), text);
  EXPECT_STREQ(text, "Product Information");

  // Alt+Space opens it; the last item is chosen from below.
  Log().clear();
  Keys("M-Space\nwait Product Information\nwait Minimize\nUp\nEnter");
  EXPECT_EQ(ScreenText().find("Product Information"), std::string::npos) << "closed again";
  ASSERT_EQ(Commands(2000), 1);
  for (const Seen& s : Log()) {
    if (s.msg == WM_COMMAND) {
      EXPECT_EQ(SHORT1FROMMP(s.mp2), CMDSRC_MENU);
    }
  }
  // Close is a system command; Escape leaves the menu without a choice.
  Log().clear();
  Keys("M-Space\nwait Close\nEscape");
  EXPECT_EQ(Count(WM_SYSCOMMAND) + Count(WM_COMMAND), 0);
  Keys("M-Space\nwait Close\nc");
  EXPECT_EQ(Count(WM_SYSCOMMAND), 1);
}

TEST_F(PmDialogs, TheIconShowsInTheTitleBar) {
  HWND h = LoadMain();
  HPOINTER icon = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, kIcon);
  ASSERT_NE(icon, NULLHANDLE);
  WinSendMsg(h, WM_SETICON, (MPARAM)icon, nullptr);
  EXPECT_EQ((HPOINTER)WinSendMsg(h, WM_QUERYICON, nullptr, nullptr), icon);
  EXPECT_NE(ScreenText().find("@ Kelvanor"), std::string::npos) << ScreenText();
}

}  // namespace
