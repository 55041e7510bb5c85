// Timers: WM_TIMER at the period with the timer's id, one waiting at most,
// none after a stop or the window's end, and a loop blocked in WinGetMsg or
// in a modal dialog woken at the deadline.
#include <chrono>
#include <thread>

#include "pmwin_fixture.h"

namespace {

using PmTimers = PmTest;
using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t0) {
  return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// The next message, with a WM_USER posted after `ms` from another thread so
// that a loop with no timer left does not wait for ever.
QMSG NextWithin(HAB hab, HWND h, int ms) {
  std::thread poster([h, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    WinPostMsg(h, WM_USER, nullptr, nullptr);
  });
  QMSG q{};
  WinGetMsg(hab, &q, NULLHANDLE, 0, 0);
  poster.join();
  return q;
}

TEST_F(PmTimers, PostsAtItsPeriodWithItsIdUntilStopped) {
  HWND h = LoadMain();
  ASSERT_EQ(WinStartTimer(hab, h, 7, 30), 7u);
  const auto t0 = Clock::now();
  QMSG q;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.hwnd, h);
    EXPECT_EQ(q.msg, (ULONG)WM_TIMER);
    EXPECT_EQ(LONGFROMMP(q.mp1), 7u);
  }
  EXPECT_GE(MsSince(t0), 4 * 30 - 5) << "four periods passed";
  EXPECT_TRUE(WinStopTimer(hab, h, 7));
  EXPECT_FALSE(WinStopTimer(hab, h, 7)) << "a stopped timer is gone";
  EXPECT_EQ(NextWithin(hab, h, 150).msg, (ULONG)WM_USER) << "no WM_TIMER after the stop";
}

TEST_F(PmTimers, ALoopThatFallsBehindGetsOneMessageAndAStopTakesItBack) {
  HWND h = LoadMain();
  ASSERT_EQ(WinStartTimer(hab, h, 3, 10), 3u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  QMSG q;
  int timers = 0;
  const auto t0 = Clock::now();
  while (WinPeekMsg(hab, &q, NULLHANDLE, WM_TIMER, WM_TIMER, PM_REMOVE)) ++timers;
  // Ten periods went by unseen and give one message. Each one more came due
  // a period after the last while the peeks ran, which a loaded machine may
  // stretch (a millisecond for the clocks' rounding).
  EXPECT_GE(timers, 1);
  EXPECT_LE(timers, 1 + (MsSince(t0) + 1) / 10) << "a backlog of WM_TIMER";
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(WinPeekMsg(hab, &q, NULLHANDLE, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_TRUE(WinStopTimer(hab, h, 3));
  EXPECT_FALSE(WinPeekMsg(hab, &q, NULLHANDLE, WM_TIMER, WM_TIMER, PM_NOREMOVE))
      << "the waiting WM_TIMER went with the stop";
}

TEST_F(PmTimers, ADestroyedWindowsTimersEnd) {
  HWND h = LoadMain();
  HWND button = WinWindowFromID(h, kCancel);
  HWND other = LoadMain();
  ASSERT_EQ(WinStartTimer(hab, h, 1, 10), 1u);
  ASSERT_EQ(WinStartTimer(hab, button, 2, 10), 2u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(WinDestroyWindow(h));
  EXPECT_FALSE(WinStopTimer(hab, h, 1));
  EXPECT_FALSE(WinStopTimer(hab, button, 2)) << "a child's timers go with it";
  EXPECT_EQ(WinStartTimer(hab, h, 1, 10), 0u) << "no timer for a stale window";
  EXPECT_EQ(NextWithin(hab, other, 100).msg, (ULONG)WM_USER);
}

TEST_F(PmTimers, BadArgumentsAndTheQueuesOwnTimers) {
  HWND h = LoadMain();
  EXPECT_EQ(WinStartTimer(hab, h, 0, 10), 0u);
  EXPECT_EQ(WinStartTimer(hab, h, TID_USERMAX + 1, 10), 0u) << "ids above TID_USERMAX are the system's";
  EXPECT_EQ(WinStartTimer(hab, HWND_DESKTOP, 1, 10), 0u);
  const ULONG a = WinStartTimer(hab, NULLHANDLE, 0, 20);
  const ULONG b = WinStartTimer(hab, NULLHANDLE, 0, 1000);
  EXPECT_GT(a, (ULONG)TID_USERMAX);
  EXPECT_NE(a, b);
  QMSG q;
  ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
  EXPECT_EQ(q.hwnd, NULLHANDLE);
  EXPECT_EQ(q.msg, (ULONG)WM_TIMER);
  EXPECT_EQ(LONGFROMMP(q.mp1), a);
  EXPECT_TRUE(WinStopTimer(hab, NULLHANDLE, a));
  EXPECT_TRUE(WinStopTimer(hab, NULLHANDLE, b));
}

TEST_F(PmTimers, ATimerStartedFromAnotherThreadWakesABlockedLoop) {
  HWND h = LoadMain();
  // Taken before the starter exists, so that no delay of this thread can
  // put it after the starter's pause began.
  const auto t0 = Clock::now();
  std::thread starter([this, h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(WinStartTimer(hab, h, 9, 20), 9u);
  });
  QMSG q;
  ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
  starter.join();
  EXPECT_EQ(q.msg, (ULONG)WM_TIMER);
  EXPECT_EQ(LONGFROMMP(q.mp1), 9u);
  EXPECT_GE(MsSince(t0), 30 + 20 - 5);
  WinStopTimer(hab, h, 9);
}

// Ends its dialog at the third WM_TIMER; the timer is its only event.
int gTicks = 0;
MRESULT EXPENTRY TickingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, 1, 15);
  if (msg == WM_TIMER && LONGFROMMP(mp1) == 1 && ++gTicks == 3) {
    WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, 1);
    WinDismissDlg(hwnd, 77);
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(PmTimers, ATimerWakesAModalLoopWithNoInput) {
  HWND h = LoadMain();
  gTicks = 0;
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, h, TickingProc, NULLHANDLE, kModalDialog, nullptr), 77u);
  EXPECT_EQ(gTicks, 3);
}

}  // namespace
