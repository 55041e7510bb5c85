/* System files put in place whole: CONFIG.SYS, the registry's backup, a
 * profile an installation DLL writes and the like are written under a
 * scratch name beside their own, and only then take their names in one
 * flushed step (Os2ReplaceFile), so that a kill, a full disk or a power cut
 * leaves the old file or the new one and never a part of either. Used by
 * install and by TEMBRISK. */
#ifndef KELVANOR_WHOLEFILE_H
#define KELVANOR_WHOLEFILE_H

#include "os2/doscalls.h"

OS2_BEGIN_DECLS

/* A new content of a file, waiting under its scratch name to take the
 * file's place. */
typedef struct _WHOLEFILE {
  CHAR szTarget[CCHMAXPATH];
  CHAR szScratch[CCHMAXPATH];
} WHOLEFILE;

/* Bytes of the new content; the pieces follow one another in the file. */
typedef struct _FILEPIECE {
  const void* pBytes;
  ULONG cbBytes;
} FILEPIECE;

/* Writes the pieces to the scratch file of pszTarget; the target is not
 * touched. On failure no scratch file is left. */
APIRET WholeFileWrite(WHOLEFILE* pwf, PCSZ pszTarget, const FILEPIECE* pPieces, ULONG cPieces);
/* The scratch file takes the target's place, on disk, or the target is as
 * it was and the scratch file is gone. A target held open is refused (32),
 * so its holder closes it between the two steps. */
APIRET WholeFilePlace(WHOLEFILE* pwf);
/* The scratch file is removed; the target is as it was. */
void WholeFileDrop(WHOLEFILE* pwf);

/* Both steps: pszTarget holds cbBytes bytes of pBytes, on disk, or is as it
 * was. */
APIRET WriteFileWhole(PCSZ pszTarget, const void* pBytes, ULONG cbBytes);
/* pszTarget is a copy of pszSource, on disk, or is as it was. */
APIRET CopyFileWhole(PCSZ pszSource, PCSZ pszTarget);

OS2_END_DECLS

#endif
