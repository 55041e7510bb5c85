/* System files put in place whole: CONFIG.SYS, the registry's backup and
 * the like are written under a scratch name beside their own, flushed, and
 * only then given their names, so that a kill, a full disk or a power cut
 * leaves the old file or the new one and never a part of either. Used by
 * install and by TEMBRISK. */
#ifndef KELVANOR_WHOLEFILE_H
#define KELVANOR_WHOLEFILE_H

#include "os2/doscalls.h"

OS2_BEGIN_DECLS
/* pszTarget holds cbBytes bytes of pBytes, on disk, or is as it was. */
APIRET WriteFileWhole(PCSZ pszTarget, const void* pBytes, ULONG cbBytes);
/* pszTarget is a copy of pszSource, on disk, or is as it was. */
APIRET CopyFileWhole(PCSZ pszSource, PCSZ pszTarget);
OS2_END_DECLS

#endif
