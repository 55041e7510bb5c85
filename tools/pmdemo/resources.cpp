// pmdemo's resources: the main window, the settings dialog, its icon and
// the records of its about box.
#include <os2.h>

#include "pmdemo.h"

namespace {

// Holds the program's resources as constant tables: three dialog templates, an icon and the about
// box's byte records, gathered in one exported array. Each dialog is a list of items with the
// frame first and its controls after it, wrapped by Template into a count and a pointer. The ids
// from pmdemo.h tie the two sides together, since pmdemo.cpp loads dialogs and reaches controls by
// the same numbers.
constexpr ULONG kLabel = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER;
constexpr ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr ULONG kList = WS_VISIBLE | WS_TABSTOP;
constexpr ULONG kField = WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL | ES_MARGIN;
// Has no WS_TABSTOP, unlike kField, so Tab passes over the percentage, which only DrawBar changes.
constexpr ULONG kShow = WS_VISIBLE | ES_READONLY | ES_AUTOSCROLL | ES_MARGIN;

constexpr PRESPARAM kFont[] = {{PP_FONTNAMESIZE, 0, "8.Helv"}};
constexpr PRESPARAM kSwatch[] = {{PP_FOREGROUNDCOLORINDEX, CLR_DARKCYAN, nullptr}};

// The last number of the frame's row is how many controls follow, here 19, and must change with
// every row added or removed. Row order is also the Tab order, and it makes the ~Name label's
// mnemonic go to the entry field right after it. Positions are in dialog units from the bottom
// left. Controls with id 0xffff are never looked up by the program.
const DLGITEM kDemo[] = {
  {WC_FRAME, "Window manager demonstration", IDD_DEMO, 8, 20, 303, 157, FS_DLGBORDER | FS_TASKLIST,
   FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_DLGBORDER | FCF_TASKLIST, kFont, 1, 19},
  {WC_STATIC, "Colours (multiple):", 0xffff, 9, 147, 106, 7, kLabel, 0, nullptr, 0, 0},
  {WC_LISTBOX, nullptr, IDL_COLOURS, 8, 80, 114, 65, kList | LS_MULTIPLESEL, 0, nullptr, 0, 0},
  {WC_BUTTON, "~Add >", IDB_ADD, 128, 131, 49, 11, kButton, 0, nullptr, 0, 0},
  {WC_BUTTON, "< ~Remove", IDB_REMOVE, 128, 115, 49, 11, kButton | WS_DISABLED, 0, nullptr, 0, 0},
  {WC_BUTTON, "A~sk...", IDB_ASK, 128, 99, 49, 11, kButton, 0, nullptr, 0, 0},
  {WC_BUTTON, "~Dialog...", IDB_DIALOG, 128, 83, 49, 11, kButton, 0, nullptr, 0, 0},
  {WC_STATIC, "Chosen (single):", 0xffff, 181, 147, 110, 7, kLabel, 0, nullptr, 0, 0},
  {WC_LISTBOX, nullptr, IDL_CHOSEN, 181, 80, 114, 65, kList, 0, nullptr, 0, 0},
  {WC_STATIC, "~Name", 0xffff, 148, 65, 54, 8, WS_VISIBLE | SS_TEXT | DT_RIGHT | DT_MNEMONIC, 0, nullptr, 0, 0},
  {WC_ENTRYFIELD, "", IDE_NAME, 206, 65, 87, 8, kField, 0, nullptr, 0, 0},
  {WC_STATIC, "Hello!", IDT_GREETING, 9, 65, 130, 8, kLabel, 0, nullptr, 0, 0},
  {WC_STATIC, "~Progress", IDG_PROGRESS, 8, 25, 288, 37, WS_VISIBLE | SS_GROUPBOX, 0, nullptr, 0, 0},
  {WC_STATIC, nullptr, IDR_BAR, 14, 32, 200, 15, SS_FGNDRECT, 0, nullptr, 0, 0},
  {WC_STATIC, nullptr, 0xffff, 182, 44, 40, 8, WS_VISIBLE | SS_FGNDRECT, 0, kSwatch, 1, 0},
  {WC_ENTRYFIELD, "0%", IDE_PERCENT, 230, 44, 50, 8, kShow | ES_RIGHT, 0, nullptr, 0, 0},
  {WC_STATIC, "centred", 0xffff, 220, 30, 70, 8, WS_VISIBLE | SS_TEXT | DT_CENTER, 0, nullptr, 0, 0},
  {WC_BUTTON, "S~tep", IDB_STEP, 48, 5, 58, 14, kButton | BS_DEFAULT, 0, nullptr, 0, 0},
  {WC_BUTTON, "Quit", DID_CANCEL, 122, 5, 58, 14, kButton, 0, nullptr, 0, 0},
  {WC_BUTTON, "Help", IDB_HELP, 196, 5, 58, 14, kButton, 0, nullptr, 0, 0},
};

// Five controls follow the frame. Check has an id of its own that SettingsProc handles, while OK
// and Cancel use the standard ids that end the dialog.
const DLGITEM kSettings[] = {
  {WC_FRAME, "Settings", IDD_SETTINGS, 60, 60, 200, 70, FS_DLGBORDER, FCF_TITLEBAR | FCF_DLGBORDER, nullptr, 0, 5},
  {WC_STATIC, "~Setting:", 0xffff, 10, 45, 50, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_MNEMONIC, 0, nullptr, 0, 0},
  {WC_ENTRYFIELD, "default", IDE_SETTING, 64, 45, 120, 8, kField, 0, nullptr, 0, 0},
  {WC_BUTTON, "~Check", IDB_SETTING_CHECK, 10, 8, 50, 14, kButton, 0, nullptr, 0, 0},
  {WC_BUTTON, "OK", DID_OK, 75, 8, 50, 14, kButton | BS_DEFAULT, 0, nullptr, 0, 0},
  {WC_BUTTON, "Cancel", DID_CANCEL, 140, 8, 50, 14, kButton, 0, nullptr, 0, 0},
};

// Shown while the program works without reading its queue, as an installer
// shows "Please wait" while it updates a file.
const DLGITEM kWorking[] = {
  {WC_FRAME, nullptr, IDD_WORKING, 80, 60, 160, 30, FS_DLGBORDER, FCF_DLGBORDER, nullptr, 0, 1},
  {WC_STATIC, "Working, please wait...", 0xffff, 10, 11, 140, 8, WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER, 0, nullptr, 0, 0},
};

// Takes the count from the array's type, so it cannot drift from the rows: kDemo gives 20, the
// frame and its 19 controls. Only a pointer to the items is stored, so the array must outlive the
// template, as these static ones do.
template <size_t N>
constexpr DLGTEMPLATE Template(const DLGITEM (&items)[N]) {
  return DLGTEMPLATE{(ULONG)N, items};
}
constexpr DLGTEMPLATE kDemoTemplate = Template(kDemo);
constexpr DLGTEMPLATE kSettingsTemplate = Template(kSettings);
constexpr DLGTEMPLATE kWorkingTemplate = Template(kWorking);
// Used twice under IDP_DEMO: as the main window's icon and by the icon record of the about box.
constexpr POINTERINFO kIcon = {"pmdemo", "◆"};

// Spells a 32-bit value as four chars, lowest byte first, so numbers can stand among the letters
// of a char array. IDP_DEMO, which is 1, becomes 1, 0, 0, 0.
#define U32(v) (char)((v) & 0xff), (char)(((v) >> 8) & 0xff), (char)(((v) >> 16) & 0xff), (char)(((v) >> 24) & 0xff)
// Each record is a four-byte tag and its data: a four-byte id for the icon, a zero-terminated
// string for the texts, nothing for the end mark. Nothing is padded, so a tag may start at an odd
// offset: the legal record begins at byte 13, after 8 bytes of icon and 5 of text. The zeros must
// be written out, as a braced list adds none.
constexpr char kAbout[] = {
  U32(ZVABOUT_ICON), U32(IDP_DEMO),
  U32(ZVABOUT_TEXT), 0,
  U32(ZVABOUT_LEGAL), 'F', 'r', 'e', 'e', ' ', 't', 'o', ' ', 'u', 's', 'e', '.', 0,
  U32(ZVABOUT_LINE), 'p', 'm', 'd', 'e', 'm', 'o', 0,
  U32(ZVABOUT_LINE), 'E', 'v', 'e', 'r', 'y', ' ', 'c', 'o', 'n', 't', 'r', 'o', 'l', 0,
  U32(ZVABOUT_END),
};

}  // namespace

// Each row gives type, id, size and address, and the all-zero row ends the table. For dialogs the
// size is that of the small DLGTEMPLATE, not of the items it points to; for the about box it is
// the full length of the records. The extern "C" keeps the exported name unmangled.
extern "C" OS2_EXPORT const RESOURCE _DLL_Resources[] = {
  {RT_DIALOG, IDD_DEMO, sizeof kDemoTemplate, &kDemoTemplate},
  {RT_DIALOG, IDD_SETTINGS, sizeof kSettingsTemplate, &kSettingsTemplate},
  {RT_DIALOG, IDD_WORKING, sizeof kWorkingTemplate, &kWorkingTemplate},
  {RT_POINTER, IDP_DEMO, sizeof kIcon, &kIcon},
  {RT_RCDATA, IDR_ABOUT, sizeof kAbout, kAbout},
  {0, 0, 0, nullptr},
};
