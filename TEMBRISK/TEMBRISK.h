/* TEMBRISK: the installation DLL that registers the image file-format I/O
 * procedures (PCX of MOLVENA, GIF of QUARDEN) in the MMIO registry.
 *
 * An installer loads TEMBRISK.DLL, finds IOPInstall (by name, or as
 * ordinal 1) and calls it once, on a thread with a message queue. */
#ifndef TEMBRISK_H
#define TEMBRISK_H

#include "os2/doscalls.h"
#include "os2/pmwin.h"

/* Dialogs, resources of TEMBRISK.DLL. */
#define IDD_UPDATING 4000 /* "Please wait..." while the registry is updated */
#define IDD_SUCCESS 6000  /* the registry was modified and backed up */
#define IDD_FAILURE 7000  /* the registry was not updated */
#define IDT_SUCCESS_NOTE 301 /* an empty line of dialog 6000 */
#define IDT_TEXT 65535       /* the text lines that nothing addresses */

OS2_BEGIN_DECLS

/* The installation-DLL entry: the parent and the owner of its windows are
 * the first and the fourth argument; the source and target paths are not
 * used. Answers DosScanEnv's code when MMBASE names no directory, and
 * ERROR_FILENAME_EXCED_RANGE when its first directory leaves no room for the
 * registry's name, doing nothing else; otherwise the result of destroying
 * the final dialog. */
OS2_EXPORT ULONG APIENTRY IOPInstall(HWND hwndParent, PSZ pszSourcePath, PSZ pszTargetPath,
                                     HWND hwndOwner);

OS2_EXPORT ULONG _DLL_InitTerm(HMODULE hmod, ULONG ulFlag);

OS2_END_DECLS

#endif
