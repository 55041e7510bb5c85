/* install: the installer program. Its resources and control ids, the
 * messages of its windows, the records of the services it offers to
 * installation DLLs, and the operations of its front end and engine. */
#ifndef KELVANOR_INSTALL_H
#define KELVANOR_INSTALL_H

#include <atomic>

#include "os2.h"

#include "CenterWindow.h"
#include "configsys/configsys.h"
#include "engine/macros/macros.h"
#include "profile/control.h"

/* ---- Resources ------------------------------------------------------ */
#define IDD_MAIN 1000     /* dialog: the main window */
#define IDD_STATUS 1200   /* dialog: the installation status */
#define IDP_INSTALL 99    /* pointer: the program's icon */
#define IDR_ABOUTBOX 10200 /* RCDATA: the about box's records */

#define ID_STATIC ((ULONG)-1) /* a label nobody addresses */

/* Main window controls */
#define IDB_INSTALL 1014
#define IDB_HELP 1015
#define IDB_ADD 1017
#define IDB_REMOVE 1018
#define IDB_ADDALL 1019
#define IDB_REMOVEALL 1020
#define IDG_INFORMATION 1021
#define IDE_TITLE 1022
#define IDE_TARGET 1023
#define IDL_AVAILABLE 1024
#define IDL_SELECTED 1025
#define IDE_FREESPACE 1026
#define IDE_REQUIRED 1027
#define IDM_PRODUCTINFO 2000 /* system menu: "Product Information" */

/* Status dialog controls */
#define IDR_PROGRESS 1201
#define IDB_PAUSE 1202
#define IDT_STATUS 1204

/* ---- Messages --------------------------------------------------------- */
/* The installer window's services for installation DLLs (DialogWndProc):
 * ISM_CONFIG_FIND .. ISM_CONFIG_CHANGED (WM_USER + 1 .. 8, configsys.h) and
 * the profile service. */
#define ISM_PROFILE_OPEN (WM_USER + 100)
#define ISM_PROFILE_QUERY (WM_USER + 101)
#define ISM_PROFILE_SET (WM_USER + 102)
#define ISM_PROFILE_DELETE (WM_USER + 103)
#define ISM_PROFILE_LIST_KEYS (WM_USER + 106)
#define ISM_PROFILE_WRITE (WM_USER + 107)
#define ISM_PROFILE_CLOSE (WM_USER + 108)

/* The status dialog's messages (StatusDlgProc): the same numbers, another
 * window. */
#define SDM_DONE (WM_USER + 1)
#define SDM_REDRAW (WM_USER + 2)
#define SDM_ASKDISK (WM_USER + 3)
#define SDM_STATUSTEXT (WM_USER + 4)
#define SDM_FAILED (WM_USER + 5) /* the worker stopped on an error it recorded */

/* ---- Profile service request records ----------------------------------
 * mp1 of ISM_PROFILE_ points to one of these, in the DLL's memory. Every
 * field is a slot of the platform's record; pointers and handles take the
 * host's width. The first slot is read only by ISM_PROFILE_OPEN. */
typedef struct _PROFILEOPENREQ {
  PCSZ pszFile;
  HFILE hfile; /* out */
  PSZ pText;   /* out */
  ULONG cbFile; /* out */
} PROFILEOPENREQ, *PPROFILEOPENREQ;

typedef struct _PROFILEQUERYREQ {
  PVOID reserved;
  PSZ pText;
  PCSZ pszSection;
  PCSZ pszKey;
  PSZ pszValue; /* the DLL's buffer, 256 bytes or more */
  PCSZ pLine;   /* out: the key's line in the text */
} PROFILEQUERYREQ, *PPROFILEQUERYREQ;

typedef struct _PROFILESETREQ {
  PVOID reserved;
  PSZ pText;
  PCSZ pszSection;
  PCSZ pszKey; /* empty: create the section only */
  PCSZ pszValue;
} PROFILESETREQ, *PPROFILESETREQ;

typedef struct _PROFILEDELETEREQ {
  PVOID reserved;
  PSZ pText;
  PCSZ pszSection;
  PCSZ pszKey; /* null: the whole section */
} PROFILEDELETEREQ, *PPROFILEDELETEREQ;

typedef struct _PROFILELISTREQ {
  PVOID reserved;
  PSZ pText;
  PCSZ pszSection;
  PSZ pszList; /* the DLL's buffer, initialised by it */
  ULONG cbList;
} PROFILELISTREQ, *PPROFILELISTREQ;

typedef struct _PROFILEFILEREQ { /* ISM_PROFILE_WRITE and ISM_PROFILE_CLOSE */
  PVOID reserved;
  HFILE hfile;
  PSZ pText;
} PROFILEFILEREQ, *PPROFILEFILEREQ;

/* ---- Program-wide state of the front end -------------------------------- */
#define MAX_GROUP_SLOTS 50

extern InstallControl Control; /* the product, loaded from the control file */
extern HAB habInstall;
extern HWND hwndMain;  /* the window DialogWndProc serves; owner of message boxes */
extern USHORT AvailableGroups[MAX_GROUP_SLOTS];
extern USHORT SelectedGroups[MAX_GROUP_SLOTS];
extern ULONG RequiredSpace; /* KB */
extern ULONG FreeSpace;     /* KB */
extern ULONG DriveMap;      /* bit 0: A: */

/* ---- Front end ---------------------------------------------------------- */
extern "C" OS2_EXPORT MRESULT EXPENTRY DialogWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* The program: the control file path from the command line, the main window,
 * the message loop; answers the exit code. */
int InstallMain(int argc, char** argv);
/* 1 after an installation that was not successful, else 0: a calling
 * script can tell a failure from success. */
int InstallExitCode(void);
void SetControlFilePath(PCSZ pszArgument);
PCSZ ControlFilePath(void);
void EditSystemMenu(HWND hwnd);

void InitMainWindow(HWND hwnd);
BOOL HandleCommand(HWND hwnd, USHORT command);
BOOL HandleControl(HWND hwnd, USHORT id, USHORT code, HWND hwndControl);
void ShowFreeSpace(HWND hwnd, PSZ pszPath);
void ApplyInstallRule(HWND hwnd);
ULONG ValidateTargetPath(PSZ pszPath);
BOOL TargetPathWellFormed(PCSZ pszPath);

/* The services for installation DLLs. */
MRESULT ProfileService(ULONG msg, MPARAM mp1);
MRESULT ConfigSysService(ULONG msg, MPARAM mp1);
void ConfigSysServiceFlush(void); /* before MINSTALL.EXE runs */
void ConfigSysServiceEnd(void);   /* WM_DESTROY of the main window */

/* ---- Installation engine ----------------------------------------------- */
/* The operations the copy pass needs from the platform; tests may put
 * their own in place. */
typedef struct _COPYOPS {
  APIRET (*findFirst)(PCSZ, PHDIR, ULONG, PVOID, ULONG, PULONG, ULONG);
  APIRET (*findNext)(HDIR, PVOID, ULONG, PULONG);
  APIRET (*findClose)(HDIR);
  APIRET (*createDir)(PCSZ, PVOID);
  APIRET (*copy)(PCSZ, PCSZ, ULONG);
  APIRET (*flush)(HFILE);
} COPYOPS;
/* A few words for a platform code, for the messages that name a failure. */
PCSZ ErrorReason(APIRET rc);
extern COPYOPS CopyOps;

#define STATUS_TEXT_SIZE 260

/* The state of one installation, shared by the status dialog and the worker.
 * The worker is held or ended only inside platform calls, and none of the
 * fields below is touched across one, so no lock is ever held then. */
typedef struct _INSTALLRUN {
  std::atomic<ULONG> runMinstall;
  std::atomic<ULONG> createObjects;
  std::atomic<ULONG> diskAnswer;
  std::atomic<ULONG> startPending;
  TID worker;
  std::atomic<HWND> statusWindow;
  HEV diskReleased;            /* posted by the dialog after a disk prompt */
  std::atomic<USHORT> lastDisk; /* the disk the worker last found in the drive */

  /* The status line: the worker writes the latest text and posts
   * SDM_STATUSTEXT only when none is on its way, so the dialog always shows
   * the newest file without a queue of repaints. */
  std::atomic_flag statusLock;
  CHAR statusText[STATUS_TEXT_SIZE];
  std::atomic<ULONG> statusPosted;
  /* The dialog's own: when it last showed a text (ms count), and whether
   * the latest waits for its timer. While one waits statusPosted stays set,
   * so the worker writes its texts without a post for each. */
  ULONG statusShownAt;
  ULONG statusHeld;
  std::atomic<ULONG> redrawPosted;
  ULONG lastRedrawPost; /* the worker's own: ms count of its last redraw request */

  /* The searches the worker has open, one per level of the tree it walks:
   * a worker ended meanwhile leaves them to the dialog to close. */
  HDIR searches[CCHMAXPATH / 2];
  ULONG openSearches;

  /* The error that stopped the copy (SDM_FAILED), said to the user. */
  APIRET failCode;
  CHAR failText[CCHMAXPATH + 80];

  /* Set while the Pause question is open: what the worker asked meanwhile
   * waits for the answer. */
  ULONG paused;
  ULONG pendingDisk;
  LONG pendingEnd; /* -1 none, else the result the worker asked for */
  std::atomic<ULONG> ended; /* the dialog has been dismissed */
} INSTALLRUN;
extern INSTALLRUN InstallRun;

extern "C" OS2_EXPORT MRESULT EXPENTRY StatusDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
ULONG StartInstallation(void);
void APIENTRY InstallWorker(ULONG_PTR param);
BOOL ReadGroupDirs(PCSZ pszSection, PSZ pszSources, PSZ pszTargets);
APIRET CopyTree(PCSZ pszSource, PCSZ pszTarget);
BOOL PathWithin(PCSZ pszInner, PCSZ pszOuter);
APIRET CheckCopyPairs(const USHORT* groups, ULONG count);
PCSZ NextListItem(PCSZ pszList, PSZ pszItem, ULONG cbItem);
BOOL WorkerMayPost(ULONG* pulLast, BOOL force);
void PostStatusText(PCSZ pszText);
BOOL EnsureDisk(PCSZ pszSection, USHORT* pusDisk);
void FormatDiskPrompt(PSZ pszText, ULONG cbText, USHORT disk);
constexpr ULONG kDiskPromptStyle = MB_OKCANCEL | MB_ICONEXCLAMATION | MB_MOVEABLE; /* 0x4021 */

/* The progress bar: one for the program, drawn in the status dialog. */
typedef struct _PROGRESSBAR {
  HWND hwnd;
  RECTL rect;
  ULONG maximum;
  std::atomic<ULONG> current;
  LONG color;
  LONG drawnEnd; /* the fill end on the screen; the dialog's thread's own */
} PROGRESSBAR;
extern PROGRESSBAR ProgressBar;
void ProgressInit(HWND hwnd, const RECTL* prect, ULONG maximum, LONG color);
void ProgressDraw(ULONG value);
ULONG ProgressValue(void);
LONG ProgressFillEnd(void);
void ProgressCatchUp(void);

ULONG CreateDesktopObjects(PSZ pszList);
APIRET RunInstallDlls(void);
APIRET CallInstallDll(PCSZ pszModule, PCSZ pszEntry, PSZ pszSource, PSZ pszTarget);
APIRET StartMinstall(void);

/* Entry of an installation DLL: parent, source path, target path, the
 * installer window. */
typedef ULONG (*PFNINSTALLDLL)(HWND hwndParent, PSZ pszSource, PSZ pszTarget, HWND hwndInstaller);

/* True on the worker thread: it posts where the dialog's thread draws. */
extern thread_local BOOL OnInstallWorker;

#endif
