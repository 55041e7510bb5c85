#include "MessageLoop.h"

BOOL RunMessageLoop(HAB hab) {
  QMSG qmsg;
  for (;;) {
    // A failed WinGetMsg leaves the record as it finds it: cleared, it holds
    // WM_QUIT afterwards only when WM_QUIT came.
    qmsg = {};
    if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) break;
    WinDispatchMsg(hab, &qmsg);
  }
  return qmsg.msg == WM_QUIT;
}
