// Secondary windows: made like dialogs, but modeless main windows whose
// buttons do not dismiss them and whose Close ends the program's loop.
#include <gtest/gtest.h>
#include <os2.h>

namespace {

// Runs a small dialog template as a main window and checks its creation, its buttons, its Close
// and a missing template. MainProc counts messages in globals and then hands each one to the
// default procedure, so the tests see the default behaviour. The fixture zeroes the counters and
// makes the message queue before a window is loaded.
constexpr ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
const DLGITEM kMain[] = {
  {WC_FRAME, "Main", 1000, 10, 10, 200, 80, FS_DLGBORDER, FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, nullptr, 0, 2},
  {WC_LISTBOX, nullptr, 1024, 10, 30, 100, 40, WS_VISIBLE | WS_TABSTOP, 0, nullptr, 0, 0},
  {WC_BUTTON, "Cancel", DID_CANCEL, 120, 10, 50, 14, kButton, 0, nullptr, 0, 0},
};
constexpr DLGTEMPLATE kMainT = {3, kMain};

}  // namespace

extern "C" OS2_EXPORT const RESOURCE _DLL_Resources[] = {
  {RT_DIALOG, 1000, sizeof kMainT, &kMainT},
  {0, 0, 0, nullptr},
};

namespace {

int gInit = 0, gCommands = 0, gDestroy = 0;
// Holds the answer of WinIsWindowVisible, not an item count. It starts at 99 so that a WM_INITDLG
// that did not run cannot pass for the expected 0.
ULONG gItemsAtInit = 99;

MRESULT EXPENTRY MainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      ++gInit;
      WinSendDlgItemMsg(hwnd, 1024, LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM) "feature");
      gItemsAtInit = WinIsWindowVisible(hwnd);
      break;
    case WM_COMMAND:
      ++gCommands;
      break;
    case WM_DESTROY:
      ++gDestroy;
      break;
  }
  return WinDefSecondaryWindowProc(hwnd, msg, mp1, mp2);
}

class Secondary : public ::testing::Test {
 protected:
  void SetUp() override {
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    gInit = gCommands = gDestroy = 0;
  }
  // Windows go first, while their queue and anchor block still exist.
  void TearDown() override {
    Os2PmResetTest();
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  }
  HAB hab;
  HMQ hmq;
};

TEST_F(Secondary, LoadsLikeADialogAndStaysOpenOnItsButtons) {
  HWND h = WinLoadSecondaryWindow(HWND_DESKTOP, HWND_DESKTOP, MainProc, NULLHANDLE, 1000, nullptr);
  ASSERT_NE(h, NULLHANDLE);
  EXPECT_EQ(gInit, 1);
  EXPECT_EQ(gItemsAtInit, 0u) << "WM_INITDLG comes before the window shows";
  EXPECT_EQ(SHORT1FROMMR(WinSendDlgItemMsg(h, 1024, LM_QUERYITEMCOUNT, nullptr, nullptr)), 1);
  WinShowWindow(h, TRUE);
  // Enter and Escape each lead to one WM_COMMAND, hence the count of 2 once the queue is drained.
  ASSERT_EQ(Os2PmFeedKeys("Tab\nEnter\nEscape"), 0u);
  Os2PmDispatchPending();
  EXPECT_EQ(gCommands, 2) << "the button and Escape";
  EXPECT_TRUE(WinIsWindowVisible(h)) << "a secondary window is not dismissed by its commands";
  EXPECT_TRUE(WinDestroySecondaryWindow(h));
  EXPECT_EQ(gDestroy, 1);
  EXPECT_FALSE(WinDestroySecondaryWindow(h));
}

TEST_F(Secondary, CloseFromTheSystemMenuEndsTheLoop) {
  HWND h = WinLoadSecondaryWindow(HWND_DESKTOP, HWND_DESKTOP, MainProc, NULLHANDLE, 1000, nullptr);
  WinShowWindow(h, TRUE);
  ASSERT_EQ(Os2PmFeedKeys("M-Space\nwait Close\nc"), 0u);
  QMSG q;
  int dispatched = 0;
  // WinGetMsg answers FALSE on WM_QUIT. The limit of 100 turns a Close that keeps producing
  // messages without quitting into a failure.
  while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) {
    WinDispatchMsg(hab, &q);
    ASSERT_LT(++dispatched, 100);
  }
  EXPECT_EQ(q.msg, (ULONG)WM_QUIT);
  // WM_CLOSE only posts WM_QUIT, so the window outlives the loop and is destroyed by hand.
  EXPECT_TRUE(WinIsWindow(hab, h));
  WinDestroySecondaryWindow(h);
}

TEST_F(Secondary, AMissingTemplateLoadsNothing) {
  EXPECT_EQ(WinLoadSecondaryWindow(HWND_DESKTOP, HWND_DESKTOP, MainProc, NULLHANDLE, 4711, nullptr), NULLHANDLE);
  EXPECT_EQ(gInit, 0);
}

}  // namespace
