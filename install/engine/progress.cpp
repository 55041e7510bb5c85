// The progress bar of the status dialog: an outline, the filled part up to
// the current value, the empty part after it.
#include "engine/engine_internal.h"

PROGRESSBAR ProgressBar;

void ProgressInit(HWND hwnd, const RECTL* prect, ULONG maximum, LONG color) {
  ProgressBar.hwnd = hwnd;
  ProgressBar.rect = *prect;
  ProgressBar.maximum = maximum;
  ProgressBar.current = 0;
  ProgressBar.color = color;
  ProgressBar.drawnEnd = -1;
}

ULONG ProgressValue(void) { return ProgressBar.current; }

LONG ProgressFillEnd(void) {
  const RECTL& r = ProgressBar.rect;
  // Nothing to install fills nothing, rather than dividing by zero.
  const double share =
      ProgressBar.maximum ? static_cast<double>(ProgressBar.current) / ProgressBar.maximum : 0.0;
  return static_cast<LONG>((r.xLeft + 2) + (r.xRight - r.xLeft - 4) * share);
}

namespace {

// The worker and the copiers only move the value and ask the dialog's
// thread to draw, one request at a time: they never hold a presentation
// space where they could be held or ended, and a thousand small files make
// no thousand repaints.
void AskForRedraw(void) {
  // The bar full is always shown; other steps as often as a person sees.
  const BOOL full = ProgressBar.current >= ProgressBar.maximum;
  if (InstallRun.redrawPosted || !WorkerMayPost(&InstallRun.lastRedrawPost, full)) return;
  if (InstallRun.redrawPosted.exchange(1)) return;
  WinPostMsg(ProgressBar.hwnd, SDM_REDRAW, MPVOID, MPVOID);
}

}  // namespace

// A copier's finished file. Several finish at once: each step is added
// whole, never over a value another has moved meanwhile.
void ProgressAdvance(ULONG step) {
  ULONG seen = ProgressBar.current;
  ULONG next;
  do {
    next = step > ProgressBar.maximum - seen ? ProgressBar.maximum : seen + step;
  } while (!ProgressBar.current.compare_exchange_weak(seen, next));
  AskForRedraw();
}

void ProgressDraw(ULONG value) {
  if (value != 0 && value < ProgressBar.current) return;
  if (value != 0) {
    // Never back, though a copier moves it meanwhile, and never past the end.
    const ULONG wanted = value > ProgressBar.maximum ? ProgressBar.maximum : value;
    ULONG seen = ProgressBar.current;
    while (seen < wanted && !ProgressBar.current.compare_exchange_weak(seen, wanted)) {
    }
  }
  if (OnInstallWorker) {
    AskForRedraw();
    return;
  }

  const HPS hps = WinGetPS(ProgressBar.hwnd);
  const RECTL r = ProgressBar.rect;
  const LONG xEnd = ProgressFillEnd();
  if (value == 0) {
    RECTL outline = r;
    WinDrawBorder(hps, &outline, 1, 1, CLR_BLACK, CLR_WHITE, 0);
    RECTL inner = {r.xRight - 1, r.yTop - 1, r.xLeft + 1, r.yBottom + 1};
    WinDrawBorder(hps, &inner, 1, 1, CLR_WHITE, CLR_WHITE, 0x4000);
    RECTL empty = {xEnd, r.yBottom + 2, r.xRight - 2, r.yTop - 2};
    WinFillRect(hps, &empty, CLR_WHITE);
  }
  RECTL filled = {r.xLeft + 2, r.yBottom + 2, xEnd, r.yTop - 2};
  WinFillRect(hps, &filled, ProgressBar.color);
  WinReleasePS(hps);
  ProgressBar.drawnEnd = xEnd;
}

// The worker's redraw requests are paced, so the last steps before a long
// copy may not have been drawn; the dialog's thread draws them with the
// next status line, which comes at least once per file. The bar is a few
// hundred units wide, so this draws at most that many times in a whole
// installation. It redraws at the current value and leaves the value to
// the worker, which may be moving it meanwhile.
void ProgressCatchUp(void) {
  if (ProgressFillEnd() != ProgressBar.drawnEnd) ProgressDraw(0);
}
