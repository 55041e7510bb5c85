#include "pmwin_fixture.h"

#include <cstdlib>

namespace {
std::vector<Seen> gLog;

// Every test of the window manager runs headless on a machine of the build,
// whether it is started by ctest or by hand.
const bool kEnvironment = [] {
  setenv("OS2_HEADLESS", "1", 1);
  setenv("OS2_INPUT_TIMEOUT", "2", 0);
  setenv("OS2_ROOT", PM_MACHINE, 0);
  return true;
}();
}  // namespace

std::vector<Seen>& Log() { return gLog; }

int Count(ULONG msg) {
  int n = 0;
  for (const Seen& s : gLog) n += s.msg == msg;
  return n;
}

int Commands(USHORT id) {
  int n = 0;
  for (const Seen& s : gLog) n += s.msg == WM_COMMAND && SHORT1FROMMP(s.mp1) == id;
  return n;
}

int Controls(USHORT id, USHORT code) {
  int n = 0;
  for (const Seen& s : gLog)
    n += s.msg == WM_CONTROL && SHORT1FROMMP(s.mp1) == id && SHORT2FROMMP(s.mp1) == code;
  return n;
}

MRESULT EXPENTRY RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  gLog.push_back({hwnd, msg, mp1, mp2});
  // Commands are recorded, not taken for a dismissal: the tests press
  // buttons of a modeless window.
  if (msg == WM_COMMAND) return nullptr;
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

std::string ScreenText() {
  std::string s(Os2PmDumpScreen(nullptr, 0) + 1, '\0');
  Os2PmDumpScreen(s.data(), (ULONG)s.size());
  s.resize(s.size() - 1);
  return s;
}

void Keys(const char* script) {
  ASSERT_EQ(Os2PmFeedKeys(script), 0u) << script;
  Os2PmDispatchPending();
}

void PmTest::SetUp() {
  gLog.clear();
  hab = WinInitialize(0);
  ASSERT_NE(hab, NULLHANDLE);
  hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_NE(hmq, NULLHANDLE);
}

void PmTest::TearDown() {
  Os2PmResetTest();
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

HWND PmTest::LoadMain(PFNWP proc) {
  HWND h = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, proc, NULLHANDLE, kMainDialog, nullptr);
  EXPECT_NE(h, NULLHANDLE);
  WinShowWindow(h, TRUE);
  Os2PmDispatchPending();
  return h;
}
