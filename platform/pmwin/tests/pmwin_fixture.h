// What the window manager's tests share: a queue for the test's thread, the
// messages a dialog procedure saw, the screen and the keys.
#ifndef PMWIN_TESTS_PMWIN_FIXTURE_H
#define PMWIN_TESTS_PMWIN_FIXTURE_H

#include <gtest/gtest.h>
#include <os2.h>

#include <string>
#include <vector>

// Dialogs of the tests' resource table (test_resources.cpp).
enum {
  kMainDialog = 10,      // 303 x 157, every control
  kUnknownClass = 11,    // a control of a class that does not exist
  kBadCounts = 12,       // children counted past the end
  kDisabledFirst = 13,   // its first tab stop is disabled
  kModalDialog = 14,     // a small dialog with OK and Cancel
  kIcon = 99,
};
// Controls of kMainDialog.
enum {
  kAvailable = 1024, kChosen = 1025, kAdd = 1017, kRemove = 1018, kAll = 1019, kNone = 1020,
  kTarget = 1023, kInstall = 1014, kCancel = 2, kHelp = 1015, kTitle = 1022, kGroup = 1021,
  kSingle = 1030, kRect = 1201,
};
enum { kModalEntry = 141, kModalAsk = 142 };

struct Seen {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1, mp2;
};

// The messages dialog procedures of the tests saw, in order.
std::vector<Seen>& Log();
// Counts of one message, or of WM_COMMAND/WM_CONTROL with one id and code.
int Count(ULONG msg);
int Commands(USHORT id);
int Controls(USHORT id, USHORT code);
// A dialog procedure that records and passes everything on.
MRESULT EXPENTRY RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

std::string ScreenText();
// Feeds input lines and dispatches until the queue is idle.
void Keys(const char* script);

class PmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  HWND LoadMain(PFNWP proc = RecordingProc);
  HWND Focus() const { return WinQueryFocus(HWND_DESKTOP); }
  USHORT FocusId() const { return WinQueryWindowUShort(Focus(), QWS_ID); }
  HAB hab = NULLHANDLE;
  HMQ hmq = NULLHANDLE;
};

#endif
