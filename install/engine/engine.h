/* The installation engine as the front end calls it: the copy under the
 * status dialog, then the post-copy actions. */
#ifndef KEL_ENGINE_H
#define KEL_ENGINE_H

#include "os2.h"

/* Runs the installation of the groups marked selected (group 0 always) under
 * the status dialog; 1 when it finished, 0 when it was stopped, refused or
 * never started. */
[[nodiscard]] ULONG StartInstallation(void);
extern "C" OS2_EXPORT MRESULT EXPENTRY StatusDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* ERROR_CURRENT_DIRECTORY when a target directory of the given groups (and
 * Default) lies inside its own source. */
[[nodiscard]] APIRET CheckCopyPairs(const USHORT* groups, ULONG count);

/* After a successful copy: the chosen groups' installation DLLs, then the
 * platform's multimedia installer if a group asked for it. */
[[nodiscard]] APIRET RunInstallDlls(void);
[[nodiscard]] APIRET StartMinstall(void);

#endif
