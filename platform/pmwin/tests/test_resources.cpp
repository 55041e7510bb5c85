// The tests' resource table: dialogs laid out as the system's own are.
#include <os2.h>

#include "pmwin_fixture.h"

namespace {

// Builds dialog templates and one pointer as constant tables and exports them in one list of
// resources, each with a type and an id. A dialog is an array whose first entry is the frame,
// which states how many controls follow it. Template wraps the array's address and length, and the
// exported list points at that wrapper. All of it is static data, so the addresses stay good for
// the whole run.
constexpr ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr ULONG kText = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER;
// There is no WS_TABSTOP here, unlike in the editable kTarget field, so the read-only fields are
// not tab stops.
constexpr ULONG kShown = WS_VISIBLE | ES_READONLY | ES_AUTOSCROLL | ES_MARGIN;

// The frame's last number, 21, counts the entries after it and must change with them. Positions
// are dialog units measured up from the bottom: Install at y 5 is near the lower edge, the list
// captions at y 147 near the upper one.
const DLGITEM kMain[] = {
  {WC_FRAME, "Kelvanor", 1000, 59, 23, 303, 157, FS_DLGBORDER, FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_DLGBORDER, nullptr, 0, 21},
  {WC_LISTBOX, nullptr, kAvailable, 8, 80, 114, 65, WS_VISIBLE | WS_TABSTOP | LS_MULTIPLESEL, 0, nullptr, 0, 0},
  {WC_BUTTON, "~Add >", kAdd, 128, 131, 49, 11, kButton, 0, nullptr, 0, 0},
  {WC_BUTTON, "< ~Remove", kRemove, 128, 115, 49, 11, kButton | WS_DISABLED, 0, nullptr, 0, 0},
  {WC_BUTTON, "All ~>>", kAll, 128, 99, 49, 11, kButton, 0, nullptr, 0, 0},
  {WC_BUTTON, "~<< All", kNone, 128, 83, 49, 11, kButton | WS_DISABLED, 0, nullptr, 0, 0},
  {WC_LISTBOX, nullptr, kChosen, 181, 80, 114, 65, WS_VISIBLE | WS_TABSTOP | LS_MULTIPLESEL, 0, nullptr, 0, 0},
  {WC_ENTRYFIELD, nullptr, kTarget, 206, 65, 87, 8, WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL | ES_MARGIN, 0, nullptr, 0, 0},
  {WC_BUTTON, "Install", kInstall, 48, 5, 58, 14, kButton | BS_DEFAULT | WS_DISABLED, 0, nullptr, 0, 0},
  {WC_BUTTON, "Cancel", kCancel, 122, 5, 58, 14, kButton, 0, nullptr, 0, 0},
  {WC_BUTTON, "Help", kHelp, 196, 5, 58, 14, kButton, 0, nullptr, 0, 0},
  {WC_STATIC, "Features to be installed:", 0xffff, 179, 147, 110, 7, kText, 0, nullptr, 0, 0},
  {WC_STATIC, "~Information", kGroup, 8, 25, 288, 37, WS_VISIBLE | SS_GROUPBOX, 0, nullptr, 0, 0},
  {WC_ENTRYFIELD, nullptr, kTitle, 14, 30, 275, 8, kShown | ES_CENTER, 0, nullptr, 0, 0},
  {WC_STATIC, "Available features:", 0xffff, 9, 147, 106, 7, kText, 0, nullptr, 0, 0},
  {WC_STATIC, "Target Directory", 0xffff, 148, 65, 54, 8, kText, 0, nullptr, 0, 0},
  {WC_STATIC, "Disk space available", 0xffff, 13, 44, 69, 8, kText, 0, nullptr, 0, 0},
  {WC_ENTRYFIELD, nullptr, 1026, 87, 44, 38, 8, kShown | ES_RIGHT, 0, nullptr, 0, 0},
  {WC_ENTRYFIELD, nullptr, 1027, 250, 45, 38, 8, kShown | ES_RIGHT, 0, nullptr, 0, 0},
  {WC_STATIC, "Disk space required", 0xffff, 176, 45, 70, 8, kText, 0, nullptr, 0, 0},
  {WC_LISTBOX, nullptr, kSingle, 140, 140, 30, 8, WS_VISIBLE, 0, nullptr, 0, 0},
  {WC_STATIC, nullptr, kRect, 12, 34, 246, 15, SS_FGNDRECT, 0, nullptr, 0, 0},
};

// The count of 2 is right; what fails is the last class, a plain name where ClassOf knows only the
// class ids and text such as "#3".
const DLGITEM kUnknown[] = {
  {WC_FRAME, "Bad", 11, 10, 10, 100, 50, FS_DLGBORDER, FCF_DLGBORDER, nullptr, 0, 2},
  {WC_BUTTON, "OK", 1, 10, 10, 40, 14, kButton, 0, nullptr, 0, 0},
  {"NoSuchClass", "?", 2, 10, 30, 40, 8, WS_VISIBLE, 0, nullptr, 0, 0},
};

// The frame states 5 controls but one follows, so the template's length is 2 where the frame calls
// for 6.
const DLGITEM kCounts[] = {
  {WC_FRAME, "Bad", 12, 10, 10, 100, 50, FS_DLGBORDER, FCF_DLGBORDER, nullptr, 0, 5},
  {WC_BUTTON, "OK", 1, 10, 10, 40, 14, kButton, 0, nullptr, 0, 0},
};

// Button 31 is disabled, so the first control able to take the focus is 32.
const DLGITEM kDisabled[] = {
  {WC_FRAME, nullptr, 13, 10, 10, 200, 60, FS_DLGBORDER, FCF_DLGBORDER, nullptr, 0, 3},
  {WC_BUTTON, "~First", 31, 10, 10, 50, 14, kButton | WS_DISABLED, 0, nullptr, 0, 0},
  {WC_BUTTON, "~Second", 32, 70, 10, 50, 14, kButton, 0, nullptr, 0, 0},
  {WC_BUTTON, "~Third", 33, 130, 10, 50, 14, kButton, 0, nullptr, 0, 0},
};

const DLGITEM kModal[] = {
  {WC_FRAME, "Modal", 14, 60, 60, 200, 60, FS_DLGBORDER, FCF_TITLEBAR | FCF_DLGBORDER, nullptr, 0, 4},
  {WC_ENTRYFIELD, "", kModalEntry, 10, 35, 120, 8, WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL, 0, nullptr, 0, 0},
  {WC_BUTTON, "~Ask", kModalAsk, 140, 32, 50, 14, kButton, 0, nullptr, 0, 0},
  {WC_BUTTON, "OK", DID_OK, 40, 8, 50, 14, kButton | BS_DEFAULT, 0, nullptr, 0, 0},
  {WC_BUTTON, "Cancel", DID_CANCEL, 110, 8, 50, 14, kButton, 0, nullptr, 0, 0},
};

// N comes from the array's type, so the length cannot fall out of step with the entries: kMain
// gives 22, the frame and its 21 controls.
template <size_t N>
constexpr DLGTEMPLATE Template(const DLGITEM (&items)[N]) {
  return DLGTEMPLATE{(ULONG)N, items};
}
constexpr DLGTEMPLATE kMainT = Template(kMain), kUnknownT = Template(kUnknown),
                      kCountsT = Template(kCounts), kDisabledT = Template(kDisabled),
                      kModalT = Template(kModal);
constexpr POINTERINFO kPointer = {"test", "@"};

}  // namespace

// Being extern "C" gives the array external linkage, which a const at namespace scope otherwise
// lacks. The sizes are those of the wrappers, not of the items. The entry of zeros stays last,
// since the array carries no count.
extern "C" OS2_EXPORT const RESOURCE _DLL_Resources[] = {
  {RT_DIALOG, kMainDialog, sizeof kMainT, &kMainT},
  {RT_DIALOG, kUnknownClass, sizeof kUnknownT, &kUnknownT},
  {RT_DIALOG, kBadCounts, sizeof kCountsT, &kCountsT},
  {RT_DIALOG, kDisabledFirst, sizeof kDisabledT, &kDisabledT},
  {RT_DIALOG, kModalDialog, sizeof kModalT, &kModalT},
  {RT_POINTER, kIcon, sizeof kPointer, &kPointer},
  {0, 0, 0, nullptr},
};
