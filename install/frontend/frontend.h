/* The installer's front end: start-up, the main window and its dispatch,
 * feature selection and the space fields, the target directory, and the
 * services that installation DLLs reach by messages to the main window.
 * Its program-wide state is set on the main thread; the engine reads the
 * product, the main window and the required space from it, and the worker
 * reads them only after they were set for its installation. */
#ifndef KEL_FRONTEND_H
#define KEL_FRONTEND_H

#include "os2.h"

#include "profile/control.h"

#define MAX_GROUP_SLOTS 50

extern InstallControl Control; /* the product, loaded from the control file */
extern HAB habInstall;
extern HWND hwndMain;  /* the window DialogWndProc serves; owner of message boxes */
extern USHORT AvailableGroups[MAX_GROUP_SLOTS];
extern USHORT SelectedGroups[MAX_GROUP_SLOTS];
extern ULONG RequiredSpace; /* KB */
extern ULONG FreeSpace;     /* KB */
extern ULONG DriveMap;      /* bit 0: A: */

extern "C" OS2_EXPORT MRESULT EXPENTRY DialogWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* The program: the control file path from the command line, the main window,
 * the message loop; answers the exit code. */
int InstallMain(int argc, char** argv);
/* 1 after an installation that was not successful, else 0: a calling
 * script can tell a failure from success. */
int InstallExitCode(void);
void SetControlFilePath(PCSZ pszArgument);
PCSZ ControlFilePath(void);
/* FALSE when the control file's drive or directory could not be made current. */
BOOL ControlFilePlaceCurrent(void);
void EditSystemMenu(HWND hwnd);

void InitMainWindow(HWND hwnd);
BOOL HandleCommand(HWND hwnd, USHORT command);
BOOL HandleControl(HWND hwnd, USHORT id, USHORT code, HWND hwndControl);
void ShowFreeSpace(HWND hwnd, PSZ pszPath);
void ApplyInstallRule(HWND hwnd);
[[nodiscard]] ULONG ValidateTargetPath(PSZ pszPath);
BOOL TargetPathWellFormed(PCSZ pszPath);

/* The services for installation DLLs. */
MRESULT ProfileService(ULONG msg, MPARAM mp1);
MRESULT ConfigSysService(ULONG msg, MPARAM mp1);
void ConfigSysServiceFlush(void); /* before MINSTALL.EXE runs */
void ConfigSysServiceEnd(void);   /* WM_DESTROY of the main window */

#endif
