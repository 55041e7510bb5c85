/* SW: the multimedia secondary windows. A secondary window is a dialog
 * template run as a program's main window. Implemented by
 * build/bin/libsw.so. Every call is a safe point and honours OS2_FAULT
 * (Os2FaultHook in doscalls.h). */
#ifndef OS2_SW_H
#define OS2_SW_H

#include "pmwin.h"

OS2_BEGIN_DECLS

/* Loads dialog idDlg of hmod (NULLHANDLE: the program) as a secondary
 * window with pfnDlgProc; WM_INITDLG is processed before it returns. */
HWND APIENTRY WinLoadSecondaryWindow(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc,
                                     HMODULE hmod, ULONG idDlg, PVOID pCreateParams);
MRESULT APIENTRY WinDefSecondaryWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL APIENTRY WinDestroySecondaryWindow(HWND hwnd);

OS2_END_DECLS

#endif
