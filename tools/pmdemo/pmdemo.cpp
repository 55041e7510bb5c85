// pmdemo: the window manager's controls in one secondary window. Colours
// move between the two lists (Add, Remove, Enter or a double click), Ask
// shows a message box, Dialog a modal dialog that asks in turn, Step moves
// the progress bar drawn with WinFillRect, the name field greets when it is
// left, the system menu has the about box. Run it in a terminal, or with
// OS2_INPUT=script.
#include <os2.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "CenterWindow.h"
#include "MessageLoop.h"
#include "pmdemo.h"

namespace {

// Runs a demonstration window whose messages go through DemoWndProc: it fills the first list at
// start, draws the bar and hands button and menu commands to Command, which calls the small
// helpers before it. The lists' contents live in the controls themselves; kept here are the window
// handle, the progress value and the bar's rectangle, which WM_INITDLG must set before DrawBar
// uses it. main loads the window, edits its system menu, shows it and runs the loop, then tears
// everything down in reverse order.
HWND hwndMain;
// Stays a multiple of 10 from 0 to 100, so the filled part computed in DrawBar never passes the
// bar's inner edge.
ULONG percent = 0;
// In pixels relative to the main window. It is read once, in WM_INITDLG, which is enough because
// the frame has a dialog border and cannot be resized.
RECTL bar;

constexpr const char* kColours[] = {"Red", "Green", "Blue", "Cyan", "Magenta", "Yellow",
                                    "Brown", "Pale gray", "Dark blue", "Dark red"};

void Enable(HWND dlg, ULONG id, bool on) { WinEnableWindow(WinWindowFromID(dlg, id), on); }

LONG Count(HWND dlg, ULONG id) {
  return (SHORT)SHORT1FROMMR(WinSendDlgItemMsg(dlg, id, LM_QUERYITEMCOUNT, nullptr, nullptr));
}

// Has to follow every move between the lists. At startup no call is needed: the template already
// has Remove disabled, matching the empty second list.
void UpdateButtons(HWND dlg) {
  Enable(dlg, IDB_ADD, Count(dlg, IDL_COLOURS) > 0);
  Enable(dlg, IDB_REMOVE, Count(dlg, IDL_CHOSEN) > 0);
}

// The text is copied out before the delete, since afterwards the index belongs to the next item or
// to none. The copy holds at most 63 characters and a terminator.
void MoveItem(HWND dlg, ULONG from, ULONG to, SHORT index) {
  char text[64];
  WinSendDlgItemMsg(dlg, from, LM_QUERYITEMTEXT, MPFROM2SHORT(index, sizeof text), text);
  WinSendDlgItemMsg(dlg, from, LM_DELETEITEM, MPFROMSHORT(index), nullptr);
  WinSendDlgItemMsg(dlg, to, LM_INSERTITEM, MPFROMSHORT(LIT_END), text);
}

void AddSelected(HWND dlg) {
  SHORT i;
  // Asks for the first selected item again on each pass, because a delete shifts the later
  // indexes. With Red (0) and Blue (2) selected, the first pass moves 0, Blue slides to 1, the
  // second pass moves 1 and the third gets LIT_NONE. The SHORT cast lets 0xffff compare equal to
  // LIT_NONE, which is -1.
  while ((i = (SHORT)SHORT1FROMMR(WinSendDlgItemMsg(dlg, IDL_COLOURS, LM_QUERYSELECTION,
                                                    MPFROMSHORT(LIT_FIRST), nullptr))) != LIT_NONE)
    MoveItem(dlg, IDL_COLOURS, IDL_CHOSEN, i);
  UpdateButtons(dlg);
}

// Takes its own presentation space with WinGetPS, so Command can call it directly after a step as
// well as from WM_PAINT.
void DrawBar(HWND dlg) {
  HPS hps = WinGetPS(dlg);
  WinDrawBorder(hps, &bar, 1, 1, CLR_BLACK, CLR_WHITE, 0);
  // The inner width leaves two pixels free on each side for the border. A bar 204 wide has 200
  // inside, so 30 percent fills 60 of them.
  const LONG end = bar.xLeft + 2 + (bar.xRight - bar.xLeft - 4) * (LONG)percent / 100;
  RECTL filled = {bar.xLeft + 2, bar.yBottom + 2, end, bar.yTop - 2};
  // Starts exactly where the filled part ends; WinFillRect leaves out the right and top edges, so
  // the two neither overlap nor leave a gap.
  RECTL empty = {end, bar.yBottom + 2, bar.xRight - 2, bar.yTop - 2};
  WinFillRect(hps, &empty, CLR_WHITE);
  WinFillRect(hps, &filled, CLR_BLUE);
  WinReleasePS(hps);
  char text[16];
  snprintf(text, sizeof text, "%lu%%", (unsigned long)percent);
  WinSetDlgItemText(dlg, IDE_PERCENT, text);
}

MRESULT EXPENTRY SettingsProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Check is answered here and returns, because WinDefDlgProc dismisses the dialog on any
  // WM_COMMAND. OK and Cancel rely on that: their id becomes the result of WinDlgBox.
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == IDB_SETTING_CHECK) {
    char text[64];
    WinQueryDlgItemText(hwnd, IDE_SETTING, sizeof text, text);
    char line[128];
    snprintf(line, sizeof line, "The setting is \"%s\".", text);
    WinMessageBox(HWND_DESKTOP, hwnd, line, "Check", 0, MB_OK | MB_INFORMATION | MB_MOVEABLE);
    return nullptr;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void Command(HWND dlg, USHORT id) {
  switch (id) {
    case IDB_ADD:
      AddSelected(dlg);
      break;
    case IDB_REMOVE: {
      SHORT i = (SHORT)SHORT1FROMMR(
          WinSendDlgItemMsg(dlg, IDL_CHOSEN, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr));
      // Nothing is selected when Remove is pressed without a choice, and the list then stays as it
      // is.
      if (i != LIT_NONE) MoveItem(dlg, IDL_CHOSEN, IDL_COLOURS, i);
      UpdateButtons(dlg);
      break;
    }
    case IDB_ASK: {
      const ULONG r = WinMessageBox(HWND_DESKTOP, dlg, "Do you like this window manager?",
                                    "Question", 0, MB_YESNOCANCEL | MB_QUERY | MB_MOVEABLE);
      // Any result other than Yes or No counts as cancelled, including Escape and a failed message
      // box.
      WinSetDlgItemText(dlg, IDT_GREETING,
                        r == MBID_YES ? "You said Yes." : r == MBID_NO ? "You said No." : "You cancelled.");
      break;
    }
    case IDB_DIALOG: {
      const ULONG r = WinDlgBox(HWND_DESKTOP, dlg, SettingsProc, NULLHANDLE, IDD_SETTINGS, nullptr);
      WinSetDlgItemText(dlg, IDT_GREETING, r == DID_OK ? "Settings: OK." : "Settings: cancelled.");
      break;
    }
    case IDB_STEP:
      // Goes 0, 10, up to 100, and the next step starts over at 0.
      percent = percent >= 100 ? 0 : percent + 10;
      DrawBar(dlg);
      break;
    case IDB_HELP:
      WinMessageBox(HWND_DESKTOP, dlg,
                    "Tab moves between controls, Space and Enter press buttons, Alt+letter "
                    "is a mnemonic, Alt+Space opens the system menu, Escape quits.",
                    "Help", 0, MB_OK | MB_INFORMATION | MB_MOVEABLE);
      break;
    case DID_CANCEL:
      // Reached from the Quit button and from Escape, which a dialog turns into DID_CANCEL. The
      // window is not destroyed here; main does that once the loop has ended.
      WinPostMsg(dlg, WM_QUIT, nullptr, nullptr);
      break;
    case IDM_ABOUT:
      zvLoadAboutBox(1, dlg, "About pmdemo", 0, IDR_ABOUT, 1);
      break;
    case IDM_WORK: {
      // Two seconds of work with no message loop: the window shows all the
      // same, as the platform paints dialogs when they are shown.
      HWND working = WinLoadDlg(HWND_DESKTOP, dlg, WinDefDlgProc, NULLHANDLE, IDD_WORKING, nullptr);
      CenterWindow(working, HWND_DESKTOP);
      WinShowWindow(working, TRUE);
      DosSleep(2000);
      // WinLoadDlg returns at once instead of waiting for an answer, so the dialog stays up until
      // it is destroyed here.
      WinDestroyWindow(working);
      break;
    }
  }
}

MRESULT EXPENTRY DemoWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    // Arrives while main is still inside WinLoadSecondaryWindow, so hwndMain is not set yet and
    // the code must use hwnd.
    case WM_INITDLG: {
      for (const char* c : kColours)
        WinSendDlgItemMsg(hwnd, IDL_COLOURS, LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM)c);
      // With 20 characters at most, the name fits name[32] and the greeting, at most 28
      // characters, fits line[64].
      WinSendDlgItemMsg(hwnd, IDE_NAME, EM_SETTEXTLIMIT, MPFROMSHORT(20), nullptr);
      SWP swp;
      // IDR_BAR has no WS_VISIBLE in the template: it only reserves the place, already converted
      // from dialog units to pixels, and DrawBar paints there.
      WinQueryWindowPos(WinWindowFromID(hwnd, IDR_BAR), &swp);
      bar = RECTL{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
      if (HPOINTER icon = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, IDP_DEMO))
        WinDefSecondaryWindowProc(hwnd, WM_SETICON, (MPARAM)icon, nullptr);
      break;
    }
    case WM_PAINT:
      DrawBar(hwnd);
      break;
    case WM_COMMAND:
      Command(hwnd, SHORT1FROMMP(mp1));
      return nullptr;
    case WM_CONTROL: {
      const USHORT id = SHORT1FROMMP(mp1), code = SHORT2FROMMP(mp1);
      if (id == IDE_NAME && code == EN_KILLFOCUS) {
        char name[32], line[64];
        WinQueryDlgItemText(hwnd, IDE_NAME, sizeof name, name);
        // An empty name selects the format without %s; printf functions ignore the surplus
        // argument.
        snprintf(line, sizeof line, *name ? "Hello, %s!" : "Hello!", name);
        WinSetDlgItemText(hwnd, IDT_GREETING, line);
        return nullptr;
      }
      if ((id == IDL_COLOURS || id == IDL_CHOSEN) && code == LN_ENTER) {
        // LIT_CURSOR takes the item under the cursor, so Enter or a double click moves one item
        // even when several are selected in the first list.
        const SHORT i = (SHORT)SHORT1FROMMR(
            WinSendDlgItemMsg(hwnd, id, LM_QUERYSELECTION, MPFROMSHORT(LIT_CURSOR), nullptr));
        if (i != LIT_NONE) MoveItem(hwnd, id, id == IDL_COLOURS ? IDL_CHOSEN : IDL_COLOURS, i);
        UpdateButtons(hwnd);
        return nullptr;
      }
      break;
    }
  }
  return WinDefSecondaryWindowProc(hwnd, msg, mp1, mp2);
}

void EditSystemMenu(HWND frame) {
  HWND sys = WinWindowFromID(frame, FID_SYSMENU);
  for (USHORT id : {SC_RESTORE, SC_HIDE, SC_SIZE, SC_MAXIMIZE})
    WinSendMsg(sys, MM_DELETEITEM, MPFROM2SHORT(id, TRUE), nullptr);
  MENUITEM mi;
  // The items hang in a submenu of the SC_SYSMENU entry. Without that entry mi is not filled in,
  // so its submenu handle must not be used.
  if (!WinSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &mi)) return;
  MENUITEM sep = {MIT_END, MIS_SEPARATOR, 0, 0xffff, NULLHANDLE, 0};
  WinSendMsg(mi.hwndSubMenu, MM_INSERTITEM, &sep, nullptr);
  // MIS_TEXT without MIS_SYSCOMMAND makes the choice arrive as WM_COMMAND, so it reaches Command
  // just as a button does.
  MENUITEM about = {MIT_END, MIS_TEXT, 0, IDM_ABOUT, NULLHANDLE, 0};
  WinSendMsg(mi.hwndSubMenu, MM_INSERTITEM, &about, (MPARAM) "Product ~Information");
  MENUITEM work = {MIT_END, MIS_TEXT, 0, IDM_WORK, NULLHANDLE, 0};
  WinSendMsg(mi.hwndSubMenu, MM_INSERTITEM, &work, (MPARAM) "~Work a while");
}

}  // namespace

int main() {
  HAB hab = WinInitialize(0);
  HMQ hmq = hab ? WinCreateMsgQueue(hab, 0) : NULLHANDLE;
  if (hmq)
    hwndMain = WinLoadSecondaryWindow(HWND_DESKTOP, HWND_DESKTOP, DemoWndProc, NULLHANDLE,
                                      IDD_DEMO, nullptr);
  // Covers all three failures: hwndMain is a zero-initialised global and stays null if there was
  // no queue to load the window with. Only what was created is released.
  if (!hwndMain) {
    if (hmq) WinDestroyMsgQueue(hmq);
    if (hab) WinTerminate(hab);
    return 1;
  }
  CenterWindow(hwndMain, HWND_DESKTOP);
  EditSystemMenu(hwndMain);
  WinShowWindow(hwndMain, TRUE);
  const BOOL left = RunMessageLoop(hab);
  WinDestroySecondaryWindow(hwndMain);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  // Checked after the teardown, so a failed loop still releases the window, queue and anchor
  // before the exit code of 1.
  if (!left) {
    std::fputs("pmdemo: the window system failed to hand on the window's messages (WinGetMsg)\n",
               stderr);
    return 1;
  }
  return 0;
}
