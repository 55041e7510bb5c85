/*
 * Works out a window's position from two queries and moves it, changing neither size nor stacking
 * order.
 */
#include "CenterWindow.h"

BOOL CenterWindow(HWND hwnd, HWND hwndReference) {
  RECTL rect;
  SWP reference;
  if (!WinQueryWindowRect(hwnd, &rect) || !WinQueryWindowPos(hwndReference, &reference))
    return FALSE;
  const LONG width = rect.xRight - rect.xLeft + 1;
  const LONG height = rect.yTop - rect.yBottom + 1;
  // Integer division truncates toward zero, as the placement rule asks.
  const LONG x = reference.x + (reference.cx - width) / 2;
  // A taller window gets a negative offset: (100 - 103) / 2 is -1.
  const LONG y = reference.y + (reference.cy - height) / 2;
  return WinSetWindowPos(hwnd, HWND_TOP, x, y, 0, 0, SWP_MOVE);
}
