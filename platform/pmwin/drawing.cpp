// Presentation spaces and drawing: a window's surface holds one colour per
// dialog unit, drawn by WinFillRect and WinDrawBorder from any thread (the
// lock serialises them). The terminal shows each 4 x 8 cell of it as one
// character: a full cell in its colour, a cell split between two colours
// left and right or top and bottom as the block character of the split.
#include "pmwin_internal.h"

#include <algorithm>
#include <map>

namespace pm {
namespace {

std::map<HPS, HWND>& Spaces() {
  static auto* m = new std::map<HPS, HWND>;
  return *m;
}
HPS gNextPs = 0x30000;

Window* WindowOf(HPS hps) {
  auto it = Spaces().find(hps);
  return it == Spaces().end() ? nullptr : Find(it->second);
}

void EnsureSurface(Window* w) {
  if (w->surfaceCx == w->cx && w->surfaceCy == w->cy && !w->surface.empty()) return;
  w->surfaceCx = std::clamp<LONG>(w->cx, 1, 8192);
  w->surfaceCy = std::clamp<LONG>(w->cy, 1, 8192);
  w->surface.assign((size_t)w->surfaceCx * w->surfaceCy, kUndrawn);
}

void Fill(Window* w, LONG x0, LONG y0, LONG x1, LONG y1, LONG clr) {
  EnsureSurface(w);
  x0 = std::max<LONG>(x0, 0), y0 = std::max<LONG>(y0, 0);
  x1 = std::min(x1, w->surfaceCx), y1 = std::min(y1, w->surfaceCy);
  const int8_t v = (int8_t)std::clamp<LONG>(clr, -3, 15);
  for (LONG y = y0; y < y1; ++y)
    std::fill_n(w->surface.begin() + (size_t)y * w->surfaceCx + x0, std::max<LONG>(0, x1 - x0), v);
}

bool IsLight(int8_t clr) {
  return clr == CLR_WHITE || clr == CLR_BACKGROUND || clr == CLR_PALEGRAY || clr == CLR_YELLOW;
}

int8_t Majority(const int8_t* v, int n) {
  int counts[19] = {};
  for (int i = 0; i < n; ++i) counts[v[i] + 3]++;
  return (int8_t)(std::max_element(counts, counts + 19) - counts - 3);
}

// A split of four (or eight) majorities into a run of one colour then
// another; answers the length of the first run, 0 when there is none.
int Split(const int8_t* m, int n) {
  int k = 1;
  while (k < n && m[k] == m[0]) ++k;
  if (k == n) return 0;
  for (int i = k; i < n; ++i)
    if (m[i] != m[k]) return 0;
  return k;
}

void Done() { WakeInputThread(); }

// Whether the cell at (ux, uy) of the window's surface, in dialog units,
// overlaps a child control: the control's own units count, not the cells it
// was rounded to, so the last cell of a label that ends inside it is its too.
bool TouchesChild(Window* w, LONG ux, LONG uy) {
  for (Window* child : w->children)
    if ((child->style & WS_VISIBLE) && !child->cls->frameControl && ux < child->x + child->cx &&
        ux + 4 > child->x && uy < child->y + child->cy && uy + 8 > child->y)
      return true;
  return false;
}

}  // namespace

uint8_t TerminalColor(LONG clr, uint8_t fallback) {
  switch (clr) {
    case CLR_WHITE: return kWhite;
    case CLR_BLACK: return kBlack;
    case CLR_BACKGROUND: return TheTheme().windowBg;
    case CLR_BLUE: return kBrightBlue;
    case CLR_RED: return kBrightRed;
    case CLR_PINK: return kPink;
    case CLR_GREEN: return kBrightGreen;
    case CLR_CYAN: return kBrightCyan;
    case CLR_YELLOW: return kYellow;
    case CLR_NEUTRAL: return kBlack;
    case CLR_DARKGRAY: return kDarkGray;
    case CLR_DARKBLUE: return kBlue;
    case CLR_DARKRED: return kRed;
    case CLR_DARKPINK: return kMagenta;
    case CLR_DARKGREEN: return kGreen;
    case CLR_DARKCYAN: return kCyan;
    case CLR_BROWN: return kBrown;
    case CLR_PALEGRAY: return kGray;
  }
  return fallback;
}

void PaintSurface(Window* w, Canvas& c, const CellRect& r) {
  Guard g(Lock());
  const uint8_t bg = WindowBg(w);
  for (int i = 0; i < r.rows; ++i)
    for (int j = 0; j < r.cols; ++j) {
      const LONG ux = j * 4, uy = (r.rows - 1 - i) * 8;
      int8_t px[8][4];  // [row from the bottom][column]
      int drawn = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) {
          const LONG sx = ux + x, sy = uy + y;
          int8_t v = kUndrawn;
          if (sx < w->surfaceCx && sy < w->surfaceCy) v = w->surface[(size_t)sy * w->surfaceCx + sx];
          drawn += v != kUndrawn;
          px[y][x] = v == kUndrawn ? (int8_t)CLR_BACKGROUND : v;
        }
      if (!drawn) continue;
      const int col = r.col + j, line = r.row + i;
      // A cell that the drawing only grazes (the edge of an outline a few
      // units away from a label) leaves the child control there readable.
      if (drawn < 16 && TouchesChild(w, ux, uy)) continue;
      int8_t cols[4], rows[8], column[8], row[4];
      for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 8; ++y) column[y] = px[y][x];
        cols[x] = Majority(column, 8);
      }
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x) row[x] = px[y][x];
        rows[y] = Majority(row, 4);
      }
      if (int k = Split(cols, 4)) {
        static constexpr char32_t kLeft[] = {0, U'▎', U'▌', U'▊'};
        c.Put(col, line, kLeft[k], TerminalColor(cols[0], bg), TerminalColor(cols[k], bg));
      } else if (int k = Split(rows, 8)) {
        static constexpr char32_t kLower[] = {0, U'▁', U'▂', U'▃', U'▄', U'▅', U'▆', U'▇'};
        c.Put(col, line, kLower[k], TerminalColor(rows[0], bg), TerminalColor(rows[k], bg));
      } else if (IsLight(cols[0])) {
        c.Put(col, line, U' ', kBlack, TerminalColor(cols[0], bg));
      } else {
        c.Put(col, line, U'█', TerminalColor(cols[0], bg), bg);
      }
    }
}

}  // namespace pm

using namespace pm;

extern "C" {

HPS APIENTRY WinGetPS(HWND hwnd) {
  OS2_ENTER_OR(NULLHANDLE);
  Guard g(Lock());
  Window* w = Find(hwnd);
  if (!w || w == Desktop()) return NULLHANDLE;
  const HPS h = gNextPs++;
  Spaces()[h] = hwnd;
  return h;
}

BOOL APIENTRY WinReleasePS(HPS hps) {
  OS2_ENTER_OR(FALSE);
  Guard g(Lock());
  if (!Spaces().erase(hps)) return FALSE;
  Done();
  return TRUE;
}

BOOL APIENTRY WinFillRect(HPS hps, PRECTL prcl, LONG lColor) {
  OS2_ENTER_OR(FALSE);
  Guard g(Lock());
  Window* w = WindowOf(hps);
  if (!w || !prcl) return FALSE;
  Fill(w, prcl->xLeft, prcl->yBottom, prcl->xRight, prcl->yTop, lColor);
  Done();
  return TRUE;
}

BOOL APIENTRY WinDrawBorder(HPS hps, PRECTL prcl, LONG cx, LONG cy, LONG clrFore, LONG clrBack,
                            ULONG flCmd) {
  OS2_ENTER_OR(FALSE);
  Guard g(Lock());
  Window* w = WindowOf(hps);
  if (!w || !prcl) return FALSE;
  // A rectangle given with its corners exchanged is the same rectangle.
  const LONG x0 = std::min(prcl->xLeft, prcl->xRight), x1 = std::max(prcl->xLeft, prcl->xRight);
  const LONG y0 = std::min(prcl->yBottom, prcl->yTop), y1 = std::max(prcl->yBottom, prcl->yTop);
  cx = std::max<LONG>(cx, 0), cy = std::max<LONG>(cy, 0);
  if (flCmd & DB_INTERIOR) Fill(w, x0 + cx, y0 + cy, x1 - cx, y1 - cy, clrBack);
  Fill(w, x0, y0, x1, std::min(y1, y0 + cy), clrFore);
  Fill(w, x0, std::max(y0, y1 - cy), x1, y1, clrFore);
  Fill(w, x0, y0, std::min(x1, x0 + cx), y1, clrFore);
  Fill(w, std::max(x0, x1 - cx), y0, x1, y1, clrFore);
  Done();
  return TRUE;
}

LONG APIENTRY Os2PmQueryPel(HWND hwnd, LONG x, LONG y) {
  Os2SafePoint();
  Guard g(Lock());
  Window* w = Find(hwnd);
  if (!w || w == Desktop() || x < 0 || y < 0 || x >= w->cx || y >= w->cy) return CLR_ERROR;
  if (w->surface.empty() || x >= w->surfaceCx || y >= w->surfaceCy) return CLR_BACKGROUND;
  const int8_t v = w->surface[(size_t)y * w->surfaceCx + x];
  return v == kUndrawn ? CLR_BACKGROUND : v;
}

}  // extern "C"
