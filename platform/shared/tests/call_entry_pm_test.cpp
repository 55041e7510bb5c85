// The entry every call of the window manager, the secondary windows and the
// about box shares: OS2_FAULT makes a call answer its own failure value
// from the N-th use on, and a thread held by DosSuspendThread stops at the
// call.
#include <os2.h>

#include "call_entry_fixture.h"
#include "machine_fixture.h"

#include <functional>

namespace {

constexpr ULONG kDialog = 100, kAbout = 200;
const DLGITEM kItems[] = {
  {WC_FRAME, "Entry", kDialog, 10, 10, 120, 40, FS_DLGBORDER, FCF_TITLEBAR | FCF_DLGBORDER, nullptr, 0, 1},
  {WC_BUTTON, "OK", DID_OK, 10, 10, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 0, nullptr, 0, 0},
};
constexpr DLGTEMPLATE kTemplate = {2, kItems};
// The about box's records: one line (type 4, "Entry"), then the end (type 10).
constexpr char kAboutRecords[] = {4, 0, 0, 0, 'E', 'n', 't', 'r', 'y', 0, 10, 0, 0, 0};

}  // namespace

extern "C" OS2_EXPORT const RESOURCE _DLL_Resources[] = {
  {RT_DIALOG, kDialog, sizeof kTemplate, &kTemplate},
  {RT_RCDATA, kAbout, sizeof kAboutRecords, kAboutRecords},
  {0, 0, 0, nullptr},
};

namespace {

class PmCallEntry : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
  }
  void TearDown() override {
    Os2PmResetTest();
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    MachineTest::TearDown();
  }
  HAB hab = NULLHANDLE;
  HMQ hmq = NULLHANDLE;
};

// Made and gone again, so that each use starts from the same screen.
ULONG_PTR Loaded(HWND hwnd) {
  if (hwnd) WinDestroyWindow(hwnd);
  return hwnd;
}

// One call of each library, made three times under CALL:CODE:2: the first
// use does the call's work, the later ones answer the call's failure value
// and do nothing else.
TEST_F(PmCallEntry, EachLibrarysCallsAnswerTheirFailureValue) {
  struct Case {
    const char* call;
    std::function<ULONG_PTR()> make;
    ULONG_PTR failure;
  };
  const Case cases[] = {
      {"WinPostMsg", [] { return (ULONG_PTR)WinPostMsg(NULLHANDLE, WM_USER, nullptr, nullptr); },
       FALSE},
      {"WinLoadDlg",
       [] { return Loaded(WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, kDialog, nullptr)); },
       NULLHANDLE},
      {"WinSendMsg",
       [] {
         const HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, kDialog, nullptr);
         const MRESULT answer = WinSendMsg(dialog, WM_SETICON, (MPARAM)1, nullptr);
         Loaded(dialog);
         return (ULONG_PTR)answer;
       },
       0},
      {"WinMessageBox",
       [] {
         Os2PmAnswerMessageBox(nullptr, MBID_OK);
         return (ULONG_PTR)WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Entry", "Entry", 0, MB_OK);
       },
       MBID_ERROR},
      {"WinLoadSecondaryWindow",
       [] { return Loaded(WinLoadSecondaryWindow(HWND_DESKTOP, HWND_DESKTOP, nullptr, NULLHANDLE, kDialog, nullptr)); },
       NULLHANDLE},
      {"zvLoadAboutBox",
       [] {
         Os2PmFeedKeys("wait Entry\nEnter\n");
         return (ULONG_PTR)zvLoadAboutBox(1, HWND_DESKTOP, "About", 0, kAbout, 1);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Fault(std::string(c.call) + ":5:2");
    EXPECT_NE(c.make(), c.failure) << "the first use is not faulted";
    Os2PmResetTest();
    EXPECT_EQ(c.make(), c.failure);
    EXPECT_EQ(c.make(), c.failure) << "and every use after it";
    Os2PmResetTest();
  }
}

// A faulted message box is not shown: only the first of the two is logged.
TEST_F(PmCallEntry, AFaultedCallDoesNothing) {
  Fault("WinMessageBox:5:2");
  for (int use = 1; use <= 2; ++use) {
    Os2PmAnswerMessageBox(nullptr, MBID_OK);
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, use == 1 ? "First" : "Second", "Entry", 0, MB_OK);
  }
  ASSERT_EQ(Os2PmQueryMessageBoxCount(), 1u);
  OS2PMMSGBOX box{};
  ASSERT_TRUE(Os2PmQueryMessageBox(0, &box));
  EXPECT_STREQ(box.szText, "First");
}

TEST_F(PmCallEntry, AHeldThreadStopsAtAWindowManagerCall) {
  call_entry::ExpectHeldAtTheCall([] { WinIsWindow(NULLHANDLE, HWND_DESKTOP); });
}

}  // namespace
