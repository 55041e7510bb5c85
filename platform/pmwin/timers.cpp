// Timers: each belongs to the queue of its window and puts a WM_TIMER among
// that queue's posted messages when it is due; the loop waits no longer
// than the next deadline.
#include "pmwin_internal.h"

#include <algorithm>

namespace pm {
namespace {

bool Before(ULONG a, ULONG b) { return static_cast<LONG>(a - b) < 0; }  // wraps after 49 days

std::shared_ptr<Queue> QueueOf(HWND hwnd) {
  if (hwnd == NULLHANDLE) return CurrentQueue();
  Guard g(Lock());
  Window* w = Find(hwnd);
  return w && w != Desktop() ? w->queue : nullptr;
}

}  // namespace

int FireTimers(Queue* q, ULONG now) {
  LONG next = -1;
  for (Timer& t : q->timers) {
    if (!Before(now, t.due)) {
      // One WM_TIMER waits at a time, as on the platform: a loop that falls
      // behind gets one message, not a backlog. It goes behind the posted
      // messages so a steady stream of posts cannot starve it.
      if (!t.pending) {
        q->posted.push_back(QMSG{t.hwnd, WM_TIMER, MPFROMLONG(t.id), nullptr, now, {0, 0}, 0});
        t.pending = true;
      }
      t.due = now + t.period;
    }
    const LONG left = static_cast<LONG>(t.due - now);
    if (next < 0 || left < next) next = left;
  }
  return next;
}

void TimerTaken(Queue* q, const QMSG& m) {
  for (Timer& t : q->timers)
    if (t.hwnd == m.hwnd && t.id == LONGFROMMP(m.mp1)) t.pending = false;
}

void StopTimers(Window* w) {
  if (!w->queue) return;
  Queue* q = w->queue.get();
  std::lock_guard<std::mutex> l(q->m);
  std::erase_if(q->timers, [w](const Timer& t) { return t.hwnd == w->hwnd; });
  std::erase_if(q->posted, [w](const QMSG& m) { return m.hwnd == w->hwnd && m.msg == WM_TIMER; });
}

}  // namespace pm

using namespace pm;

extern "C" {

ULONG APIENTRY WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG ulTimeout) {
  OS2_ENTER_OR(0);
  auto q = QueueOf(hwnd);
  if (!q) return 0;
  // A timeout of 0 would keep the loop from ever waiting; the shortest
  // period is a millisecond.
  const ULONG period = std::max<ULONG>(ulTimeout, 1);
  {
    std::lock_guard<std::mutex> l(q->m);
    if (!q->alive) return 0;
    if (hwnd == NULLHANDLE) {
      idTimer = q->nextTimerId++;
    } else if (idTimer == 0 || idTimer > TID_USERMAX) {
      return 0;
    }
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == idTimer; });
    // Started again, a timer keeps its id and counts its new period from now.
    if (it == q->timers.end()) it = q->timers.insert(q->timers.end(), Timer{hwnd, idTimer});
    it->period = period;
    it->due = MilliSeconds() + period;
  }
  q->Wake();  // a loop waiting without a deadline takes this one
  return idTimer;
}

BOOL APIENTRY WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer) {
  OS2_ENTER_OR(FALSE);
  auto q = QueueOf(hwnd);
  if (!q) return FALSE;
  std::lock_guard<std::mutex> l(q->m);
  const auto gone = std::erase_if(
      q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == idTimer; });
  // Its WM_TIMER still waiting goes too: none comes after the stop.
  std::erase_if(q->posted, [&](const QMSG& m) {
    return m.hwnd == hwnd && m.msg == WM_TIMER && LONGFROMMP(m.mp1) == idTimer;
  });
  return gone > 0;
}

}  // extern "C"
