// Calls of the layer for tests that drive windows without a loop of their
// own.
#include "pmwin_internal.h"

using namespace pm;

extern "C" {

ULONG APIENTRY Os2PmDispatchPending(void) {
  Os2SafePoint();
  ULONG n = 0;
  QMSG q;
  while (WinPeekMsg(NULLHANDLE, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
    if (q.msg == WM_QUIT) {
      // Left for the program's own loop to see.
      WinPostMsg(q.hwnd, WM_QUIT, q.mp1, q.mp2);
      break;
    }
    Dispatch(&q);
    ++n;
  }
  return n;
}

void APIENTRY Os2PmResetTest(void) {
  Os2SafePoint();
  ClearInput();
  ClearMessageBoxes();
}

}  // extern "C"
