// The resources of install: the main window (dialog 1000), the status
// dialog (1200), the program's icon (pointer 99) and the about box's
// records (RCDATA 10200). The tables read as the dialog editor laid them
// out: frame first, then the controls in template order.
#include "os2.h"
#include "resources.h"

namespace {

constexpr ULONG kVisible = WS_VISIBLE;
constexpr ULONG kButton = BS_PUSHBUTTON | WS_TABSTOP | kVisible;
constexpr ULONG kLabel = SS_TEXT | DT_LEFT | DT_TOP | kVisible;
constexpr ULONG kList = LS_MULTIPLESEL | WS_TABSTOP | kVisible;
constexpr ULONG kShowField = ES_READONLY | ES_AUTOSCROLL | ES_MARGIN | kVisible;

constexpr PRESPARAM kHelv8[] = {{PP_FONTNAMESIZE, 0, "8.Helv"}};

// Dialog 1000, the main window: a secondary window run by DialogWndProc.
// (const, not constexpr: the WC_ class names are integers cast to pointers.)
const DLGITEM kMainWindowItems[] = {
    // class           text                         id              x    y    cx   cy   style                                  frame flags                                                           presparams
    {WC_FRAME,         "Kelvanor",                  IDD_MAIN,       59,  23,  303, 157, FS_NOBYTEALIGN | FS_DLGBORDER | FS_TASKLIST | WS_CLIPSIBLINGS | WS_SAVEBITS,
                                                                                                                         FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_DLGBORDER | FCF_TASKLIST, kHelv8, 1, 19},
    {WC_LISTBOX,       nullptr,                     IDL_AVAILABLE,  8,   80,  114, 65,  kList,                                 0, nullptr, 0, 0},
    {WC_BUTTON,        "~Add >",                    IDB_ADD,        128, 131, 49,  11,  kButton,                               0, nullptr, 0, 0},
    {WC_BUTTON,        "< ~Remove",                 IDB_REMOVE,     128, 115, 49,  11,  kButton | WS_DISABLED,                 0, nullptr, 0, 0},
    {WC_BUTTON,        "All ~>>",                   IDB_ADDALL,     128, 99,  49,  11,  kButton,                               0, nullptr, 0, 0},
    {WC_BUTTON,        "~<< All",                   IDB_REMOVEALL,  128, 83,  49,  11,  kButton | WS_DISABLED,                 0, nullptr, 0, 0},
    {WC_LISTBOX,       nullptr,                     IDL_SELECTED,   181, 80,  114, 65,  kList,                                 0, nullptr, 0, 0},
    {WC_ENTRYFIELD,    nullptr,                     IDE_TARGET,     206, 65,  87,  8,   ES_AUTOSCROLL | ES_MARGIN | WS_TABSTOP | kVisible, 0, nullptr, 0, 0},
    {WC_BUTTON,        "Install",                   IDB_INSTALL,    48,  5,   58,  14,  kButton | BS_DEFAULT | WS_DISABLED,    0, nullptr, 0, 0},
    {WC_BUTTON,        "Cancel",                    DID_CANCEL,     122, 5,   58,  14,  kButton,                               0, nullptr, 0, 0},
    {WC_BUTTON,        "Help",                      IDB_HELP,       196, 5,   58,  14,  kButton,                               0, nullptr, 0, 0},
    {WC_STATIC,        "Features to be installed:", ID_STATIC,      179, 147, 110, 7,   kLabel,                                0, nullptr, 0, 0},
    {WC_STATIC,        "~Information",              IDG_INFORMATION, 8,  25,  288, 37,  SS_GROUPBOX | kVisible,                0, nullptr, 0, 0},
    {WC_ENTRYFIELD,    nullptr,                     IDE_TITLE,      14,  30,  275, 8,   kShowField | ES_CENTER,                0, nullptr, 0, 0},
    {WC_STATIC,        "Available features:",       ID_STATIC,      9,   147, 106, 7,   kLabel,                                0, nullptr, 0, 0},
    {WC_STATIC,        "Target Directory",          ID_STATIC,      148, 65,  54,  8,   kLabel,                                0, nullptr, 0, 0},
    {WC_STATIC,        "Disk space available",      ID_STATIC,      13,  44,  69,  8,   kLabel,                                0, nullptr, 0, 0},
    {WC_ENTRYFIELD,    nullptr,                     IDE_FREESPACE,  87,  44,  38,  8,   kShowField | ES_RIGHT,                 0, nullptr, 0, 0},
    {WC_ENTRYFIELD,    nullptr,                     IDE_REQUIRED,   250, 45,  38,  8,   kShowField | ES_RIGHT,                 0, nullptr, 0, 0},
    {WC_STATIC,        "Disk space required",       ID_STATIC,      176, 45,  70,  8,   kLabel,                                0, nullptr, 0, 0},
};
const DLGTEMPLATE kMainWindow = {sizeof kMainWindowItems / sizeof kMainWindowItems[0],
                                     kMainWindowItems};

// Dialog 1200, the status dialog: no system menu, hidden until shown.
const DLGITEM kStatusItems[] = {
    // class        text                   id             x    y   cx   cy  style                                   frame flags                    presparams
    {WC_FRAME,      "Installation Status", IDD_STATUS,    67,  80, 270, 68, FS_NOBYTEALIGN | FS_DLGBORDER | WS_CLIPSIBLINGS | WS_SAVEBITS,
                                                                                                                    FCF_TITLEBAR | FCF_DLGBORDER, kHelv8, 1, 7},
    {WC_BUTTON,     "Pause",               IDB_PAUSE,     72,  7,  49,  14, kButton,                                0, nullptr, 0, 0},
    {WC_BUTTON,     "Cancel",              DID_CANCEL,    150, 7,  49,  14, kButton,                                0, kHelv8, 1, 0},
    {WC_STATIC,     "0%",                  ID_STATIC,     12,  24, 14,  8,  SS_TEXT | DT_LEFT | kVisible,           0, nullptr, 0, 0},
    {WC_STATIC,     "100%",                ID_STATIC,     238, 24, 19,  8,  SS_TEXT | DT_RIGHT | kVisible,          0, nullptr, 0, 0},
    {WC_STATIC,     "",                    IDT_STATUS,    13,  51, 244, 8,  SS_TEXT | DT_LEFT | DT_VCENTER | kVisible, 0, nullptr, 0, 0},
    {WC_STATIC,     "50%",                 ID_STATIC,     128, 24, 19,  8,  SS_TEXT | DT_CENTER | kVisible,         0, nullptr, 0, 0},
    {WC_STATIC,     "",                    IDR_PROGRESS,  12,  34, 246, 15, SS_FGNDRECT | kVisible,                 0, nullptr, 0, 0},
};
const DLGTEMPLATE kStatus = {sizeof kStatusItems / sizeof kStatusItems[0], kStatusItems};

constexpr POINTERINFO kIcon = {"Kelvanor", "\xE2\x97\x86"};  // U+25C6, a black diamond

// RCDATA 10200: 32-bit little-endian record types, each followed by its
// payload. String literals are joined so that no escape runs into the next.
constexpr char kAboutBox[] =
    "\x01\0\0\0" "\x63\0\0\0"                               // icon: pointer 99
    "\x02\0\0\0" "\0"                                       // text of its own kind: empty
    "\x03\0\0\0" "Copyright (C) 2026 The Kelvanor Project.\0"  // legal notice
    "\x03\0\0\0" "All rights reserved.\0"
    "\x04\0\0\0" "Kelvanor\0"                               // the box's text
    "\x04\0\0\0" "Version 1.00\0"
    "\x04\0\0\0" "\0"
    "\x04\0\0\0" "\0"
    "\x04\0\0\0" "Written by\0"
    "\x04\0\0\0" "the Kelvanor team\0"
    "\x04\0\0\0" "\0"
    "\x0a\0\0\0";                                           // end of the list

}  // namespace

extern "C" OS2_EXPORT const RESOURCE _DLL_Resources[] = {
    {RT_DIALOG, IDD_MAIN, sizeof kMainWindow, &kMainWindow},
    {RT_DIALOG, IDD_STATUS, sizeof kStatus, &kStatus},
    {RT_POINTER, IDP_INSTALL, sizeof kIcon, &kIcon},
    {RT_RCDATA, IDR_ABOUTBOX, sizeof kAboutBox - 1, kAboutBox},  // without the literal's own NUL
    {0, 0, 0, nullptr},
};
