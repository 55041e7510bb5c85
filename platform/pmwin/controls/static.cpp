// Static controls: text with its alignments, group boxes, rectangles and
// frames, icons.
#include "pmwin_internal.h"

namespace pm {
namespace {

// Paints static controls by the kind in the low four style bits. Rectangles, frames, group boxes
// and icons are drawn and return at once; the remaining kinds are text, split by Wrap if asked,
// then placed by the alignment bits. StaticProc only keeps the icon handle that PaintStatic reads.
std::vector<std::string> Wrap(std::string_view text, int width) {
  std::vector<std::string> lines;
  if (width <= 0) return lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    size_t sp = text.find(' ', i);
    std::string_view word = text.substr(i, sp == std::string_view::npos ? text.size() - i : sp - i);
    // The 1 is the joining space: at width 11, "hello world" fits as 5 + 1 + 5, and a third word
    // starts a new line. A word longer than the width stays whole on its own line.
    if (!line.empty() && (int)(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    if (sp == std::string_view::npos) break;
    i = sp + 1;
  }
  // Empty text still gives one empty line.
  lines.push_back(line);
  return lines;
}

}  // namespace

void PaintStatic(Window* w, Canvas& c, const CellRect& r) {
  const Theme& t = TheTheme();
  const bool enabled = IsEnabled(w);
  const uint8_t fg = enabled ? WindowFg(w) : t.disabledFg, bg = WindowBg(w);
  const ULONG kind = w->style & 0x0f;
  switch (kind) {
    case SS_GROUPBOX:
      // The box goes first because the title is written over its top border.
      c.Box(r, false, fg, bg);
      if (!w->text.empty())
        c.Text(r.col + 1, r.row, w->text, r.cols - 2, fg, bg, 0, enabled ? Canvas::kShow : Canvas::kStrip);
      return;
    case SS_FGNDRECT:
      c.Fill(r, U'█', fg, bg);
      return;
    case SS_HALFTONERECT:
      c.Fill(r, U'▒', fg, bg);
      return;
    case SS_BKGNDRECT:
      c.Fill(r, U' ', fg, bg);
      return;
    case SS_FGNDFRAME:
    case SS_HALFTONEFRAME:
    case SS_BKGNDFRAME:
      c.Box(r, false, fg, bg);
      return;
    case SS_ICON:
    case SS_SYSICON: {
      c.Fill(r, U' ', fg, bg);
      // Without an icon handle the window text is shown instead.
      std::string glyph = w->icon ? PointerGlyph(w->icon) : w->text;
      c.Text(r.col, r.row, glyph, r.cols, fg, bg);
      return;
    }
  }
  const CellRect room = TextRoom(w, r);
  c.Fill(room, U' ', fg, bg);
  const bool mnemonic = w->style & DT_MNEMONIC;
  std::vector<std::string> lines;
  if (w->style & DT_WORDBREAK)
    lines = Wrap(w->text, r.cols);
  else
    lines.push_back(w->text);
  // Lines beyond the height are dropped, which also keeps the row from rising above the control.
  // One line in three rows sits at offset 2 for bottom and 1 for centre.
  const int n = std::min<int>((int)lines.size(), r.rows);
  int row = r.row;
  if (w->style & DT_BOTTOM)
    row = r.row + r.rows - n;
  else if (w->style & DT_VCENTER)
    row = r.row + (r.rows - n) / 2;
  for (int i = 0; i < n; ++i) {
    const int width = mnemonic ? LabelWidth(lines[i]) : (int)Decode(lines[i]).size();
    int col = room.col;
    // In 20 columns a width of 6 starts at 7 centred or 14 right-aligned; text wider than the room
    // starts at its left edge.
    if (w->style & DT_CENTER)
      col += std::max(0, (room.cols - width) / 2);
    else if (w->style & DT_RIGHT)
      col += std::max(0, room.cols - width);
    c.Text(col, row + i, lines[i], room.col + room.cols - col, fg, bg, 0,
           !mnemonic ? Canvas::kLiteral : enabled ? Canvas::kShow : Canvas::kStrip);
  }
}

void PaintNothing(Window*, Canvas&, const CellRect&) {}

MRESULT EXPENTRY StaticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  switch (msg) {
    case SM_SETHANDLE:
      // The handle replaced is neither returned nor released here.
      w->icon = (HPOINTER)mp1;
      return (MRESULT)TRUE;
    case SM_QUERYHANDLE:
      return (MRESULT)w->icon;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace pm
