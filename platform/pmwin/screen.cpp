// The screen: the windows composed into cells, bottom of the z-order first,
// each window's children over it and its drawn surface over them. Both
// backends show this; the headless dump and the screen log are its text.
// When the terminal is smaller than the active window, its last row says
// so and the view follows the cursor, so the focused control stays in
// sight. A notice (the medium Ctrl+F4 inserted) takes that row for a while.
#include "pmwin_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace pm {
namespace {

Screen gScreen;
int gViewCol = 0, gViewRow = 0;  // the composed cell at the terminal's top left
FILE* gLog = nullptr;
std::string gLastLogged;
std::string gNotice;      // under the window lock
ULONG gNoticeUntil = 0;   // MilliSeconds()

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    *out += (char)c;
  } else if (c < 0x800) {
    *out += (char)(0xc0 | (c >> 6));
    *out += (char)(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    *out += (char)(0xe0 | (c >> 12));
    *out += (char)(0x80 | ((c >> 6) & 0x3f));
    *out += (char)(0x80 | (c & 0x3f));
  } else {
    *out += (char)(0xf0 | (c >> 18));
    *out += (char)(0x80 | ((c >> 12) & 0x3f));
    *out += (char)(0x80 | ((c >> 6) & 0x3f));
    *out += (char)(0x80 | (c & 0x3f));
  }
}

CellRect Intersect(const CellRect& a, const CellRect& b) {
  const int c0 = std::max(a.col, b.col), r0 = std::max(a.row, b.row);
  const int c1 = std::min(a.col + a.cols, b.col + b.cols), r1 = std::min(a.row + a.rows, b.row + b.rows);
  return {c0, r0, std::max(0, c1 - c0), std::max(0, r1 - r0)};
}

// A read-only entry field shows a value, not a text of the template.
bool IsValueField(Window* w) { return w->cls->id == WC_ENTRYFIELD && (w->style & ES_READONLY); }

// Whether a sibling of w covers the cell; a group box covers its border
// only. With valuesYield, value fields cover nothing.
bool Occupied(Window* w, int col, int row, bool valuesYield = false) {
  for (Window* s : w->parent->children) {
    if (s == w || s->cls->frameControl || !(s->style & WS_VISIBLE)) continue;
    if (valuesYield && IsValueField(s)) continue;
    const CellRect r = CellsOf(s);
    if (!r.Contains(col, row)) continue;
    if (s->cls->id == WC_STATIC && (s->style & 0x0f) == SS_GROUPBOX && col != r.col &&
        col != r.col + r.cols - 1 && row != r.row && row != r.row + r.rows - 1)
      continue;
    return true;
  }
  return false;
}

void PaintTree(Window* w, Canvas& c) {
  if (!(w->style & WS_VISIBLE) || w->destroying) return;
  const CellRect r = CellsOf(w);
  const CellRect saved = c.clip;
  c.clip = Intersect(saved, TextRoom(w, r));
  if (c.clip.cols > 0 && c.clip.rows > 0) {
    w->cls->paint(w, c, r);
    for (Window* child : w->children)
      if (!child->cls->frameControl) PaintTree(child, c);
    if (!w->surface.empty()) PaintSurface(w, c, r);
  }
  c.clip = saved;
}

// The first of the texts that fits the width, else the last one cut.
std::string Fitting(std::initializer_list<std::string> texts, int cols) {
  for (const std::string& t : texts)
    if ((int)Decode(t).size() <= cols) return t;
  return std::string(*(texts.end() - 1)).substr(0, (size_t)std::max(0, cols));
}

std::string TooSmallNotice(const CellRect& window, const CellRect& desk) {
  const std::string need = std::to_string(window.cols) + "x" + std::to_string(window.rows);
  const std::string have = std::to_string(desk.cols) + "x" + std::to_string(desk.rows);
  return Fitting({"The terminal (" + have + ") is smaller than the window (" + need +
                      "): enlarge it; the view follows the cursor",
                  "Terminal " + have + " is smaller than the window (" + need + "): enlarge it",
                  "Terminal " + have + " < window " + need,
                  "Too small: " + need + " needed"},
                 desk.cols);
}

// The notice row: the text centred on the last row of the screen.
void PaintNotice(Screen* s, const std::string& text) {
  const Theme& t = TheTheme();
  const std::u32string chars = Decode(text);
  const int row = s->rows - 1;
  const int start = std::max(0, (s->cols - (int)chars.size()) / 2);
  for (int x = 0; x < s->cols; ++x) {
    const int i = x - start;
    const char32_t ch = i >= 0 && i < (int)chars.size() ? chars[i] : U' ';
    s->cells[(size_t)row * s->cols + x] = Cell{ch, t.noticeFg, t.noticeBg, 0};
  }
}

// A small view scrolls by whole halves, so it does not jump at each key.
int Follow(int view, int at, int size, int lo, int hi) {
  if (at < view || at >= view + size) view = at - size / 2;
  return std::clamp(view, lo, std::max(lo, hi - size));
}

}  // namespace

// A one-line text of the template, laid out for a proportional font, is
// wider on a terminal than its box. It takes the free cells beside it first;
// when those are not enough, the cells of a value field beside it too, as a
// value has no designer's layout to keep. The value field then shows its
// text in the cells left to it, past a blank, running on into free cells to
// its right when it needs them. No control moves.
CellRect TextRoom(Window* w, const CellRect& r) {
  if (!w->parent || r.rows != 1) return r;
  const bool label = w->cls->id == WC_STATIC && (w->style & 0x0f) == SS_TEXT && !(w->style & DT_WORDBREAK);
  int need = 0;
  if (label)
    need = (w->style & DT_MNEMONIC) ? LabelWidth(w->text) : (int)Decode(w->text).size();
  else if (IsValueField(w))
    need = (int)w->text.size();
  CellRect room = r;
  bool lent = false;
  if (IsValueField(w)) {
    for (Window* s : w->parent->children) {
      if (s == w || s->cls->id != WC_STATIC || !(s->style & WS_VISIBLE)) continue;
      const CellRect sr = CellsOf(s);
      if (sr.rows != 1 || sr.row != r.row || sr.col >= r.col) continue;
      const CellRect taken = TextRoom(s, sr);
      if (taken.col + taken.cols <= sr.col + sr.cols) continue;  // within its own box
      const int end = taken.col + taken.cols + 1;  // and a blank
      if (end > room.col) {
        room.cols = std::max(0, room.col + room.cols - end);
        room.col = end;
        lent = true;
      }
    }
  }
  if (need <= room.cols) return room;
  // Inside the parent, and inside its border when it is a frame.
  CellRect p = CellsOf(w->parent);
  if (w->parent->cls->id == WC_FRAME) p = {p.col + 1, p.row + 1, p.cols - 2, p.rows - 2};
  // A cell is taken when it is free and so is the one after it (or the
  // edge), so a blank still parts the text from its neighbour.
  auto takes = [&](int col, int step, bool valuesYield) {
    const int next = col + step;
    return col >= p.col && col < p.col + p.cols && !Occupied(w, col, r.row, valuesYield) &&
           (next < p.col || next >= p.col + p.cols || !Occupied(w, next, r.row, valuesYield));
  };
  while (room.cols < need && takes(room.col + room.cols, +1, false)) ++room.cols;
  while (!lent && room.cols < need && takes(room.col - 1, -1, false)) {
    --room.col;
    ++room.cols;
  }
  while (label && room.cols < need && takes(room.col + room.cols, +1, true)) ++room.cols;
  return room;
}

std::u32string Decode(std::string_view s) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = (unsigned char)s[i];
    const int n = b < 0x80 ? 0 : (b & 0xe0) == 0xc0 ? 1 : (b & 0xf0) == 0xe0 ? 2 : (b & 0xf8) == 0xf0 ? 3 : -1;
    char32_t c = n > 0 ? (char32_t)(b & (0x3f >> n)) : b;
    bool ok = n >= 0 && i + n < s.size();
    for (int k = 1; ok && k <= n; ++k) {
      const unsigned char x = (unsigned char)s[i + k];
      ok = (x & 0xc0) == 0x80;
      c = (c << 6) | (x & 0x3f);
    }
    if (!ok) {
      out += (char32_t)b;  // not UTF-8: an 8-bit character of the system's code page
      ++i;
      continue;
    }
    out += c;
    i += n + 1;
  }
  return out;
}

int LabelWidth(std::string_view text) {
  const std::u32string t = Decode(text);
  int n = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == U'~' && i + 1 < t.size() && t[i + 1] != U'~') continue;
    if (t[i] == U'~' && i + 1 < t.size()) ++i;
    ++n;
  }
  return n;
}

char MnemonicOf(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '~') continue;
    if (text[i + 1] == '~') {
      ++i;
      continue;
    }
    return text[i + 1];
  }
  return 0;
}

void Canvas::Put(int col, int row, char32_t ch, uint8_t fg, uint8_t bg, uint8_t attr) {
  if (!clip.Contains(col, row)) return;
  const int x = col - originCol, y = row - originRow;
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  (*cells)[(size_t)y * width + x] = Cell{ch, fg, bg, attr};
}

void Canvas::Fill(const CellRect& r, char32_t ch, uint8_t fg, uint8_t bg, uint8_t attr) {
  for (int y = r.row; y < r.row + r.rows; ++y)
    for (int x = r.col; x < r.col + r.cols; ++x) Put(x, y, ch, fg, bg, attr);
}

int Canvas::Text(int col, int row, std::string_view text, int maxCols, uint8_t fg, uint8_t bg,
                 uint8_t attr, Mnemonics mnemonic, uint8_t mnemonicFg) {
  const std::u32string t = Decode(text);
  const int end = col + std::max(0, maxCols);
  for (size_t i = 0; i < t.size() && col < end; ++i) {
    if (mnemonic != kLiteral && t[i] == U'~' && i + 1 < t.size()) {
      ++i;
      if (t[i] != U'~') {
        if (mnemonic == kShow)
          Put(col++, row, t[i], mnemonicFg, bg, attr | kUnderline);
        else
          Put(col++, row, t[i], fg, bg, attr);
        continue;
      }
    }
    Put(col++, row, t[i], fg, bg, attr);
  }
  return col;
}

void Canvas::Box(const CellRect& r, bool dbl, uint8_t fg, uint8_t bg) {
  if (r.cols < 2 || r.rows < 1) return;
  const char32_t h = dbl ? U'═' : U'─', v = dbl ? U'║' : U'│';
  const int right = r.col + r.cols - 1, bottom = r.row + r.rows - 1;
  for (int x = r.col + 1; x < right; ++x) {
    Put(x, r.row, h, fg, bg);
    if (r.rows > 1) Put(x, bottom, h, fg, bg);
  }
  for (int y = r.row + 1; y < bottom; ++y) {
    Put(r.col, y, v, fg, bg);
    Put(right, y, v, fg, bg);
  }
  if (r.rows == 1) {
    Put(r.col, r.row, h, fg, bg);
    Put(right, r.row, h, fg, bg);
    return;
  }
  Put(r.col, r.row, dbl ? U'╔' : U'┌', fg, bg);
  Put(right, r.row, dbl ? U'╗' : U'┐', fg, bg);
  Put(r.col, bottom, dbl ? U'╚' : U'└', fg, bg);
  Put(right, bottom, dbl ? U'╝' : U'┘', fg, bg);
}

const Theme& TheTheme() {
  static const Theme t;
  return t;
}

uint8_t WindowFg(Window* w) {
  for (; w; w = w->parent)
    if (w->fgColor != CLR_DEFAULT) return TerminalColor(w->fgColor, TheTheme().windowFg);
  return TheTheme().windowFg;
}

uint8_t WindowBg(Window* w) {
  for (; w; w = w->parent)
    if (w->bgColor != CLR_DEFAULT) return TerminalColor(w->bgColor, TheTheme().windowBg);
  return TheTheme().windowBg;
}

std::string Screen::Text() const {
  std::string out;
  for (int y = 0; y < rows; ++y) {
    std::string line;
    size_t keep = 0;
    for (int x = 0; x < cols; ++x) {
      AppendUtf8(&line, cells[(size_t)y * cols + x].ch);
      if (cells[(size_t)y * cols + x].ch != U' ') keep = line.size();
    }
    line.resize(keep);
    out += line;
    out += '\n';
  }
  return out;
}

const Screen& Compose() {
  Guard g(Lock());
  const Theme& t = TheTheme();
  const CellRect desk = CellsOf(Desktop());
  int c0 = 0, r0 = 0, c1 = desk.cols, r1 = desk.rows;
  for (Window* w : ZOrder()) {
    if (!(w->style & WS_VISIBLE)) continue;
    const CellRect r = CellsOf(w);
    c0 = std::min(c0, r.col), r0 = std::min(r0, r.row);
    c1 = std::max(c1, r.col + r.cols), r1 = std::max(r1, r.row + r.rows);
  }
  const int width = c1 - c0, height = r1 - r0;
  std::vector<Cell> cells((size_t)width * height, Cell{U' ', t.desktopFg, t.desktopBg, 0});
  Canvas c{&cells, c0, r0, width, height, {c0, r0, width, height}};
  for (Window* w : ZOrder()) PaintTree(w, c);
  PaintPopup(c);

  int cc = 0, cr = 0;
  bool cursor = false;
  if (PopupCursor(&cc, &cr)) {
    cursor = true;
  } else if (Window* f = Find(Focus()); f && f != Desktop() && IsVisible(f) && f->cls->cursor) {
    f->cls->cursor(f, CellsOf(f), &cc, &cr);
    cursor = true;
  }
  // A terminal smaller than the active window keeps its last row for the
  // notice that says so; so does a notice of its own while it lasts.
  std::string notice = MilliSeconds() < gNoticeUntil ? gNotice : std::string();
  Window* active = ActiveWindow();
  const CellRect ar = active ? CellsOf(active) : CellRect{};
  if (active && (ar.cols > desk.cols || ar.rows > desk.rows) && notice.empty())
    notice = TooSmallNotice(ar, desk);
  const int viewRows = notice.empty() || desk.rows < 2 ? desk.rows : desk.rows - 1;
  // The active window is brought whole into view where it fits (a message
  // box over a larger window the view had scrolled across); the cursor then
  // keeps the view where it does not.
  if (active) {
    if (ar.cols <= desk.cols) gViewCol = std::clamp(gViewCol, ar.col + ar.cols - desk.cols, ar.col);
    if (ar.rows <= viewRows) gViewRow = std::clamp(gViewRow, ar.row + ar.rows - viewRows, ar.row);
  }
  if (cursor) {
    gViewCol = Follow(gViewCol, cc, desk.cols, c0, c1);
    gViewRow = Follow(gViewRow, cr, viewRows, r0, r1);
  } else if (active) {
    gViewCol = Follow(gViewCol, ar.col, desk.cols, c0, c1);
    gViewRow = Follow(gViewRow, ar.row, viewRows, r0, r1);
  } else {
    gViewCol = gViewRow = 0;
  }
  gScreen.cols = desk.cols;
  gScreen.rows = desk.rows;
  gScreen.cells.assign((size_t)desk.cols * desk.rows, Cell{U' ', t.desktopFg, t.desktopBg, 0});
  for (int y = 0; y < desk.rows; ++y)
    for (int x = 0; x < desk.cols; ++x) {
      const int sx = x + gViewCol - c0, sy = y + gViewRow - r0;
      if (sx >= 0 && sy >= 0 && sx < width && sy < height)
        gScreen.cells[(size_t)y * desk.cols + x] = cells[(size_t)sy * width + sx];
    }
  if (!notice.empty()) PaintNotice(&gScreen, notice);
  gScreen.cursorVisible = cursor && cc - gViewCol >= 0 && cc - gViewCol < desk.cols &&
                          cr - gViewRow >= 0 && cr - gViewRow < viewRows;
  gScreen.cursorCol = cc - gViewCol;
  gScreen.cursorRow = cr - gViewRow;
  return gScreen;
}

void ShowNotice(const std::string& text, ULONG ms) {
  {
    Guard g(Lock());
    gNotice = text;
    gNoticeUntil = MilliSeconds() + ms;
  }
  WakeInputThread();
}

int NoticeMsLeft() {
  Guard g(Lock());
  const ULONG now = MilliSeconds();
  return now < gNoticeUntil ? (int)(gNoticeUntil - now) : -1;
}

void ScreenToComposed(int* col, int* row) {
  *col += gViewCol;
  *row += gViewRow;
}

Window* WindowAt(int col, int row) {
  Guard g(Lock());
  Window* w = ActiveWindow();
  if (!w || !CellsOf(w).Contains(col, row)) return nullptr;
  for (;;) {
    Window* hit = nullptr;
    for (Window* c : w->children)
      if (!c->cls->frameControl && (c->style & WS_VISIBLE) && CellsOf(c).Contains(col, row)) hit = c;
    if (!hit) break;
    w = hit;
  }
  return IsEnabled(w) ? w : nullptr;
}

// The program waits: what it shows now is a frame of its own.
void ShowScreen() {
  if (Backend* b = TheBackend()) b->Show(Compose());
  LogScreen();
}

void OpenScreenLog() {
  const char* path = getenv("OS2_SCREENLOG");
  if (path && *path) gLog = fopen(path, "a");
}

void LogScreen(bool force) {
  if (!gLog) return;
  const std::string text = Compose().Text();
  if (!force && text == gLastLogged) return;
  fputs(text.c_str(), gLog);
  fputs(std::string(80, '=').append("\n").c_str(), gLog);
  fflush(gLog);
  gLastLogged = text;
}

}  // namespace pm

using namespace pm;

extern "C" {

ULONG APIENTRY Os2PmDumpScreen(PCHAR pchBuffer, ULONG cbBuffer) {
  Os2SafePoint();
  const std::string text = Compose().Text();
  if (pchBuffer && cbBuffer > 0) CopyOut(text, pchBuffer, cbBuffer);
  return (ULONG)text.size();
}

BOOL APIENTRY Os2PmQueryCursor(PPOINTL pptl) {
  Os2SafePoint();
  const Screen& s = Compose();
  if (pptl) *pptl = POINTL{s.cursorCol, s.cursorRow};
  return s.cursorVisible;
}

BOOL APIENTRY Os2PmQueryWindowCells(HWND hwnd, PRECTL prcl) {
  Os2SafePoint();
  Window* w = Find(hwnd);
  if (!w || !prcl) return FALSE;
  Compose();
  const CellRect r = CellsOf(w);
  *prcl = RECTL{r.col - gViewCol, r.row + r.rows - gViewRow, r.col + r.cols - gViewCol, r.row - gViewRow};
  return TRUE;
}

}  // extern "C"
