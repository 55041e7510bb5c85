// The about box: the program's RCDATA records laid out as a modal dialog.
// The icon's glyph stands centred on top, then the text of its own kind
// (type 2) when it is not empty, the box's lines (type 4) centred, the
// legal notice (type 3) under them, and an OK button. The records are read
// within the resource's size; a record type this box does not know ends
// the list, since its length cannot be known.
#include <os2/doscalls.h>
#include <os2/zvabout.h>

#include "call_entry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct AboutText {
  std::string glyph;
  std::string kind;
  std::vector<std::string> lines, legal;
};

ULONG ReadU32(const unsigned char* p) {
  return (ULONG)p[0] | (ULONG)p[1] << 8 | (ULONG)p[2] << 16 | (ULONG)p[3] << 24;
}

bool ReadRecords(const unsigned char* p, ULONG cb, AboutText* out) {
  ULONG at = 0;
  while (at + 4 <= cb) {
    const ULONG type = ReadU32(p + at);
    at += 4;
    if (type == ZVABOUT_END) return true;
    if (type == ZVABOUT_ICON) {
      if (at + 4 > cb) return false;
      PVOID info = nullptr;
      if (DosGetResource(NULLHANDLE, RT_POINTER, ReadU32(p + at), &info) == NO_ERROR && info &&
          static_cast<const POINTERINFO*>(info)->pszGlyph)
        out->glyph = static_cast<const POINTERINFO*>(info)->pszGlyph;
      at += 4;
      continue;
    }
    if (type != ZVABOUT_TEXT && type != ZVABOUT_LEGAL && type != ZVABOUT_LINE) return false;
    const void* nul = memchr(p + at, 0, cb - at);
    if (!nul) return false;
    std::string text((const char*)p + at, (const char*)nul);
    at = (ULONG)((const unsigned char*)nul - p) + 1;
    if (type == ZVABOUT_TEXT) out->kind = text;
    if (type == ZVABOUT_LEGAL) out->legal.push_back(text);
    if (type == ZVABOUT_LINE) out->lines.push_back(text);
  }
  return true;  // a list without its end record stops at the end of the data
}

}  // namespace

extern "C" ULONG APIENTRY zvLoadAboutBox(ULONG ulStyle, HWND hwndOwner, PCSZ pszTitle,
                                         ULONG ulReserved, ULONG idRes, ULONG ulOptions) {
  OS2_ENTER_OR(0);
  PVOID data = nullptr;
  ULONG cb = 0;
  if (DosGetResource(NULLHANDLE, RT_RCDATA, idRes, &data) != NO_ERROR || !data ||
      DosQueryResourceSize(NULLHANDLE, RT_RCDATA, idRes, &cb) != NO_ERROR)
    return 0;
  AboutText about;
  ReadRecords(static_cast<const unsigned char*>(data), cb, &about);

  // Rows from the top, in cells: each entry a text or an empty line.
  std::vector<std::string> rows;
  if (!about.glyph.empty()) rows.push_back(about.glyph), rows.push_back("");
  if (!about.kind.empty()) rows.push_back(about.kind);
  rows.insert(rows.end(), about.lines.begin(), about.lines.end());
  if (!about.legal.empty()) rows.push_back("");
  rows.insert(rows.end(), about.legal.begin(), about.legal.end());

  const std::string title = pszTitle ? pszTitle : "";
  size_t width = title.size() + 6;
  for (const auto& r : rows) width = std::max(width, r.size() + 6);
  const LONG desktopCols = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) / 4;
  const LONG cols = std::clamp<LONG>((LONG)width, 30, std::max<LONG>(30, desktopCols - 2));
  const LONG height = (LONG)rows.size() + 6;  // borders, blank lines, the button

  std::vector<DLGITEM> items;
  items.push_back({WC_FRAME, title.c_str(), 0, 0, 0, cols * 4, height * 8, FS_DLGBORDER,
                   FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, nullptr, 0, 0});
  for (size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].empty())
      items.push_back({WC_STATIC, rows[i].c_str(), 0xffff, 2 * 4, (height - 3 - (LONG)i) * 8,
                       (cols - 4) * 4, 8, WS_VISIBLE | SS_TEXT | DT_CENTER, 0, nullptr, 0, 0});
  items.push_back({WC_BUTTON, "~OK", DID_OK, (cols / 2 - 4) * 4, 1 * 8, 8 * 4, 8,
                   WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 0, nullptr, 0, 0});
  items[0].cChildren = (ULONG)items.size() - 1;
  const DLGTEMPLATE t{(ULONG)items.size(), items.data()};

  // The box is modal: it answers when it is closed.
  const HWND hwnd = WinCreateDlg(HWND_DESKTOP, hwndOwner, WinDefDlgProc, &t, nullptr);
  if (!hwnd) return 0;
  const LONG x = (WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) - cols * 4) / 2;
  const LONG y = (WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - height * 8) / 2;
  WinSetWindowPos(hwnd, HWND_TOP, x, y, 0, 0, SWP_MOVE);
  const ULONG result = WinProcessDlg(hwnd);
  WinDestroyWindow(hwnd);
  return result;
}
