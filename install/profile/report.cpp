// The installer's error box; kept apart so that the engine's other code
// needs no window manager.
#include "profile/control.h"

#include <os2/pmwin.h>

void ReportError(PCSZ text) {
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, REPORT_ERROR_TITLE, 0,
                MB_OK | MB_ERROR | MB_MOVEABLE);
}
