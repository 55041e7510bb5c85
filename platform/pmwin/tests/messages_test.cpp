// The message machinery: queues, posts from other threads, sends (also to
// another thread's windows), WM_QUIT, WM_INITDLG before a dialog shows,
// WM_PAINT when it shows and when it is invalidated, WM_DESTROY, and the
// failures of stale handles and bad templates.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "pmwin_fixture.h"

namespace {

using PmMessages = PmTest;

TEST_F(PmMessages, PostFromAnotherThreadWakesTheLoop) {
  HWND h = LoadMain();
  std::thread poster([h] {
    // The delay gives the test's thread time to block in WinGetMsg, so the post has to wake a
    // waiting loop instead of being found in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(WinPostMsg(h, WM_USER + 5, MPFROMLONG(7), nullptr));
  });
  QMSG q;
  ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
  poster.join();
  EXPECT_EQ(q.hwnd, h);
  EXPECT_EQ(q.msg, (ULONG)WM_USER + 5);
  EXPECT_EQ(LONGFROMMP(q.mp1), 7u);
}

TEST_F(PmMessages, PostedMessagesKeepTheirOrderAndQuitEndsTheLoop) {
  HWND h = LoadMain();
  for (ULONG i = 0; i < 3; ++i) ASSERT_TRUE(WinPostMsg(h, WM_USER + i, nullptr, nullptr));
  ASSERT_TRUE(WinPostMsg(h, WM_QUIT, nullptr, nullptr));
  QMSG q;
  std::vector<ULONG> got;
  // WinGetMsg answers FALSE for WM_QUIT, so the quit ends the loop without being added to got or
  // dispatched. It is still written to q, which the last check relies on.
  while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) {
    got.push_back(q.msg);
    WinDispatchMsg(hab, &q);
  }
  EXPECT_EQ(got, (std::vector<ULONG>{WM_USER, WM_USER + 1, WM_USER + 2}));
  EXPECT_EQ(q.msg, (ULONG)WM_QUIT);
}

// Doubles mp1 for one message, so 21 comes back as 42, a result that neither an echo of the
// parameter nor a default of 0 could give.
MRESULT EXPENTRY AnswerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER + 1) return (MRESULT)((ULONG_PTR)mp1 * 2);
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// No message loop runs in this test: a send to a window of the same thread calls its procedure
// directly and returns once that has answered.
TEST_F(PmMessages, SendCallsTheProcedureAndAnswersItsResult) {
  HWND h = LoadMain(AnswerProc);
  EXPECT_EQ((ULONG_PTR)WinSendMsg(h, WM_USER + 1, (MPARAM)21, nullptr), 42u);
}

TEST_F(PmMessages, InitDlgRunsInsideTheLoadBeforeTheWindowShows) {
  // The statics let the lambda stay without captures, as it must to convert to a plain window
  // procedure pointer. Both start with the value the test does not expect, so a WM_INITDLG that
  // never arrives fails the checks.
  static bool visibleAtInit = true;
  static PVOID createParams = nullptr;
  auto proc = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_INITDLG) {
      visibleAtInit = WinIsWindowVisible(hwnd);
      createParams = mp2;
      // Filling the list here also shows that the dialog's controls exist before WM_INITDLG is
      // sent; the count of 3 after the load confirms that the items were kept.
      for (const char* t : {"one", "two", "three"})
        WinSendDlgItemMsg(hwnd, kAvailable, LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM)t);
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
  };
  int data = 0;
  HWND h = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, proc, NULLHANDLE, kMainDialog, &data);
  ASSERT_NE(h, NULLHANDLE);
  EXPECT_FALSE(visibleAtInit);
  EXPECT_EQ(createParams, &data);
  EXPECT_EQ(SHORT1FROMMR(WinSendDlgItemMsg(h, kAvailable, LM_QUERYITEMCOUNT, nullptr, nullptr)), 3);
}

TEST_F(PmMessages, PaintOnFirstShowingAndOnInvalidation) {
  // LoadMain is not used because it shows the window and dispatches, which would paint it before
  // the first count.
  HWND h = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingProc, NULLHANDLE, kMainDialog, nullptr);
  Os2PmDispatchPending();
  EXPECT_EQ(Count(WM_PAINT), 0) << "a hidden window is not painted";
  WinShowWindow(h, TRUE);
  Os2PmDispatchPending();
  EXPECT_EQ(Count(WM_PAINT), 1);
  // Painting must also have made the window valid. If it stayed invalid, this second dispatch
  // would paint again and the count would become 2.
  Os2PmDispatchPending();
  EXPECT_EQ(Count(WM_PAINT), 1) << "nothing changed";
  WinInvalidateRect(h, nullptr, FALSE);
  Os2PmDispatchPending();
  EXPECT_EQ(Count(WM_PAINT), 2);
}

TEST_F(PmMessages, DestroySendsWmDestroyAndLeavesAStaleHandle) {
  HWND h = LoadMain();
  // The child's handle has to be taken now, since it cannot be looked up through its parent once
  // that is destroyed.
  HWND button = WinWindowFromID(h, kCancel);
  ASSERT_TRUE(WinDestroyWindow(h));
  EXPECT_EQ(Count(WM_DESTROY), 1);
  EXPECT_FALSE(WinIsWindow(hab, h));
  EXPECT_FALSE(WinIsWindow(hab, button)) << "children go with their parent";
  EXPECT_FALSE(WinPostMsg(h, WM_USER, nullptr, nullptr));
}

TEST_F(PmMessages, QuitDuringAModalDialogEndsItAndReachesTheOuterLoop) {
  HWND main = LoadMain();
  HWND dlg = WinLoadDlg(HWND_DESKTOP, main, nullptr, NULLHANDLE, kModalDialog, nullptr);
  // The quit is queued before the modal loop starts, so WinProcessDlg meets it without any input
  // and ends with 0 instead of the id of a button.
  ASSERT_TRUE(WinPostMsg(main, WM_QUIT, nullptr, nullptr));
  EXPECT_EQ(WinProcessDlg(dlg), 0u);
  EXPECT_FALSE(WinIsWindowVisible(dlg));
  QMSG q;
  // The modal loop has already met the quit, so it must have left it or put it back for this outer
  // call to see it.
  EXPECT_FALSE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
  EXPECT_EQ(q.msg, (ULONG)WM_QUIT);
}

TEST_F(PmMessages, StaleAndZeroHandlesAnswerFailure) {
  HWND stale = LoadMain();
  WinDestroyWindow(stale);
  char buf[16] = "x";
  SWP swp;
  RECTL rcl;
  // One handle that was valid until just now, the null handle and an arbitrary number take the
  // same checks.
  for (HWND h : {stale, (HWND)0, (HWND)0x7fffffff}) {
    SCOPED_TRACE(h);
    // Zero is replaced by 0x123 for the post alone, because on this platform a post to a null
    // window goes to the calling thread's own queue.
    EXPECT_FALSE(WinPostMsg(h ? h : (HWND)0x123, WM_USER, nullptr, nullptr));
    EXPECT_EQ(WinSendMsg(h, WM_USER, nullptr, nullptr), nullptr);
    EXPECT_FALSE(WinDestroyWindow(h));
    EXPECT_FALSE(WinShowWindow(h, TRUE));
    EXPECT_FALSE(WinEnableWindow(h, FALSE));
    EXPECT_FALSE(WinSetWindowPos(h, HWND_TOP, 0, 0, 1, 1, SWP_MOVE | SWP_SIZE));
    EXPECT_FALSE(WinQueryWindowPos(h, &swp));
    EXPECT_FALSE(WinQueryWindowRect(h, &rcl));
    EXPECT_FALSE(WinSetWindowText(h, "x"));
    EXPECT_EQ(WinQueryWindowText(h, sizeof buf, buf), 0);
    EXPECT_EQ(WinWindowFromID(h, 1), NULLHANDLE);
    EXPECT_FALSE(WinDismissDlg(h, 1));
    EXPECT_EQ(WinProcessDlg(h), 0u);
    EXPECT_EQ(WinGetPS(h), NULLHANDLE);
    EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, h));
  }
}

TEST_F(PmMessages, APostToAQueueThatIsGoneFails) {
  HWND other = NULLHANDLE;
  std::thread t([&] {
    HAB hab2 = WinInitialize(0);
    HMQ hmq2 = WinCreateMsgQueue(hab2, 0);
    other = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, NULLHANDLE, kModalDialog, nullptr);
    // This post succeeds while the queue exists, so the failure after the join is due to the end
    // of the queue and not to a window that never worked.
    EXPECT_TRUE(WinPostMsg(other, WM_USER, nullptr, nullptr));
    WinDestroyMsgQueue(hmq2);
    WinTerminate(hab2);
  });
  t.join();
  ASSERT_NE(other, NULLHANDLE);
  EXPECT_FALSE(WinPostMsg(other, WM_USER, nullptr, nullptr));
}

// A send to a window of another thread is answered by that thread, in its
// message loop, while the sender waits.
std::thread::id gAnsweredOn;
MRESULT EXPENTRY ThreadAnswerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER + 1) {
    gAnsweredOn = std::this_thread::get_id();
    return (MRESULT)((ULONG_PTR)mp1 * 2);
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(PmMessages, ASendFromAnotherThreadIsAnsweredByTheWindowsThread) {
  HWND h = LoadMain(ThreadAnswerProc);
  // A default id equals that of no running thread, so the last check fails if the procedure was
  // never called.
  gAnsweredOn = {};
  ULONG_PTR answer = 0;
  std::thread sender([&] {  // a thread with no queue of its own
    answer = (ULONG_PTR)WinSendMsg(h, WM_USER + 1, (MPARAM)21, nullptr);
    // Posted only after the send has returned. The main thread answers the send inside WinGetMsg,
    // which keeps waiting and returns for this message.
    WinPostMsg(h, WM_USER + 9, nullptr, nullptr);
  });
  QMSG q;
  ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
  sender.join();
  EXPECT_EQ(q.msg, (ULONG)WM_USER + 9) << "the sent message came out of the queue";
  EXPECT_EQ(answer, 42u);
  EXPECT_EQ(gAnsweredOn, std::this_thread::get_id());
}

// Two threads that send to each other: the one waiting for its answer
// answers the other's send meanwhile.
// Each procedure answers differently off its own thread.
HWND gOtherWindow = NULLHANDLE;
std::thread::id gMainThread;
// The sum tells which threads answered: 10 + 1 = 11 when both procedures ran on their own threads,
// 110, 1001 or 1100 when one or both did not, and 1 when the back send got 0.
MRESULT EXPENTRY AskBackProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER + 1)
    return (MRESULT)((ULONG_PTR)WinSendMsg(gOtherWindow, WM_USER + 2, nullptr, nullptr) +
                     (std::this_thread::get_id() == gMainThread ? 1 : 100));
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
// Here gAnsweredOn holds the id of the second thread, which stores it before it loads this
// procedure's window.
MRESULT EXPENTRY AnswerBackProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER + 2) return (MRESULT)(ULONG_PTR)(std::this_thread::get_id() == gAnsweredOn ? 10 : 1000);
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(PmMessages, ThreadsSendingToEachOtherBothGetTheirAnswers) {
  HWND h = LoadMain(AskBackProc);
  // Set before the second thread starts, as AskBackProc compares against it as soon as that
  // thread's send arrives.
  gMainThread = std::this_thread::get_id();
  ULONG_PTR answer = 0;
  std::thread other([&] {
    HAB hab2 = WinInitialize(0);
    HMQ hmq2 = WinCreateMsgQueue(hab2, 0);
    gAnsweredOn = std::this_thread::get_id();
    gOtherWindow = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, AnswerBackProc, NULLHANDLE, kModalDialog, nullptr);
    // This thread runs no message loop, so WM_USER + 2 can be answered only from within this
    // waiting send.
    answer = (ULONG_PTR)WinSendMsg(h, WM_USER + 1, nullptr, nullptr);
    WinPostMsg(h, WM_USER + 9, nullptr, nullptr);
    WinDestroyMsgQueue(hmq2);
    WinTerminate(hab2);
  });
  QMSG q;
  ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
  other.join();
  EXPECT_EQ(q.msg, (ULONG)WM_USER + 9);
  EXPECT_EQ(answer, 11u) << "the back send was answered on the wrong thread or not at all";
}

// A queue destroyed with sends still waiting answers them with 0, and its
// windows' procedures never see them.
TEST_F(PmMessages, SendsToAQueueThatGoesAwayAnswerZero) {
  // Atomic because the procedure would count on the owner's thread while the test reads here.
  static std::atomic<int> seen{0};
  seen = 0;
  auto proc = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    // Counts the call and answers 5, so a send that did reach the procedure shows both in its
    // result and in seen.
    if (msg == WM_USER + 1) return (MRESULT)(ULONG_PTR)(++seen, 5);
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
  };
  HEV loaded = NULLHANDLE;
  ASSERT_EQ(DosCreateEventSem(nullptr, &loaded, 0, FALSE), NO_ERROR);
  HWND w = NULLHANDLE;
  std::thread owner([&] {
    HAB hab2 = WinInitialize(0);
    HMQ hmq2 = WinCreateMsgQueue(hab2, 0);
    w = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, proc, NULLHANDLE, kModalDialog, nullptr);
    // Posted after w is assigned, so the test's thread reads a finished handle once its wait ends.
    DosPostEventSem(loaded);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the send waits meanwhile
    WinDestroyMsgQueue(hmq2);
    WinTerminate(hab2);
  });
  ASSERT_EQ(DosWaitEventSem(loaded, 5000), NO_ERROR);
  // Sent while the owner sleeps without reading its queue; destroying the queue is what releases
  // this call.
  EXPECT_EQ(WinSendMsg(w, WM_USER + 1, nullptr, nullptr), nullptr);
  owner.join();
  // The owner is gone by now, so this send has no queue to wait in and must fail at once with the
  // same 0.
  EXPECT_EQ(WinSendMsg(w, WM_USER + 1, nullptr, nullptr), nullptr);
  EXPECT_EQ(seen, 0);
  DosCloseEventSem(loaded);
}

// A thread waiting for messages waits at a safe point of the base services,
// so it can be ended (or held) there like any thread of the platform.
HEV gQueueReady = NULLHANDLE;

void APIENTRY WaitForMessages(ULONG_PTR) {
  HAB hab = WinInitialize(0);
  WinCreateMsgQueue(hab, 0);
  // Signals that the queue exists, not that the thread is already waiting in WinGetMsg; the test
  // adds a short sleep for that gap.
  DosPostEventSem(gQueueReady);
  QMSG q;
  while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &q);
}

TEST_F(PmMessages, AThreadWaitingInWinGetMsgCanBeEnded) {
  ASSERT_EQ(DosCreateEventSem(nullptr, &gQueueReady, 0, FALSE), NO_ERROR);
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, WaitForMessages, 0, 0, 0), NO_ERROR);
  ASSERT_EQ(DosWaitEventSem(gQueueReady, 5000), NO_ERROR);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into its wait
  // Shared with the detached thread, so the promise outlives the test's scope if DosKillThread
  // returns only after the test has given up.
  auto killed = std::make_shared<std::promise<APIRET>>();
  std::future<APIRET> done = killed->get_future();
  // The kill runs on a thread of its own because it may block until its target ends. Detached, it
  // lets the wait below fail after 5 seconds instead of hanging the whole test program.
  std::thread([killed, tid] { killed->set_value(DosKillThread(tid)); }).detach();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "DosKillThread still waits for a thread blocked in WinGetMsg";
  EXPECT_EQ(done.get(), NO_ERROR);
  DosCloseEventSem(gQueueReady);
}

TEST_F(PmMessages, BadTemplatesAndMissingResourcesLoadNothing) {
  // A template with an unknown control class, one whose child count runs past its end, and an id
  // that no resource has.
  for (ULONG id : {(ULONG)kUnknownClass, (ULONG)kBadCounts, 4242u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingProc, NULLHANDLE, id, nullptr), NULLHANDLE);
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingProc, NULLHANDLE, id, nullptr), (ULONG)DID_ERROR);
  }
  // Refused templates must fail before the dialog procedure is told of any dialog, through either
  // way of loading.
  EXPECT_EQ(Count(WM_INITDLG), 0);
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 11), NULLHANDLE) << "nothing of a refused template stays";
  EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 4242), NULLHANDLE);
  EXPECT_EQ(WinCreateDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, nullptr, nullptr), NULLHANDLE);
}

}  // namespace
