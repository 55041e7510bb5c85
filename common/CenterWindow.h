/* CenterWindow: places a window so that its centre lies over the centre of
 * a reference window (the desktop, as a rule). Used by install and by
 * TEMBRISK. */
#ifndef KELVANOR_CENTERWINDOW_H
#define KELVANOR_CENTERWINDOW_H

#include "os2/pmwin.h"

OS2_BEGIN_DECLS
BOOL CenterWindow(HWND hwnd, HWND hwndReference);
OS2_END_DECLS

#endif
