// Drawing on a window's surface: the progress bar of the status dialog as
// its drawing routine makes it (outline, empty part, filled part), read
// back by point and on the screen, from the main thread and from another.
#include <thread>

#include "pmwin_fixture.h"

namespace {

using PmDrawing = PmTest;

// The status dialog's bar at the share current / maximum of its rectangle.
void DrawBar(HWND hwnd, const RECTL& r, double share, bool full) {
  HPS hps = WinGetPS(hwnd);
  ASSERT_NE(hps, NULLHANDLE);
  const LONG xEnd = (LONG)((r.xLeft + 2) + (r.xRight - r.xLeft - 4) * share);
  if (full) {
    RECTL outline = r;
    WinDrawBorder(hps, &outline, 1, 1, CLR_BLACK, CLR_WHITE, 0);
    RECTL swapped = {r.xRight - 1, r.yTop - 1, r.xLeft + 1, r.yBottom + 1};
    WinDrawBorder(hps, &swapped, 1, 1, CLR_WHITE, CLR_WHITE, 0x4000);
    RECTL empty = {xEnd, r.yBottom + 2, r.xRight - 2, r.yTop - 2};
    WinFillRect(hps, &empty, CLR_WHITE);
  }
  RECTL filled = {r.xLeft + 2, r.yBottom + 2, xEnd, r.yTop - 2};
  WinFillRect(hps, &filled, CLR_BLUE);
  WinReleasePS(hps);
}

TEST_F(PmDrawing, TheProgressBarReadsBackByPoint) {
  HWND h = LoadMain();
  const RECTL r = {12, 34, 112, 49};  // 100 units wide
  DrawBar(h, r, 0.5, true);
  struct Pel {
    LONG x, y, clr;
  } pels[] = {
      {12, 40, CLR_BLACK},  {111, 40, CLR_BLACK}, {50, 34, CLR_BLACK}, {50, 48, CLR_BLACK},  // outline
      {13, 40, CLR_WHITE},  {110, 40, CLR_WHITE}, {50, 35, CLR_WHITE},                       // inner line
      {14, 40, CLR_BLUE},   {61, 46, CLR_BLUE},                                              // filled: 14..61
      {62, 40, CLR_WHITE},  {109, 40, CLR_WHITE},                                            // empty
      {113, 40, CLR_BACKGROUND}, {5, 5, CLR_BACKGROUND},                                     // never drawn
      {303, 40, CLR_ERROR}, {-1, 0, CLR_ERROR},                                              // outside
  };
  for (const Pel& p : pels) EXPECT_EQ(Os2PmQueryPel(h, p.x, p.y), p.clr) << p.x << "," << p.y;
  DrawBar(h, r, 1.0, false);
  EXPECT_EQ(Os2PmQueryPel(h, 109, 40), CLR_BLUE) << "full: exactly to right - 2";
  EXPECT_EQ(Os2PmQueryPel(h, 110, 40), CLR_WHITE);
}

TEST_F(PmDrawing, TheTerminalShowsTheBarWithBlockCharacters) {
  HWND h = LoadMain();
  const RECTL r = {12, 34, 258, 49};
  DrawBar(h, r, 0.5, true);
  const std::string s = ScreenText();
  EXPECT_NE(s.find("████████████████"), std::string::npos) << s;
  // The fill ends inside a cell: a partial block stands at its end.
  const bool partial = s.find("▎") != std::string::npos || s.find("▌") != std::string::npos ||
                       s.find("▊") != std::string::npos;
  EXPECT_TRUE(partial) << s;
}

TEST_F(PmDrawing, AnotherThreadDrawsWhileTheLoopWaits) {
  HWND h = LoadMain();
  std::thread worker([h] {
    const RECTL r = {12, 34, 112, 49};
    DrawBar(h, r, 0.25, true);
    WinPostMsg(h, WM_USER, nullptr, nullptr);
  });
  QMSG q;
  ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
  worker.join();
  EXPECT_EQ(Os2PmQueryPel(h, 20, 40), CLR_BLUE);
}

TEST_F(PmDrawing, ReleasedAndStaleSpacesDrawNothing) {
  HWND h = LoadMain();
  HPS hps = WinGetPS(h);
  ASSERT_TRUE(WinReleasePS(hps));
  RECTL r = {0, 0, 10, 10};
  EXPECT_FALSE(WinFillRect(hps, &r, CLR_RED));
  EXPECT_FALSE(WinDrawBorder(hps, &r, 1, 1, CLR_RED, CLR_RED, 0));
  EXPECT_FALSE(WinReleasePS(hps));
  EXPECT_EQ(Os2PmQueryPel(h, 5, 5), CLR_BACKGROUND);
  hps = WinGetPS(h);
  WinDestroyWindow(h);
  EXPECT_FALSE(WinFillRect(hps, &r, CLR_RED)) << "the window is gone";
}

}  // namespace
