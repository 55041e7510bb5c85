// Input scripts as OS2_INPUT hands them over: any bytes are read as lines
// of keys, waits and clicks, and then run against a small dialog (a wait
// that is not met ends the run, as it would hold a program).
#include <os2.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "pmwin_internal.h"

namespace {

const DLGITEM kItems[] = {
    {WC_FRAME, "Fuzz", 1, 10, 10, 200, 80, FS_DLGBORDER, FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, nullptr, 0, 4},
    {WC_LISTBOX, nullptr, 10, 10, 30, 80, 40, WS_VISIBLE | WS_TABSTOP | LS_MULTIPLESEL, 0, nullptr, 0, 0},
    {WC_ENTRYFIELD, "", 11, 100, 50, 80, 8, WS_VISIBLE | WS_TABSTOP, 0, nullptr, 0, 0},
    {WC_BUTTON, "~OK", 12, 100, 10, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 0, nullptr, 0, 0},
    {WC_BUTTON, "~Cancel", 13, 150, 10, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, nullptr, 0, 0},
};

HWND Window() {
  static HWND h = [] {
    setenv("OS2_HEADLESS", "1", 1);
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    const DLGTEMPLATE t{5, kItems};
    // Commands and closing do nothing here, so any keys leave it standing.
    auto proc = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
      if (msg == WM_COMMAND || msg == WM_SYSCOMMAND || msg == WM_CLOSE) return nullptr;
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
    };
    HWND w = WinCreateDlg(HWND_DESKTOP, HWND_DESKTOP, proc, &t, nullptr);
    for (const char* s : {"one", "two", "three", "four", "five", "six", "seven"})
      WinSendDlgItemMsg(w, 10, LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM)s);
    WinShowWindow(w, TRUE);
    return w;
  }();
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Window();
  std::vector<pm::InputEvent> events;
  std::string error;
  const std::string script((const char*)data, size);
  if (pm::ParseScript(script, &events, &error) != 0) return 0;
  // Waits would hold the run until their time-out: they are left out.
  std::vector<pm::InputEvent> run;
  for (auto& e : events)
    if (e.kind != pm::InputEvent::kWait) run.push_back(e);
  // An open system menu waits for a key of its own: Escape closes it.
  pm::InputEvent escape;
  (void)pm::KeyFromName("Escape", &escape.key);  // a name the table always holds
  run.push_back(escape);
  pm::PushInput(std::move(run));
  Os2PmDispatchPending();
  pm::ClearInput();
  return 0;
}
