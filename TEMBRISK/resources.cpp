/* The resources of TEMBRISK.DLL: its three dialogs, and its ordinals.
 *
 * Each dialog is a frame with a dialog border only, created hidden
 * (IOPInstall centres and shows it). Coordinates are dialog units. */
#include "TEMBRISK.h"

namespace {

// WS_VISIBLE is absent here, though the control styles have it: ShowDialog centres the frame
// before showing it, so it never appears at its template position first.
constexpr ULONG kFrame = FS_DLGBORDER | WS_CLIPSIBLINGS | WS_SAVEBITS;
constexpr ULONG kCentred = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER | DT_VCENTER;
constexpr ULONG kLeft = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_VCENTER;
// Differs from kLeft only in vertical placement: the text starts at the top of its rectangle.
constexpr ULONG kLeftTop = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP;
// Used with DID_OK: WinDefDlgProc dismisses the dialog on the press, which ends WinProcessDlg in
// IOPInstall.
constexpr ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// clang-format off
//   class        text                                          id                x    y   cx   cy  style     create flags  pres cnt children
const DLGITEM kUpdating[] = {
  {WC_FRAME,  nullptr,                                      IDD_UPDATING,     86,  52, 199, 47, kFrame,   FCF_DLGBORDER, nullptr, 0, 3},
  {WC_STATIC, "Installation program is updating",           IDT_TEXT,         15,  29, 168,  8, kCentred, 0,             nullptr, 0, 0},
  {WC_STATIC, "your MMPMMMIO.INI file.",                    IDT_TEXT,         15,  20, 168,  8, kCentred, 0,             nullptr, 0, 0},
  {WC_STATIC, "Please wait...",                             IDT_TEXT,         15,  11, 168,  8, kCentred, 0,             nullptr, 0, 0},
};

// The frame's last column must match the child rows after it: 7 here, one button and six texts. y
// grows upward from the bottom edge, so the lines read from 65 down to 29, with the button at 5.
// The empty IDT_SUCCESS_NOTE has the same rectangle as the first text line, so text put there
// would collide with it.
const DLGITEM kSuccess[] = {
  {WC_FRAME,  nullptr,                                      IDD_SUCCESS,      65,  27, 202, 82, kFrame,   FCF_DLGBORDER, nullptr, 0, 7},
  {WC_BUTTON, "OK",                                         DID_OK,           81,   5,  40, 14, kButton,  0,             nullptr, 0, 0},
  {WC_STATIC, "",                                           IDT_SUCCESS_NOTE, 13,  65, 181,  8, kCentred, 0,             nullptr, 0, 0},
  {WC_STATIC, "The MMPMMMIO.INI file of your system has",   IDT_TEXT,         13,  65, 181,  8, kLeft,    0,             nullptr, 0, 0},
  {WC_STATIC, "been modified. The original MMPMMMIO.INI",   IDT_TEXT,         13,  56, 181,  8, kLeft,    0,             nullptr, 0, 0},
  {WC_STATIC, "has been backed up to MMPMMMIO.$$$",         IDT_TEXT,         13,  47, 181,  8, kLeft,    0,             nullptr, 0, 0},
  {WC_STATIC, "Please shutdown the system for the",         IDT_TEXT,         13,  38, 181,  8, kLeft,    0,             nullptr, 0, 0},
  {WC_STATIC, "changes to take effect.",                    IDT_TEXT,         13,  29, 181,  8, kLeft,    0,             nullptr, 0, 0},
};

// Serves a failed backup as well as a failed registration; ShowError's message box has already
// given the cause.
const DLGITEM kFailure[] = {
  {WC_FRAME,  nullptr,                                      IDD_FAILURE,      57,  26, 211, 84, kFrame,   FCF_DLGBORDER, nullptr, 0, 7},
  {WC_BUTTON, "OK",                                         DID_OK,           84,   3,  40, 13, kButton,  0,             nullptr, 0, 0},
  {WC_STATIC, "An error has occured while updating",        IDT_TEXT,         20,  68, 172,  8, kLeft,    0,             nullptr, 0, 0},
  {WC_STATIC, "your MMPMMMIO.INI file.",                    IDT_TEXT,         20,  59, 172,  8, kLeftTop, 0,             nullptr, 0, 0},
  {WC_STATIC, "Your MMPMMMIO has not",                      IDT_TEXT,         20,  50, 172,  8, kLeftTop, 0,             nullptr, 0, 0},
  {WC_STATIC, "been updated properly.  Try installing",     IDT_TEXT,         20,  41, 172,  8, kLeftTop, 0,             nullptr, 0, 0},
  {WC_STATIC, "again or call our technical support for",    IDT_TEXT,         20,  32, 172,  8, kLeftTop, 0,             nullptr, 0, 0},
  {WC_STATIC, "further assistance.",                        IDT_TEXT,         20,  23, 172,  8, kLeft,    0,             nullptr, 0, 0},
};
// clang-format on

template <size_t N>
constexpr DLGTEMPLATE Template(const DLGITEM (&items)[N]) {
  // N is deduced from the array, frame row included, so kSuccess gives 8. The rows are referred
  // to, not copied, and must outlive the template.
  return DLGTEMPLATE{N, items};
}

const DLGTEMPLATE kUpdatingDlg = Template(kUpdating);
const DLGTEMPLATE kSuccessDlg = Template(kSuccess);
const DLGTEMPLATE kFailureDlg = Template(kFailure);

}  // namespace

// Without extern a const array would stay local to this file. Each size covers the template alone,
// not its rows. The zero row ends the table, so new entries go before it.
extern "C" OS2_EXPORT const RESOURCE _DLL_Resources[] = {
    {RT_DIALOG, IDD_UPDATING, sizeof kUpdatingDlg, &kUpdatingDlg},
    {RT_DIALOG, IDD_SUCCESS, sizeof kSuccessDlg, &kSuccessDlg},
    {RT_DIALOG, IDD_FAILURE, sizeof kFailureDlg, &kFailureDlg},
    {0, 0, 0, nullptr},
};

// Ordinal 1 must stay with IOPInstall, since callers may look it up by number instead of by name.
// The null name ends the list.
extern "C" OS2_EXPORT const ORDINAL _DLL_Ordinals[] = {
    {1, "IOPInstall"},
    {0, nullptr},
};
