// The status dialog: it releases the worker at its first paint, shows its
// status lines and progress, asks for disks on its behalf, and holds or
// ends it for Pause and Cancel.
#include <cstring>
#include <memory>

#include "CenterWindow.h"
#include "engine/engine_internal.h"
#include "frontend/frontend.h"
#include "resources.h"

INSTALLRUN InstallRun;
HEV hevDiskReleased;

namespace {

// The status line repaints at most once a period: a text that comes sooner
// after the last one waits for the dialog's timer, which shows the latest.
// A file that takes long so still shows its name within a period.
constexpr ULONG kStatusTimer = 1;
constexpr ULONG kStatusPeriodMs = 40;

ULONG MsCount(void) {
  ULONG ms = 0;
  // A failed query counts as 0 ms: only the pacing of the status line is off.
  (void)DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
  return ms;
}

// Shows the worker's latest text.
void ShowStatus(HWND hwnd) {
  // Cleared first: a text written after this point is posted anew.
  InstallRun.statusHeld = 0;
  InstallRun.statusPosted = 0;
  CHAR text[STATUS_TEXT_SIZE];
  {
    std::lock_guard lock(InstallRun.statusLock);
    std::memcpy(text, InstallRun.statusText, sizeof text);
  }
  text[sizeof text - 1] = '\0';
  ProgressCatchUp();
  WinSetDlgItemText(hwnd, IDT_STATUS, text);
  InstallRun.statusShownAt = MsCount();
}

// A record made anew rather than fields cleared one by one: a field added
// later cannot be forgotten. No thread of the last run is left to touch it.
void NewRun(void) {
  std::destroy_at(&InstallRun);
  std::construct_at(&InstallRun);
}

// Holds, releases or ends the worker and every copier. A thread that has
// ended already cannot be held or ended; StartInstallation waits for each.
void EachThread(APIRET (*act)(TID)) {
  (void)act(InstallRun.worker);
  for (ULONG i = 0; i < InstallRun.crew.size; ++i) (void)act(InstallRun.crew.copiers[i]);
}

// Ends the worker and the crew and waits until they have stopped. Should
// the worker wait for a disk answer, the answer it gets is Cancel. No file
// is started after this; one in flight is whole under its name or not there.
void EndWorker(void) {
  InstallRun.diskAnswer = MBID_CANCEL;
  (void)DosPostEventSem(hevDiskReleased);  // "already posted" is as good
  CrewStop();
  // Every thread is held before any is ended: each kill waits for its
  // thread's end, and a copier that took its file just before the stop
  // would start the copy while the threads before it were being ended.
  EachThread(DosSuspendThread);
  EachThread(DosKillThread);
  while (InstallRun.openSearches > 0)
    (void)CopyOps.findClose(InstallRun.searches[--InstallRun.openSearches]);  // releases only
}

void Finish(HWND hwnd, ULONG result) {
  if (InstallRun.ended) return;
  InstallRun.ended = 1;
  WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kStatusTimer);
  if (result == 0) EndWorker();
  WinDismissDlg(hwnd, result);
}

void AskDisk(HWND hwnd, USHORT disk) {
  CHAR text[128];
  FormatDiskPrompt(text, sizeof text, disk);
  InstallRun.diskAnswer = WinMessageBox(HWND_DESKTOP, hwnd, text, "Alert", 0, kDiskPromptStyle);
  // The worker reset the event before it asked, so the post finds it reset.
  (void)DosPostEventSem(hevDiskReleased);
}

// The worker and the crew are held while the question is open. What the
// worker asked before it was held (a disk, or the end) waits for the
// answer: No ends everything, any other answer lets them go on and the
// request is served then.
void Pause(HWND hwnd) {
  // The question is asked whether or not the threads could be held.
  EachThread(DosSuspendThread);
  InstallRun.paused = 1;
  const ULONG answer =
      WinMessageBox(HWND_DESKTOP, hwnd, "Installation paused! Do you want to resume installation ?",
                    "Warning", 0, MB_YESNO | MB_MOVEABLE);
  InstallRun.paused = 0;
  if (answer == MBID_NO) {
    Finish(hwnd, 0);
    return;
  }
  EachThread(DosResumeThread);  // one not held needs no release
  if (InstallRun.pendingEnd != RUN_NO_END) {
    Finish(hwnd, static_cast<ULONG>(InstallRun.pendingEnd));
  } else if (InstallRun.pendingDisk) {
    const USHORT disk = static_cast<USHORT>(InstallRun.pendingDisk);
    InstallRun.pendingDisk = 0;
    AskDisk(hwnd, disk);
  }
}

// The end the worker asks for, or later when the Pause question is open.
void WorkerEnds(HWND hwnd, ULONG result) {
  if (InstallRun.paused)
    InstallRun.pendingEnd = static_cast<LONG>(result);
  else
    Finish(hwnd, result);
}

}  // namespace

ULONG StartInstallation(void) {
  Control.groups[0].selected = 1;
  NewRun();
  for (HEV* hev : {&hevDiskReleased, &hevCrewWork, &hevCrewDone})
    if (!*hev && DosCreateEventSem(nullptr, hev, 0, FALSE) != NO_ERROR) return 0;
  TID worker = 0;
  if (DosCreateThread(&worker, InstallWorker, 0, CREATE_SUSPENDED, 0x4000) != NO_ERROR) return 0;
  InstallRun.worker = worker;
  // The copiers wait for the worker's first file; fewer than asked for
  // copy all the same, none leaves the installation undone.
  CopyCrew& crew = InstallRun.crew;
  for (ULONG i = 0; i < CrewSize(); ++i)
    if (DosCreateThread(&crew.copiers[crew.size], Copier, 0, 0, 0x4000) == NO_ERROR) ++crew.size;
  if (crew.size == 0) {
    (void)DosKillThread(worker);  // held since its creation: it has done nothing
    return 0;
  }

  WinSetWindowPos(hwndMain, HWND_BOTTOM, 0, 0, 0, 0, SWP_HIDE);
  const HWND dialog =
      WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, StatusDlgProc, NULLHANDLE, IDD_STATUS, nullptr);
  if (!dialog) {
    // Without its dialog the installation never ran: not a success. The
    // worker is held since its creation and the copiers wait for it: none
    // has done anything.
    EachThread(DosKillThread);
    return 0;
  }
  CenterWindow(dialog, HWND_DESKTOP);
  WinShowWindow(hwndMain, FALSE);
  WinShowWindow(dialog, TRUE);
  ULONG result = WinProcessDlg(dialog);
  if (!InstallRun.ended) {
    // The dialog's loop ended without its end (a WM_QUIT, a failing window
    // system): the copy ends as for Cancel rather than go on unseen, with
    // no dialog to answer a disk prompt, and it is no success.
    Finish(dialog, 0);
    result = 0;
  }
  // A worker that said it is done, and the copiers it dismissed, may still
  // be on their way out; nothing runs after the dialog until they have
  // stopped.
  EachThread([](TID tid) { return DosWaitThread(&tid, DCWW_WAIT); });  // one gone already needs no wait
  InstallRun.statusWindow = NULLHANDLE;
  WinDestroyWindow(dialog);
  if (InstallRun.failCode != NO_ERROR) ReportError(InstallRun.failText);
  return result == 1 ? 1 : 0;
}

extern "C" OS2_EXPORT MRESULT EXPENTRY StatusDlgProc(HWND hwnd, ULONG msg, MPARAM mp1,
                                                     MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      const HWND bar = WinWindowFromID(hwnd, IDR_PROGRESS);
      SWP swp = {};
      WinQueryWindowPos(bar, &swp);
      WinSetWindowPos(bar, HWND_BOTTOM, 0, 0, 0, 0, SWP_HIDE);
      const RECTL rect = {swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
      ProgressInit(hwnd, &rect, RequiredSpace, CLR_BLUE);
      InstallRun.statusWindow = hwnd;
      // Without its timer the dialog shows every text as it comes.
      InstallRun.statusShownAt = MsCount() - kStatusPeriodMs;
      WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, kStatusTimer, kStatusPeriodMs);
      break;
    }
    case WM_PAINT:
      if (InstallRun.startPending) {
        InstallRun.startPending = 0;
        if (DosResumeThread(InstallRun.worker) != NO_ERROR) {
          ReportError("Error starting installation process!");
          Finish(hwnd, 0);
        }
      }
      WinPostMsg(hwnd, SDM_REDRAW, MPVOID, MPVOID);
      break;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_CANCEL:
          WorkerEnds(hwnd, 0);
          return MRFROMLONG(0);
        case IDB_PAUSE:
          if (!InstallRun.ended && !InstallRun.paused) Pause(hwnd);
          return MRFROMLONG(0);
      }
      break;
    case SDM_DONE:
      WorkerEnds(hwnd, 1);
      return MRFROMLONG(0);
    case SDM_FAILED:
      WorkerEnds(hwnd, 0);
      return MRFROMLONG(0);
    case SDM_REDRAW:
      InstallRun.redrawPosted = 0;
      ProgressDraw(0);
      return MRFROMLONG(0);
    case SDM_ASKDISK:
      if (InstallRun.paused)
        InstallRun.pendingDisk = SHORT1FROMMP(mp1);
      else if (!InstallRun.ended)
        AskDisk(hwnd, SHORT1FROMMP(mp1));
      return MRFROMLONG(0);
    case SDM_STATUSTEXT:
      if (MsCount() - InstallRun.statusShownAt >= kStatusPeriodMs)
        ShowStatus(hwnd);
      else
        InstallRun.statusHeld = 1;
      return MRFROMLONG(0);
    case WM_TIMER:
      if (LONGFROMMP(mp1) != kStatusTimer) break;
      if (InstallRun.statusHeld) ShowStatus(hwnd);
      return MRFROMLONG(0);
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
