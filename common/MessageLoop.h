/* RunMessageLoop: gets and dispatches the calling thread's messages until
 * WM_QUIT. WinGetMsg answers FALSE for WM_QUIT and for a failure of its own
 * alike; this answers TRUE only when WM_QUIT ended the loop, so that a
 * program does not take a window system that failed for a user who left.
 * Used by install and pmdemo. */
#ifndef KELVANOR_MESSAGELOOP_H
#define KELVANOR_MESSAGELOOP_H

#include "os2/pmwin.h"

OS2_BEGIN_DECLS
BOOL RunMessageLoop(HAB hab);
OS2_END_DECLS

#endif
