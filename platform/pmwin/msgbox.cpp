// Message boxes: a modal dialog made on the spot from the style bits (the
// buttons, the icon, the default button), centred on the screen. Left,
// Right and Tab move between its buttons, O, C, Y, N (the mnemonics) press
// them, Escape answers Cancel or No, or OK where it stands alone. Tests
// answer boxes ahead of time; every box shown is logged.
#include "pmwin_internal.h"

#include <algorithm>
#include <cstring>

namespace pm {
namespace {

// An answer prepared ahead. WinMessageBox builds its box, then takes the first waiting Answer that
// fits the text, or runs the box modally if none does; both ways end in the log. An Answer serves
// one box and is then gone.
struct Answer {
  bool any;
  std::string text;
  ULONG mbid;
};

// The mutex guards both lists and is not recursive, so it must not be held while a box runs.
struct Boxes {
  std::mutex m;
  std::deque<Answer> answers;
  std::vector<OS2PMMSGBOX> log;
};
Boxes& B() {
  static auto* b = new Boxes;
  return *b;
}

struct ButtonSpec {
  ULONG id;
  const char* label;
};

// The buttons of the MB_ values 0 to 8.
const std::vector<ButtonSpec>& ButtonsOf(ULONG kind) {
  static const std::vector<ButtonSpec> sets[] = {
      {{MBID_OK, "~OK"}},
      {{MBID_OK, "~OK"}, {MBID_CANCEL, "~Cancel"}},
      {{MBID_RETRY, "~Retry"}, {MBID_CANCEL, "~Cancel"}},
      {{MBID_ABORT, "~Abort"}, {MBID_RETRY, "~Retry"}, {MBID_IGNORE, "~Ignore"}},
      {{MBID_YES, "~Yes"}, {MBID_NO, "~No"}},
      {{MBID_YES, "~Yes"}, {MBID_NO, "~No"}, {MBID_CANCEL, "~Cancel"}},
      {{MBID_CANCEL, "~Cancel"}},
      {{MBID_ENTER, "~Enter"}},
      {{MBID_ENTER, "~Enter"}, {MBID_CANCEL, "~Cancel"}},
  };
  // The index is not checked here: WinMessageBox turns away kinds above MB_ENTERCANCEL first. The
  // rows must stay in the order of the MB_ values.
  return sets[kind];
}

// Wraps greedily at spaces and keeps the text's own line breaks. With width 9, "the quick brown"
// gives "the quick" (3 + 1 + 5 = 9 still fits) and "brown". An empty text or paragraph still
// yields one empty line.
std::vector<std::string> Lines(std::string_view text, int width) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    std::string line;
    size_t i = 0;
    // The test is <= so that an empty paragraph runs once and ends normally.
    while (i <= para.size()) {
      size_t sp = para.find(' ', i);
      if (sp == std::string_view::npos) sp = para.size();
      std::string_view word = para.substr(i, sp - i);
      while ((int)word.size() > width) {  // a word longer than a line is cut
        // What was gathered so far goes out first, to keep the order. At width 10 a word of 25
        // gives two full lines, and its last 5 start the next one.
        if (!line.empty()) out.push_back(line), line.clear();
        out.emplace_back(word.substr(0, width));
        word.remove_prefix(width);
      }
      if (!line.empty() && (int)(line.size() + 1 + word.size()) > width) out.push_back(line), line.clear();
      if (!line.empty()) line += ' ';
      line += word;
      i = sp + 1;
    }
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

const char* IconGlyph(ULONG style) {
  switch (style & 0x00f0) {
    case MB_ICONQUESTION: return "(?)";
    case MB_ICONEXCLAMATION: return "(!)";
    case MB_ICONASTERISK: return "(i)";
    case MB_ICONHAND: return "(X)";
  }
  return nullptr;
}

MRESULT EXPENTRY MessageBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (msg == WM_COMMAND) {
    ULONG id = SHORT1FROMMP(mp1);
    // Help does not close the box: the owner is told, and the box stays up for a real answer.
    if (id == MBID_HELP) {
      WinSendMsg(w->owner, WM_HELP, MPFROMSHORT(w->id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
      return nullptr;
    }
    if (id == DID_CANCEL && SHORT1FROMMP(mp2) != CMDSRC_PUSHBUTTON) {
      // Escape: Cancel, or No, or the one button there is.
      std::vector<Window*> buttons;
      // Help is no answer, so it is not counted: Escape on a box with OK and Help still answers
      // OK. Abort, Retry, Ignore has no such choice, and Escape does nothing there.
      for (Window* c : w->children)
        if (c->cls->id == WC_BUTTON && c->id != MBID_HELP) buttons.push_back(c);
      if (WinWindowFromID(hwnd, MBID_CANCEL)) id = MBID_CANCEL;
      else if (WinWindowFromID(hwnd, MBID_NO)) id = MBID_NO;
      else if (buttons.size() == 1) id = buttons[0]->id;
      else return nullptr;
    }
    WinDismissDlg(hwnd, id);
    return nullptr;
  }
  if (msg == WM_CHAR) {
    const CharMsg k = ReadChar(mp1, mp2);
    // Acts on the press only; otherwise the release would move the focus a second time.
    if (!(k.flags & KC_KEYUP) && (k.vk == VK_LEFT || k.vk == VK_RIGHT)) {
      MoveFocus(w, k.vk == VK_LEFT ? -1 : +1);
      return (MRESULT)TRUE;
    }
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void ClearMessageBoxes() {
  std::lock_guard<std::mutex> l(B().m);
  B().answers.clear();
  B().log.clear();
}

}  // namespace pm

using namespace pm;

extern "C" {

ULONG APIENTRY WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption,
                             ULONG idWindow, ULONG flStyle) {
  OS2_ENTER_OR(MBID_ERROR);
  if (!CurrentQueue() || (flStyle & 0x0f) > MB_ENTERCANCEL) return MBID_ERROR;
  const std::string text = pszText ? pszText : "", caption = pszCaption ? pszCaption : "";
  std::vector<ButtonSpec> buttons = ButtonsOf(flStyle & 0x0f);
  if (flStyle & MB_HELP) buttons.push_back({MBID_HELP, "~Help"});

  // The layout, in cells: borders, a blank line, the text, a blank line,
  // the buttons.
  const CellRect desk = CellsOf(Desktop());
  // A screen 80 columns wide gives 72, held to 60; one of 25 gives 17, raised to 20.
  const int width = std::clamp(desk.cols - 8, 20, 60);
  const char* icon = IconGlyph(flStyle);
  // Three columns for the glyph and one blank after it.
  const int iconCols = icon ? 4 : 0;
  const std::vector<std::string> lines = Lines(text, width - iconCols);
  int textCols = 0;
  for (const auto& l : lines) textCols = std::max(textCols, (int)Decode(l).size());
  // Starts at -2 because the last button has no gap after it. OK and Cancel take 2 + 4 + 2 and 6 +
  // 4 + 2, less 2, which is 18.
  int buttonCols = -2;
  for (const auto& b : buttons) buttonCols += LabelWidth(b.label) + 4 + 2;
  const int inner = std::max({iconCols + textCols, buttonCols, (int)Decode(caption).size() + 4});
  // Across: a border and a blank on each side. Down: two borders, two blank lines and the button
  // row make the 5.
  const int cols = inner + 4, rows = (int)lines.size() + 5;

  // The items below point into these strings, so the list must not change until the dialog is
  // made.
  std::vector<std::string> texts(lines.begin(), lines.end());
  std::vector<DLGITEM> items;
  items.push_back({WC_FRAME, caption.c_str(), idWindow, 0, 0, cols * 4, rows * 8, FS_DLGBORDER,
                   FCF_TITLEBAR | FCF_DLGBORDER, nullptr, 0, 0});
  if (icon)
    items.push_back({WC_STATIC, icon, 0xffff, 2 * 4, (rows - 3) * 8, 3 * 4, 8,
                     WS_VISIBLE | SS_TEXT | DT_LEFT, 0, nullptr, 0, 0});
  for (size_t i = 0; i < texts.size(); ++i)
    items.push_back({WC_STATIC, texts[i].c_str(), 0xffff, (2 + iconCols) * 4,
                     (rows - 3 - (int)i) * 8, textCols * 4, 8, WS_VISIBLE | SS_TEXT | DT_LEFT, 0,
                     nullptr, 0, 0});
  // The style counts from 0, and a number past the last button means the last one: 0x0200 on a box
  // with two buttons picks index 1.
  const size_t def = std::min<size_t>((flStyle & 0x0f00) >> 8, buttons.size() - 1);
  int col = (cols - buttonCols) / 2;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const int w = LabelWidth(buttons[i].label) + 4;
    items.push_back({WC_BUTTON, buttons[i].label, buttons[i].id, col * 4, 8, w * 4, 8,
                     (ULONG)(WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | (i == def ? BS_DEFAULT : 0)), 0,
                     nullptr, 0, 0});
    col += w + 2;
  }
  // Filled in only now, when the number of items is known. The template takes the address of the
  // items, so nothing may be added after it.
  items[0].cChildren = (ULONG)items.size() - 1;
  const DLGTEMPLATE t{(ULONG)items.size(), items.data()};
  const HWND h = CreateDialog(HWND_DESKTOP, hwndOwner, MessageBoxProc, &t, nullptr);
  Window* box = Find(h);
  if (!box) return MBID_ERROR;
  WinSetWindowPos(h, HWND_TOP, (Desktop()->cx - cols * 4) / 2, (Desktop()->cy - rows * 8) / 2, 0, 0,
                  SWP_MOVE);
  // Without this the focus would start on the first tab stop instead of the default button.
  if (Window* b = Find(WinWindowFromID(h, buttons[def].id))) box->focusChild = b->hwnd;

  OS2PMMSGBOX entry{};
  snprintf(entry.szText, sizeof entry.szText, "%s", text.c_str());
  snprintf(entry.szTitle, sizeof entry.szTitle, "%s", caption.c_str());
  entry.idWindow = idWindow;
  entry.flStyle = flStyle;
  entry.hwndOwner = hwndOwner;

  bool answered = false;
  {
    std::lock_guard<std::mutex> l(B().m);
    auto& q = B().answers;
    // Compares with the whole text, not the copy in entry, which may be cut to its buffer. The
    // earliest fit wins, so an answer for any box that is queued first goes before more exact
    // ones.
    auto it = std::find_if(q.begin(), q.end(), [&](const Answer& a) {
      return a.any || text.find(a.text) != std::string::npos;
    });
    if (it != q.end()) {
      entry.ulAnswer = it->mbid;
      q.erase(it);
      answered = true;
    }
  }
  // The lock is free by now, since code run by the modal loop may open another box or queue an
  // answer, and both take it.
  ULONG answer;
  if (answered) {
    BringToTop(box);
    WinShowWindow(h, TRUE);
    LogScreen();
    answer = entry.ulAnswer;
  } else {
    Backend* b = TheBackend();
    // With no terminal and no input queued nobody could press a button, so the run ends with the
    // reason instead of hanging.
    if ((!b || !b->IsTerminal()) && !InputLeft()) {
      WinShowWindow(h, TRUE);
      AbortWithScreen("message box \"" + text + "\" (title \"" + caption +
                      "\") has no answer and no input is left");
    }
    answer = RunModal(box);
  }
  WinDestroyWindow(h);
  entry.ulAnswer = answer;
  {
    // Logged once the box is closed, so a box opened while another is up comes before it in the
    // log.
    std::lock_guard<std::mutex> l(B().m);
    B().log.push_back(entry);
  }
  return answer;
}

BOOL APIENTRY Os2PmAnswerMessageBox(PCSZ pszTextContains, ULONG mbid) {
  Os2SafePoint();
  std::lock_guard<std::mutex> l(B().m);
  // A null text fits any box. The text is copied, so the caller may reuse its buffer.
  B().answers.push_back({pszTextContains == nullptr, pszTextContains ? pszTextContains : "", mbid});
  return TRUE;
}

ULONG APIENTRY Os2PmQueryMessageBoxCount(void) {
  Os2SafePoint();
  std::lock_guard<std::mutex> l(B().m);
  return (ULONG)B().log.size();
}

BOOL APIENTRY Os2PmQueryMessageBox(ULONG iBox, POS2PMMSGBOX pBox) {
  Os2SafePoint();
  std::lock_guard<std::mutex> l(B().m);
  // Boxes count from 0, in the order they closed since the last ClearMessageBoxes.
  if (!pBox || iBox >= B().log.size()) return FALSE;
  *pBox = B().log[iBox];
  return TRUE;
}

}  // extern "C"
