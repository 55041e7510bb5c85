// Secondary windows: a dialog template run as a program's main window. It
// is made like a dialog (WM_INITDLG inside the load), but it is modeless: its
// buttons do not dismiss it, and closing it ends the program's loop.
#include <os2/doscalls.h>
#include <os2/sw.h>

#include "call_entry.h"

extern "C" {

HWND APIENTRY WinLoadSecondaryWindow(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc,
                                     HMODULE hmod, ULONG idDlg, PVOID pCreateParams) {
  OS2_ENTER_OR(NULLHANDLE);
  return WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc ? pfnDlgProc : WinDefSecondaryWindowProc,
                    hmod, idDlg, pCreateParams);
}

MRESULT APIENTRY WinDefSecondaryWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  OS2_ENTER_OR(nullptr);
  switch (msg) {
    case WM_COMMAND:
      return nullptr;
    case WM_SYSCOMMAND:
      if (SHORT1FROMMP(mp1) == SC_CLOSE) {
        WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        return nullptr;
      }
      break;
    case WM_CLOSE:
      WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
      return nullptr;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

BOOL APIENTRY WinDestroySecondaryWindow(HWND hwnd) {
  OS2_ENTER_OR(FALSE);
  return WinDestroyWindow(hwnd);
}

}  // extern "C"
