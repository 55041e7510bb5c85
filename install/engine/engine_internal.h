/* The engine's own: the state of one installation shared by the worker and
 * the status dialog, the status dialog's messages, the progress bar, the
 * copy pass and the disk hand-over. The front end sees only engine.h. */
#ifndef KEL_ENGINE_INTERNAL_H
#define KEL_ENGINE_INTERNAL_H

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "Ascii.h"
#include "engine/engine.h"

/* The status dialog's messages (StatusDlgProc): the numbers of the installer
 * window's ISM_CONFIG_ messages, for another window. */
#define SDM_DONE (WM_USER + 1)
#define SDM_REDRAW (WM_USER + 2)
#define SDM_ASKDISK (WM_USER + 3)
#define SDM_STATUSTEXT (WM_USER + 4)
#define SDM_FAILED (WM_USER + 5) /* the worker stopped on an error it recorded */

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

#define RUN_NO_END (-1) /* pendingEnd: the worker has asked for no end */

/* The most copier threads a crew has (see CrewSize). */
constexpr ULONG kCrewMost = 4;

/* A file the worker hands to the crew: its own copies of the paths, as the
 * worker's listing moves on meanwhile. */
struct CopyJob {
  std::string source;
  std::string target;
  ULONG kb = 0; /* what the file adds to the progress bar */
};

/* The copy crew: the copier threads and the files handed to them. The
 * worker walks the trees and hands each file over; a copier takes the
 * oldest, copies it and takes the next. Its lock is the C++ library's, as
 * statusLock's is, for the same reason: no platform call is made under
 * it, so no thread is held or ended holding it; the waits are on the
 * platform's event semaphores, where Pause and Cancel reach a thread. The
 * status line's and the failure's locks are taken under it, never the other
 * way round. */
struct CopyCrew {
  TID copiers[kCrewMost] = {};
  ULONG size = 0;

  std::mutex lock;
  std::deque<CopyJob> waiting;        /* handed, not taken yet */
  std::deque<std::string> unfinished; /* the targets of the jobs handed and not finished */
  std::deque<std::string> copying;    /* the targets being copied, the latest started last */
  std::string shown;                  /* the target the status line names */
  APIRET failure = NO_ERROR;          /* the first copy that failed; no job is started after it */
  bool stopped = false;               /* the run goes no further: no job is started */
  bool dismissed = false;             /* the worker hands no more: the copiers end */
};

/* The state of one installation, shared by the status dialog, the worker
 * and the crew.
 * StartInstallation makes it anew for each installation, every field as it
 * is initialised here, so that nothing of one run is left for the next.
 * The worker and the copiers are held or ended only inside platform calls,
 * and none of the fields below is touched across one, so no lock is ever
 * held then. */
typedef struct _INSTALLRUN {
  std::atomic<ULONG> runMinstall{0};
  std::atomic<ULONG> createObjects{0};
  std::atomic<ULONG> diskAnswer{0};
  std::atomic<ULONG> startPending{1};
  TID worker = 0;
  std::atomic<HWND> statusWindow{NULLHANDLE};
  std::atomic<USHORT> lastDisk{1}; /* the disk the worker last found in the drive */

  /* The status line: the worker writes the latest text and posts
   * SDM_STATUSTEXT only when none is on its way, so the dialog always shows
   * the newest file without a queue of repaints. Its lock is the C++
   * library's, not the platform's mutex semaphore: every platform call is a
   * point where the worker may be held for Pause, and one held inside
   * DosReleaseMutexSem would keep the text from the dialog, which shows it
   * while its Pause question is open. No platform call is made under this
   * lock, so the worker is never held or ended holding it; the house keeps
   * host calls out of the system's code, not the language's library. */
  std::mutex statusLock;
  CHAR statusText[STATUS_TEXT_SIZE] = {};
  std::atomic<ULONG> statusPosted{0};
  /* The dialog's own: when it last showed a text (ms count), and whether
   * the latest waits for its timer. While one waits statusPosted stays set,
   * so the worker writes its texts without a post for each. */
  ULONG statusShownAt = 0;
  ULONG statusHeld = 0;
  std::atomic<ULONG> redrawPosted{0};
  std::atomic<ULONG> lastRedrawPost{0}; /* ms count of the last redraw request of the worker's side */

  CopyCrew crew;

  /* The searches the worker has open, one per level of the tree it walks:
   * a worker ended meanwhile leaves them to the dialog to close. */
  HDIR searches[CCHMAXPATH / 2] = {};
  ULONG openSearches = 0;

  /* The error that stopped the copy (SDM_FAILED), said to the user: the
   * first one recorded, by the worker or a copier (RecordFailure). */
  std::mutex failLock;
  APIRET failCode = NO_ERROR;
  CHAR failText[CCHMAXPATH + 80] = {};

  /* Set while the Pause question is open: what the worker asked meanwhile
   * waits for the answer. */
  std::atomic<ULONG> paused{0};
  ULONG pendingDisk = 0;
  LONG pendingEnd = RUN_NO_END; /* else the result the worker asked for */
  std::atomic<ULONG> ended{0}; /* the dialog has been dismissed */
} INSTALLRUN;
extern INSTALLRUN InstallRun;

/* The disk hand-over: posted by the dialog when it has the answer to a disk
 * prompt. Made at the first installation and kept for every later one, as
 * it outlives the run whose record is made anew. */
extern HEV hevDiskReleased;

/* The crew's hand-overs, made and kept as hevDiskReleased is: a copier
 * waits on hevCrewWork for a job (or its dismissal), the worker on
 * hevCrewDone for room, for every job to finish, or for a failure. */
extern HEV hevCrewWork;
extern HEV hevCrewDone;

ULONG CrewSize(void);
void APIENTRY Copier(ULONG_PTR param);
[[nodiscard]] APIRET CrewCopy(PCSZ pszSource, PCSZ pszTarget, ULONG kb);
[[nodiscard]] APIRET CrewFinished(void);
void CrewDismiss(void);
void CrewStop(void);

void APIENTRY InstallWorker(ULONG_PTR param);
[[nodiscard]] BOOL ReadGroupDirs(PCSZ pszSection, PSZ pszSources, PSZ pszTargets);
[[nodiscard]] APIRET CopyTree(PCSZ pszSource, PCSZ pszTarget);
/* A character of a platform path as paths are compared: the system's case
 * fold, either separator. */
constexpr CHAR FoldPathChar(CHAR c) { return c == '/' ? '\\' : AsciiToUpper(c); }
BOOL PathWithin(PCSZ pszInner, PCSZ pszOuter);
APIRET RecordFailure(PCSZ what, PCSZ path, APIRET rc);
PCSZ NextListItem(PCSZ pszList, PSZ pszItem, ULONG cbItem);
BOOL WorkerMayPost(std::atomic<ULONG>* last, BOOL force);
/* The status line's text: written (no platform call, so under a lock of
 * the C++ library's too), then posted to the dialog, which shows the latest. */
void WriteStatusText(PCSZ pszText);
void PostWrittenStatusText(void);
void PostStatusText(PCSZ pszText);
[[nodiscard]] BOOL EnsureDisk(PCSZ pszSection, USHORT* pusDisk);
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
void ProgressAdvance(ULONG step);
ULONG ProgressValue(void);
LONG ProgressFillEnd(void);
void ProgressCatchUp(void);

ULONG CreateDesktopObjects(PSZ pszList);
[[nodiscard]] APIRET CallInstallDll(PCSZ pszModule, PCSZ pszEntry, PSZ pszSource, PSZ pszTarget);

/* Entry of an installation DLL: parent, source path, target path, the
 * installer window. */
typedef ULONG (*PFNINSTALLDLL)(HWND hwndParent, PSZ pszSource, PSZ pszTarget, HWND hwndInstaller);

/* True on the worker thread and the copiers: they post where the dialog's
 * thread draws. */
extern thread_local BOOL OnInstallWorker;

#endif
