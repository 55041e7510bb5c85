/* Where TEMBRISK finds the MMIO registry and keeps its backup: in the first
 * directory that MMBASE names. Plain text work, no platform call. */
#ifndef TEMBRISK_REGISTRY_PATHS_H
#define TEMBRISK_REGISTRY_PATHS_H

#include "os2/doscalls.h"

struct RegistryPaths {
  CHAR szRegistry[CCHMAXPATH]; /* ...\MMPMMMIO.INI */
  CHAR szBackup[CCHMAXPATH];   /* ...\MMPMMMIO.$$$ */
};

/* The paths from MMBASE's value: its first non-empty element, elements being
 * separated by ';', followed by the two file names. Answers 0;
 * ERROR_ENVVAR_NOT_FOUND when the value holds no directory at all, which
 * counts as no MMBASE; ERROR_FILENAME_EXCED_RANGE when a path would not fit
 * its 260 bytes. */
[[nodiscard]] APIRET RegistryPathsOf(PCSZ pszMmbase, RegistryPaths* paths);

#endif
