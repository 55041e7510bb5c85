// Frames: the border (double for a dialog border), the title bar in the
// top border with the icon's glyph and the system menu's mark [≡].
#include "pmwin_internal.h"

namespace pm {

// A frame without FCF_TITLEBAR gets the fill and the border only; its text is not drawn.
void PaintFrame(Window* w, Canvas& c, const CellRect& r) {
  const Theme& t = TheTheme();
  const uint8_t fg = WindowFg(w), bg = WindowBg(w);
  c.Fill(r, U' ', fg, bg);
  const bool dbl = (w->style & FS_DLGBORDER) || (w->fcf & FCF_DLGBORDER);
  const bool title = w->fcf & FCF_TITLEBAR;
  c.Box(r, dbl, fg, bg);
  if (!title) return;
  const bool active = ActiveWindow() == w;
  const uint8_t tfg = t.titleFg, tbg = active ? t.titleBg : t.titleInactiveBg;
  c.Box({r.col, r.row, r.cols, 1}, dbl, tfg, tbg);  // the top border in the title's colours
  c.Put(r.col, r.row, dbl ? U'╔' : U'┌', tfg, tbg);
  c.Put(r.col + r.cols - 1, r.row, dbl ? U'╗' : U'┐', tfg, tbg);
  int left = r.col + 1;
  if (ChildById(w, FID_SYSMENU)) left = c.Text(left, r.row, "[≡]", 3, tfg, tbg);
  std::string text = w->text;
  const std::string glyph = PointerGlyph(w->icon);
  if (!glyph.empty()) text = glyph + " " + text;
  text = " " + text + " ";
  // Counted in decoded characters, since the glyph may take several bytes for one.
  const int width = (int)Decode(text).size();
  const int room = r.col + r.cols - 1 - left;
  // Centred on the whole frame but kept right of the mark. In 40 cells from column 0 with left at
  // 4, a width of 12 starts at 14; a width of 38 would start at 1, so it moves to 4 and is cut to
  // 35.
  const int col = std::max(left, r.col + (r.cols - width) / 2);
  c.Text(col, r.row, text, std::min(room, r.col + r.cols - 1 - col), tfg, tbg, kBold);
}

// Rows count from the bottom in the message, 8 units each: in a frame of 10 rows, y = 76 is row 9
// from below, the top one. Columns 1 to 3 are where PaintFrame draws the mark.
bool FrameClick(Window* w, MPARAM mp1) {
  const CellRect r = CellsOf(w);
  const int col = SHORT1FROMMP(mp1) / 4, rowFromTop = r.rows - 1 - SHORT2FROMMP(mp1) / 8;
  if (rowFromTop == 0 && col >= 1 && col <= 3 && ChildById(w, FID_SYSMENU)) {
    RunSystemMenu(w);
    return true;
  }
  return false;
}

MRESULT EXPENTRY FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = Find(hwnd);
  if (w && msg == WM_BUTTON1DOWN && FrameClick(w, mp1)) return (MRESULT)TRUE;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace pm
