// Benchmarks of the window manager, headless: the time from a key arriving
// to the screen composed anew (what the terminal backend then hands to
// ncurses), with its 99th percentile, and the load and first paint of a
// dialog of 50 controls.
#include <benchmark/benchmark.h>
#include <os2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs while globals are initialised, before main, so the variable is set before TheSession first
// calls WinInitialize; the last argument, 1, overwrites a value already in the environment.
const bool kHeadless = [] {
  setenv("OS2_HEADLESS", "1", 1);
  return true;
}();

// Members are initialised in the order declared, so hab has to stay above hmq, whose creation
// takes it.
struct Session {
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
};
// The session is made on the first call and then shared by both benchmarks, so its set-up stays
// out of their timed loops.
Session& TheSession() {
  static Session s;
  return s;
}

constexpr ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// The main window's shape: two multiple-selection lists, buttons, fields.
const DLGITEM kMain[] = {
    {WC_FRAME, "Kelvanor", 1000, 8, 20, 303, 157, FS_DLGBORDER, FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, nullptr, 0, 8},
    {WC_LISTBOX, nullptr, 1024, 8, 80, 114, 65, WS_VISIBLE | WS_TABSTOP | LS_MULTIPLESEL, 0, nullptr, 0, 0},
    {WC_BUTTON, "~Add >", 1017, 128, 131, 49, 11, kButton, 0, nullptr, 0, 0},
    {WC_BUTTON, "< ~Remove", 1018, 128, 115, 49, 11, kButton, 0, nullptr, 0, 0},
    {WC_LISTBOX, nullptr, 1025, 181, 80, 114, 65, WS_VISIBLE | WS_TABSTOP | LS_MULTIPLESEL, 0, nullptr, 0, 0},
    {WC_ENTRYFIELD, "C:\\KELVANOR", 1023, 206, 65, 87, 8, WS_VISIBLE | WS_TABSTOP, 0, nullptr, 0, 0},
    {WC_STATIC, "~Information", 1021, 8, 25, 288, 37, WS_VISIBLE | SS_GROUPBOX, 0, nullptr, 0, 0},
    {WC_BUTTON, "Install", 1014, 48, 5, 58, 14, kButton | BS_DEFAULT, 0, nullptr, 0, 0},
    {WC_BUTTON, "Cancel", 2, 122, 5, 58, 14, kButton, 0, nullptr, 0, 0},
};

void KeyToScreen(benchmark::State& state) {
  TheSession();
  // Nine entries: the frame, whose last field is 8, and the eight controls after it. A control
  // added to kMain has to be counted in that field too.
  const DLGTEMPLATE t{sizeof kMain / sizeof kMain[0], kMain};
  HWND h = WinCreateDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, &t, nullptr);
  std::vector<std::string> items;
  for (int i = 0; i < 200; ++i) items.push_back("Feature group number " + std::to_string(i));
  for (ULONG id : {1024u, 1025u})
    for (auto& s : items) WinSendDlgItemMsg(h, id, LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM)s.c_str());
  WinShowWindow(h, TRUE);
  // Handles what creating, filling and showing the dialog queued, so that the first timed key does
  // not pay for it.
  Os2PmDispatchPending();
  std::string screen(8192, '\0');
  std::vector<double> times;
  // Down through the list and back, selecting on the way.
  const char* keys[] = {"Down", "Space", "NPage", "Up", "Space", "PPage", "Tab", "BTab"};
  size_t k = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The eight keys repeat in order, so the ninth pass sends "Down" again; the dialog keeps its
    // state from pass to pass.
    Os2PmFeedKeys(keys[k++ % (sizeof keys / sizeof keys[0])]);
    Os2PmDispatchPending();
    Os2PmDumpScreen(screen.data(), (ULONG)screen.size());
    // The clock is read before push_back runs, so growth of the vector is not in the sample,
    // though it is in the library's own time.
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // The samples are sorted, so an index is a rank: of 1000 samples it takes number 990, with nine
  // after it.
  state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters["max_ms"] = times.back();
  WinDestroyWindow(h);
}
BENCHMARK(KeyToScreen)->Unit(benchmark::kMicrosecond);

void LoadAndPaintFiftyControls(benchmark::State& state) {
  TheSession();
  std::vector<DLGITEM> items;
  std::vector<std::string> texts;
  // The items keep c_str() pointers into these strings. Without the reserve, a growing vector
  // would move the short strings and leave those pointers dangling.
  texts.reserve(50);
  items.push_back({WC_FRAME, "Fifty", 1, 0, 0, 300, 200, FS_DLGBORDER, FCF_TITLEBAR | FCF_DLGBORDER, nullptr, 0, 50});
  for (int i = 0; i < 50; ++i) {
    texts.push_back("Control ~" + std::to_string(i));
    // Five columns 58 apart and ten rows 17 apart: control 49 lands at x = 8 + 4 * 58 = 240, y =
    // 10 + 9 * 17 = 163, inside the 300 by 200 frame.
    const LONG x = 8 + (i % 5) * 58, y = 10 + (i / 5) * 17;
    // The four kinds take turns, which makes 13 buttons, 13 texts, 12 entry fields and 12 list
    // boxes.
    switch (i % 4) {
      case 0: items.push_back({WC_BUTTON, texts.back().c_str(), (ULONG)(100 + i), x, y, 54, 14, kButton, 0, nullptr, 0, 0}); break;
      case 1: items.push_back({WC_STATIC, texts.back().c_str(), (ULONG)(100 + i), x, y, 54, 8, WS_VISIBLE | SS_TEXT | DT_CENTER, 0, nullptr, 0, 0}); break;
      case 2: items.push_back({WC_ENTRYFIELD, texts.back().c_str(), (ULONG)(100 + i), x, y, 54, 8, WS_VISIBLE | WS_TABSTOP, 0, nullptr, 0, 0}); break;
      case 3: items.push_back({WC_LISTBOX, nullptr, (ULONG)(100 + i), x, y, 54, 16, WS_VISIBLE | WS_TABSTOP, 0, nullptr, 0, 0}); break;
    }
  }
  // The template points into items, so nothing may be added to the vector from here on.
  const DLGTEMPLATE t{(ULONG)items.size(), items.data()};
  std::string screen(16384, '\0');
  for (auto _ : state) {
    HWND h = WinCreateDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, &t, nullptr);
    WinShowWindow(h, TRUE);
    Os2PmDispatchPending();
    Os2PmDumpScreen(screen.data(), (ULONG)screen.size());
    benchmark::DoNotOptimize(screen.data());
    // Destroying the dialog is part of the measured time, and keeps dialogs from piling up over
    // the passes.
    WinDestroyWindow(h);
  }
}
BENCHMARK(LoadAndPaintFiftyControls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
