// Dialogs: windows made from templates (module resources or records in
// memory), WM_INITDLG before they show, the modal loop of WinProcessDlg
// (nestable: a message box inside a modal dialog inside the main window),
// and the default dialog procedure with the keyboard of a dialog.
#include "pmwin_internal.h"
#include "ascii.h"

#include <cctype>
#include <cstring>

namespace pm {
namespace {

// What the modal loop of a dialog watches.
struct Dialog final : ClassState {
  bool dismissed = false;
  ULONG result = 0;  // as WinDismissDlg gave it
};

Dialog* DialogOf(Window* w) { return StateOf<Dialog>(w, WC_FRAME); }

void ApplyPresParams(Window* w, const DLGITEM& item) {
  if (!item.pPresParams) return;
  for (ULONG i = 0; i < item.cPresParams; ++i) {
    const PRESPARAM& p = item.pPresParams[i];
    if (p.id == PP_FOREGROUNDCOLORINDEX) w->fgColor = p.lValue;
    if (p.id == PP_BACKGROUNDCOLORINDEX) w->bgColor = p.lValue;
  }
}

// Makes item i and its descendants under parent; answers the index after
// them, or -1 for a template that cannot be made.
int Build(const DLGTEMPLATE* t, ULONG i, ULONG end, Window* parent, Window* dlg) {
  const DLGITEM& item = t->pItems[i];
  const WindowClass* cls = ClassOf(item.pszClass);
  if (!cls || cls->id == WC_FRAME || item.cChildren > end - i - 1) return -1;
  Window* w = CreateWindow(cls, parent, dlg->hwnd, item.pszText, item.id, item.x, item.y, item.cx,
                           item.cy, item.flStyle);
  ApplyPresParams(w, item);
  ULONG j = i + 1;
  const ULONG last = i + 1 + item.cChildren;
  while (j < last) {
    const int next = Build(t, j, last, w, dlg);
    if (next < 0) return -1;
    j = (ULONG)next;
  }
  return (int)j;
}

bool Validate(const DLGTEMPLATE* t) {
  if (!t || t->cItems == 0 || !t->pItems) return false;
  if (ClassOf(t->pItems[0].pszClass) != ClassOf(WC_FRAME)) return false;
  for (ULONG i = 1; i < t->cItems; ++i) {
    const WindowClass* c = ClassOf(t->pItems[i].pszClass);
    if (!c || c->id == WC_FRAME) return false;
  }
  return t->pItems[0].cChildren <= t->cItems - 1;
}

// The first control of a window, breadth first, for which is() holds.
template <typename Test>
Window* FirstControl(Window* top, Test is) {
  std::deque<Window*> pending(top->children.begin(), top->children.end());
  for (; !pending.empty(); pending.pop_front()) {
    Window* c = pending.front();
    if (is(c)) return c;
    pending.insert(pending.end(), c->children.begin(), c->children.end());
  }
  return nullptr;
}

Window* DefaultButton(Window* top) {
  return FirstControl(top, [](Window* c) {
    return c->cls->id == WC_BUTTON && (c->style & BS_DEFAULT) && IsVisible(c) && IsEnabled(c);
  });
}

// The dialog's Help button, which F1 presses where the dialog answers no
// WM_HELP itself: a push button labelled Help. (One made with BS_HELP
// answers a press with WM_HELP, so it is not pressed again here.)
Window* HelpButton(Window* top) {
  return FirstControl(top, [](Window* c) {
    std::string label;
    for (char ch : c->text)
      if (ch != '~') label += platform::AsciiToLower(ch);
    return c->cls->id == WC_BUTTON && !(c->style & BS_HELP) && label == "help" && IsVisible(c) &&
           IsEnabled(c);
  });
}

// The keys a dialog takes when its control has no use for them.
bool DialogKey(Window* dlg, MPARAM mp1, MPARAM mp2) {
  const CharMsg k = ReadChar(mp1, mp2);
  if (k.flags & KC_KEYUP) return false;
  const bool alt = k.flags & KC_ALT, ctrl = k.flags & KC_CTRL;
  if (k.vk == VK_SPACE && alt) {
    if (WinWindowFromID(dlg->hwnd, FID_SYSMENU)) RunSystemMenu(dlg);
    return true;
  }
  if (k.vk == VK_TAB && !(k.flags & KC_SHIFT)) return MoveFocus(dlg, +1), true;
  if (k.vk == VK_BACKTAB || (k.vk == VK_TAB && (k.flags & KC_SHIFT))) return MoveFocus(dlg, -1), true;
  if (k.vk == VK_ESC) {
    WinPostMsg(dlg->hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    return true;
  }
  if (k.vk == VK_ENTER || k.vk == VK_NEWLINE) {
    if (Window* b = DefaultButton(dlg)) PressButton(b);
    return true;
  }
  if ((k.flags & KC_CHAR) && !ctrl && k.ch < 0x80 && std::isgraph((int)k.ch)) {
    // A mnemonic may be a sign as well as a letter ("All ~>>"); alone, it is
    // one only outside an entry field.
    Window* f = Find(Focus());
    if (!alt && f && f->cls->id == WC_ENTRYFIELD) return false;
    return Mnemonic(dlg, (char)k.ch) || alt;
  }
  return false;
}

}  // namespace

std::unique_ptr<ClassState> NewDialog(Window*) { return std::make_unique<Dialog>(); }

void EndModalLoop(Window* w) {
  if (Dialog* d = DialogOf(w)) d->dismissed = true;
}

HWND CreateDialog(HWND hwndParent, HWND hwndOwner, PFNWP proc, const DLGTEMPLATE* t,
                  PVOID create) {
  if (!Validate(t)) return NULLHANDLE;
  Window* parent = hwndParent == NULLHANDLE ? Desktop() : Find(hwndParent);
  if (!parent) return NULLHANDLE;
  if (hwndOwner != NULLHANDLE && hwndOwner != HWND_DESKTOP && !Find(hwndOwner)) hwndOwner = NULLHANDLE;
  const DLGITEM& f = t->pItems[0];
  Window* dlg = CreateWindow(ClassOf(WC_FRAME), parent, hwndOwner, f.pszText, f.id, f.x, f.y, f.cx,
                             f.cy, f.flStyle & ~WS_VISIBLE);
  dlg->fcf = f.flCreateFlags;
  dlg->proc = proc ? proc : WinDefDlgProc;
  ApplyPresParams(dlg, f);
  if (f.flCreateFlags & FCF_SYSMENU) MakeSystemMenu(dlg);
  if (f.flCreateFlags & FCF_TITLEBAR)
    CreateWindow(ClassOf(WC_TITLEBAR), dlg, dlg->hwnd, f.pszText, FID_TITLEBAR, 0, 0, 0, 0,
                 WS_VISIBLE);
  ULONG j = 1;
  const ULONG end = 1 + f.cChildren;
  while (j < end) {
    const int next = Build(t, j, end, dlg, dlg);
    if (next < 0) {
      DestroyTree(dlg);
      return NULLHANDLE;
    }
    j = (ULONG)next;
  }
  const HWND h = dlg->hwnd;
  Window* first = FirstTabStop(dlg);
  Send(dlg, WM_INITDLG, MPFROMHWND(first ? first->hwnd : NULLHANDLE), create);
  if (!(dlg = Find(h))) return NULLHANDLE;
  if (f.flStyle & WS_VISIBLE) WinShowWindow(h, TRUE);
  return h;
}

ULONG RunModal(Window* dlg) {
  const HWND h = dlg->hwnd;
  DialogOf(dlg)->dismissed = false;
  BringToTop(dlg);
  if (!(dlg->style & WS_VISIBLE))
    WinShowWindow(h, TRUE);
  else
    UpdateFocus();
  QMSG q;
  for (;;) {
    Dialog* d = DialogOf(Find(h));
    if (!d || d->dismissed) break;
    if (!GetMessage(&q)) {
      // WM_QUIT ends the dialog; the loop outside sees it again.
      WinPostMsg(q.hwnd, WM_QUIT, q.mp1, q.mp2);
      WinDismissDlg(h, 0);
      break;
    }
    Dispatch(&q);
  }
  Dialog* d = DialogOf(Find(h));
  return d ? d->result : 0;
}

}  // namespace pm

using namespace pm;

extern "C" {

HWND APIENTRY WinCreateDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc,
                           const DLGTEMPLATE* pdlgt, PVOID pCreateParams) {
  OS2_ENTER_OR(NULLHANDLE);
  return CreateDialog(hwndParent, hwndOwner, pfnDlgProc, pdlgt, pCreateParams);
}

HWND APIENTRY WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod,
                         ULONG idDlg, PVOID pCreateParams) {
  OS2_ENTER_OR(NULLHANDLE);
  auto* t = static_cast<const DLGTEMPLATE*>(GetResource(hmod, RT_DIALOG, idDlg));
  if (!t) return NULLHANDLE;
  return CreateDialog(hwndParent, hwndOwner, pfnDlgProc, t, pCreateParams);
}

ULONG APIENTRY WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod,
                         ULONG idDlg, PVOID pCreateParams) {
  OS2_ENTER_OR(DID_ERROR);
  const HWND h = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
  if (!h) return DID_ERROR;
  const ULONG r = WinProcessDlg(h);
  WinDestroyWindow(h);
  return r;
}

ULONG APIENTRY WinProcessDlg(HWND hwndDlg) {
  OS2_ENTER_OR(0);
  Window* w = Find(hwndDlg);
  // A stale handle answers 0, never a value its caller could take for
  // success.
  if (!DialogOf(w) || !CurrentQueue()) return 0;
  return RunModal(w);
}

BOOL APIENTRY WinDismissDlg(HWND hwndDlg, ULONG usResult) {
  OS2_ENTER_OR(FALSE);
  Dialog* d = DialogOf(Find(hwndDlg));
  if (!d) return FALSE;
  d->result = usResult;
  d->dismissed = true;
  WinShowWindow(hwndDlg, FALSE);
  return TRUE;
}

MRESULT APIENTRY WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  OS2_ENTER_OR(nullptr);
  Window* w = Find(hwndDlg);
  if (!w || w == Desktop()) return nullptr;
  switch (msg) {
    case WM_INITDLG:
      return (MRESULT)FALSE;
    case WM_CHAR:
      return (MRESULT)(ULONG_PTR)DialogKey(w, mp1, mp2);
    case WM_COMMAND:
      WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
      return nullptr;
    case WM_CLOSE:
      WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return nullptr;
    case WM_SYSCOMMAND:
      // Moving, sizing and the window list have no meaning on a terminal;
      // Close is the dialog's Cancel.
      if (SHORT1FROMMP(mp1) == SC_CLOSE)
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_MENU, FALSE));
      return nullptr;
    case WM_BUTTON1DOWN:
      return (MRESULT)(ULONG_PTR)FrameClick(w, mp1);
    case WM_HELP:
      if (SHORT1FROMMP(mp2) == CMDSRC_ACCELERATOR)
        if (Window* b = HelpButton(w)) PressButton(b);
      return nullptr;
    case WM_PAINT:
    case WM_CONTROL:
      return nullptr;
  }
  return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
}

MRESULT APIENTRY WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
  OS2_ENTER_OR(nullptr);
  return WinSendMsg(WinWindowFromID(hwndDlg, idItem), msg, mp1, mp2);
}

BOOL APIENTRY WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
  OS2_ENTER_OR(FALSE);
  return WinSetWindowText(WinWindowFromID(hwndDlg, idItem), pszText);
}

ULONG APIENTRY WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText) {
  OS2_ENTER_OR(0);
  return (ULONG)WinQueryWindowText(WinWindowFromID(hwndDlg, idItem), lMaxText, pszText);
}

}  // extern "C"
