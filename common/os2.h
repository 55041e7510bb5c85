/* The whole platform interface: what the system's code and an outside DLL
 * or program include. Link with -ldoscalls -lmmio -lpmwin -lsw -lpmwp
 * -lsesmgr -lzvabout from build/bin, as needed. */
#ifndef OS2_H
#define OS2_H

#include "os2/types.h"
#include "os2/doscalls.h"
#include "os2/mmio.h"
#include "os2/pmwin.h"
#include "os2/sw.h"
#include "os2/pmwp.h"
#include "os2/sesmgr.h"
#include "os2/zvabout.h"

#endif
