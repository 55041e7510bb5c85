/* PMWIN: the Presentation Manager. Anchor blocks and queues, windows and
 * messages, dialogs from templates, controls, message boxes, presentation
 * spaces and drawing. Implemented by build/bin/libpmwin.so. Every call of
 * the platform is a safe point and honours OS2_FAULT; the layer's calls for
 * tests at the end are safe points only (Os2FaultHook in doscalls.h).
 *
 * Coordinates are dialog units with the origin at the lower left; one
 * terminal cell is 4 units wide and 8 high. */
#ifndef OS2_PMWIN_H
#define OS2_PMWIN_H

#include "types.h"

typedef MRESULT (*PFNWP)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* ---- Special windows -------------------------------------------------- */
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

/* WinQueryWindow */
#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5
#define QW_FRAMEOWNER 7

/* ---- Window classes ---------------------------------------------------- */
#define WC_FRAME ((PCSZ)(ULONG_PTR)0xffff0001UL)
#define WC_COMBOBOX ((PCSZ)(ULONG_PTR)0xffff0002UL)
#define WC_BUTTON ((PCSZ)(ULONG_PTR)0xffff0003UL)
#define WC_MENU ((PCSZ)(ULONG_PTR)0xffff0004UL)
#define WC_STATIC ((PCSZ)(ULONG_PTR)0xffff0005UL)
#define WC_ENTRYFIELD ((PCSZ)(ULONG_PTR)0xffff0006UL)
#define WC_LISTBOX ((PCSZ)(ULONG_PTR)0xffff0007UL)
#define WC_SCROLLBAR ((PCSZ)(ULONG_PTR)0xffff0008UL)
#define WC_TITLEBAR ((PCSZ)(ULONG_PTR)0xffff0009UL)

/* ---- Window styles ----------------------------------------------------- */
#define WS_VISIBLE 0x80000000UL
#define WS_DISABLED 0x40000000UL
#define WS_CLIPCHILDREN 0x20000000UL
#define WS_CLIPSIBLINGS 0x10000000UL
#define WS_PARENTCLIP 0x08000000UL
#define WS_SAVEBITS 0x04000000UL
#define WS_SYNCPAINT 0x02000000UL
#define WS_MINIMIZED 0x01000000UL
#define WS_MAXIMIZED 0x00800000UL
#define WS_ANIMATE 0x00400000UL
#define WS_GROUP 0x00010000UL
#define WS_TABSTOP 0x00020000UL
#define WS_MULTISELECT 0x00040000UL

/* Frame styles */
#define FS_ICON 0x00000001UL
#define FS_ACCELTABLE 0x00000002UL
#define FS_SHELLPOSITION 0x00000004UL
#define FS_TASKLIST 0x00000008UL
#define FS_NOBYTEALIGN 0x00000010UL
#define FS_NOMOVEWITHOWNER 0x00000020UL
#define FS_SYSMODAL 0x00000040UL
#define FS_DLGBORDER 0x00000080UL
#define FS_BORDER 0x00000100UL
#define FS_SCREENALIGN 0x00000200UL
#define FS_MOUSEALIGN 0x00000400UL
#define FS_SIZEBORDER 0x00000800UL
#define FS_AUTOICON 0x00001000UL

/* Frame creation flags */
#define FCF_TITLEBAR 0x00000001UL
#define FCF_SYSMENU 0x00000002UL
#define FCF_MENU 0x00000004UL
#define FCF_SIZEBORDER 0x00000008UL
#define FCF_MINBUTTON 0x00000010UL
#define FCF_MAXBUTTON 0x00000020UL
#define FCF_MINMAX 0x00000030UL
#define FCF_VERTSCROLL 0x00000040UL
#define FCF_HORZSCROLL 0x00000080UL
#define FCF_DLGBORDER 0x00000100UL
#define FCF_BORDER 0x00000200UL
#define FCF_SHELLPOSITION 0x00000400UL
#define FCF_TASKLIST 0x00000800UL
#define FCF_NOBYTEALIGN 0x00001000UL
#define FCF_NOMOVEWITHOWNER 0x00002000UL
#define FCF_ICON 0x00004000UL

/* Frame controls */
#define FID_SYSMENU 0x8002
#define FID_TITLEBAR 0x8003
#define FID_MINMAX 0x8004
#define FID_MENU 0x8005
#define FID_VERTSCROLL 0x8006
#define FID_HORZSCROLL 0x8007
#define FID_CLIENT 0x8008

/* Push buttons */
#define BS_PUSHBUTTON 0UL
#define BS_CHECKBOX 1UL
#define BS_AUTOCHECKBOX 2UL
#define BS_RADIOBUTTON 3UL
#define BS_AUTORADIOBUTTON 4UL
#define BS_HELP 0x0100UL
#define BS_SYSCOMMAND 0x0200UL
#define BS_DEFAULT 0x0400UL
#define BS_NOPOINTERFOCUS 0x0800UL
#define BS_NOBORDER 0x1000UL

/* Static controls */
#define SS_TEXT 0x0001UL
#define SS_GROUPBOX 0x0002UL
#define SS_ICON 0x0003UL
#define SS_BITMAP 0x0004UL
#define SS_FGNDRECT 0x0005UL
#define SS_HALFTONERECT 0x0006UL
#define SS_BKGNDRECT 0x0007UL
#define SS_FGNDFRAME 0x0008UL
#define SS_HALFTONEFRAME 0x0009UL
#define SS_BKGNDFRAME 0x000aUL
#define SS_SYSICON 0x000bUL
#define SS_AUTOSIZE 0x0040UL

/* Static control messages: the icon of an SS_ICON static */
#define SM_SETHANDLE 0x0100
#define SM_QUERYHANDLE 0x0101

/* Text alignment of static text */
#define DT_LEFT 0x0000UL
#define DT_CENTER 0x0100UL
#define DT_RIGHT 0x0200UL
#define DT_TOP 0x0000UL
#define DT_VCENTER 0x0400UL
#define DT_BOTTOM 0x0800UL
#define DT_MNEMONIC 0x2000UL
#define DT_WORDBREAK 0x4000UL

/* Entry fields */
#define ES_LEFT 0x0000UL
#define ES_CENTER 0x0001UL
#define ES_RIGHT 0x0002UL
#define ES_AUTOSCROLL 0x0004UL
#define ES_MARGIN 0x0008UL
#define ES_AUTOTAB 0x0010UL
#define ES_READONLY 0x0020UL
#define ES_COMMAND 0x0040UL
#define ES_UNREADABLE 0x0080UL
#define ES_AUTOSIZE 0x0200UL

#define EM_QUERYCHANGED 0x0140
#define EM_QUERYSEL 0x0141
#define EM_SETSEL 0x0142
#define EM_SETTEXTLIMIT 0x0143
#define EM_QUERYREADONLY 0x014e
#define EM_SETREADONLY 0x014f

#define EN_SETFOCUS 0x0001
#define EN_KILLFOCUS 0x0002
#define EN_CHANGE 0x0004
#define EN_SCROLL 0x0008
#define EN_OVERFLOW 0x0020

/* List boxes */
#define LS_MULTIPLESEL 0x0001UL
#define LS_OWNERDRAW 0x0002UL
#define LS_NOADJUSTPOS 0x0004UL
#define LS_HORZSCROLL 0x0008UL
#define LS_EXTENDEDSEL 0x0010UL

#define LM_QUERYITEMCOUNT 0x0160
#define LM_INSERTITEM 0x0161
#define LM_SETTOPINDEX 0x0162
#define LM_DELETEITEM 0x0163
#define LM_SELECTITEM 0x0164
#define LM_QUERYSELECTION 0x0165
#define LM_SETITEMTEXT 0x0166
#define LM_QUERYITEMTEXTLENGTH 0x0167
#define LM_QUERYITEMTEXT 0x0168
#define LM_SETITEMHANDLE 0x0169
#define LM_QUERYITEMHANDLE 0x016a
#define LM_SEARCHSTRING 0x016b
#define LM_QUERYTOPINDEX 0x016d
#define LM_DELETEALL 0x016e

#define LIT_CURSOR (-4)
#define LIT_ERROR (-3)
#define LIT_MEMERROR (-2)
#define LIT_NONE (-1)
#define LIT_FIRST (-1)
#define LIT_END (-1)
#define LIT_SORTASCENDING (-2)
#define LIT_SORTDESCENDING (-3)

#define LN_SELECT 1
#define LN_SETFOCUS 2
#define LN_KILLFOCUS 3
#define LN_SCROLL 4
#define LN_ENTER 5

/* LM_SEARCHSTRING flags (SHORT1FROMMP(mp1)) */
#define LSS_SUBSTRING 0x0001
#define LSS_PREFIX 0x0002
#define LSS_CASESENSITIVE 0x0004

/* Menus (the system menu) */
#define MM_INSERTITEM 0x0180
#define MM_DELETEITEM 0x0181
#define MM_QUERYITEM 0x0182
#define MM_SETITEM 0x0183
#define MM_QUERYITEMCOUNT 0x0184
#define MM_REMOVEITEM 0x0188
#define MM_QUERYITEMTEXT 0x018b
#define MM_SETITEMTEXT 0x018e
#define MM_ITEMPOSITIONFROMID 0x018f
#define MM_ITEMIDFROMPOSITION 0x0190
#define MM_QUERYITEMATTR 0x0191
#define MM_SETITEMATTR 0x0192

#define MIS_TEXT 0x0001
#define MIS_BITMAP 0x0002
#define MIS_SEPARATOR 0x0004
#define MIS_OWNERDRAW 0x0008
#define MIS_SUBMENU 0x0010
#define MIS_SYSCOMMAND 0x0040
#define MIS_HELP 0x0080
#define MIS_STATIC 0x0100

#define MIA_NODISMISS 0x0020
#define MIA_FRAMED 0x1000
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MIA_HILITED 0x8000

#define MIT_END (-1)
#define MIT_NONE (-1)
#define MIT_ERROR (-1)
#define MIT_FIRST (-2)
#define MIT_LAST (-3)

typedef struct _MENUITEM {
  SHORT iPosition;
  USHORT afStyle;
  USHORT afAttribute;
  USHORT id;
  HWND hwndSubMenu;
  ULONG_PTR hItem;
} MENUITEM, *PMENUITEM;

/* System commands */
#define SC_SIZE 0x8000
#define SC_MOVE 0x8001
#define SC_MINIMIZE 0x8002
#define SC_MAXIMIZE 0x8003
#define SC_CLOSE 0x8004
#define SC_NEXT 0x8005
#define SC_APPMENU 0x8006
#define SC_SYSMENU 0x8007
#define SC_RESTORE 0x8008
#define SC_TASKMANAGER 0x8011
#define SC_HIDE 0x802a

/* Dialog results and standard ids */
#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xffff

/* WM_COMMAND sources (SHORT1FROMMP(mp2)) */
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_OTHER 0

/* ---- Messages ----------------------------------------------------------- */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_MOVE 0x0006
#define WM_SIZE 0x0007
#define WM_ACTIVATE 0x000d
#define WM_SETFOCUS 0x000f
#define WM_COMMAND 0x0020
#define WM_SYSCOMMAND 0x0021
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002a
#define WM_CONTROL 0x0030
#define WM_INITMENU 0x0033
#define WM_INITDLG 0x003b
#define WM_FOCUSCHANGE 0x0043
#define WM_SETICON 0x0047
#define WM_QUERYICON 0x0048
#define WM_MOUSEMOVE 0x0070
#define WM_BUTTON1DOWN 0x0071
#define WM_BUTTON1UP 0x0072
#define WM_BUTTON1DBLCLK 0x0073
#define WM_CHAR 0x007a
#define WM_USER 0x1000

typedef struct _QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  ULONG time;
  POINTL ptl;
  ULONG reserved;
} QMSG, *PQMSG;

/* WM_CHAR: mp1 = flags (KC_) | repeat << 16 | scan << 24,
 * mp2 = character | virtual key << 16. */
#define KC_CHAR 0x0001
#define KC_VIRTUALKEY 0x0002
#define KC_SCANCODE 0x0004
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
#define KC_KEYUP 0x0040

#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_BACKTAB 0x07
#define VK_NEWLINE 0x08
#define VK_SHIFT 0x09
#define VK_CTRL 0x0a
#define VK_ALT 0x0b
#define VK_ESC 0x0f
#define VK_SPACE 0x10
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_INSERT 0x1a
#define VK_DELETE 0x1b
#define VK_ENTER 0x1e
#define VK_F1 0x20
#define VK_F4 0x23

/* ---- Window positions --------------------------------------------------- */
#define SWP_SIZE 0x0001
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_NOREDRAW 0x0020
#define SWP_NOADJUST 0x0040
#define SWP_ACTIVATE 0x0080
#define SWP_DEACTIVATE 0x0100
#define SWP_MINIMIZE 0x0400
#define SWP_MAXIMIZE 0x0800
#define SWP_RESTORE 0x1000

typedef struct _SWP {
  ULONG fl;
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  HWND hwndInsertBehind;
  HWND hwnd;
  ULONG ulReserved1;
  ULONG ulReserved2;
} SWP, *PSWP;

/* ---- Message boxes ----------------------------------------------------- */
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ENTERCANCEL 0x0008
#define MB_NOICON 0x0000
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_QUERY MB_ICONQUESTION
#define MB_WARNING MB_ICONEXCLAMATION
#define MB_INFORMATION MB_ICONASTERISK
#define MB_CRITICAL MB_ICONHAND
#define MB_ERROR MB_CRITICAL
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_HELP 0x2000
#define MB_MOVEABLE 0x4000

#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_HELP 8
#define MBID_ENTER 9
#define MBID_ERROR 0xffff

/* ---- Colours and drawing ------------------------------------------------ */
#define CLR_ERROR (-255L)
#define CLR_FALSE (-5L)
#define CLR_TRUE (-4L)
#define CLR_DEFAULT (-3L)
#define CLR_WHITE (-2L)
#define CLR_BLACK (-1L)
#define CLR_BACKGROUND 0L
#define CLR_BLUE 1L
#define CLR_RED 2L
#define CLR_PINK 3L
#define CLR_GREEN 4L
#define CLR_CYAN 5L
#define CLR_YELLOW 6L
#define CLR_NEUTRAL 7L
#define CLR_DARKGRAY 8L
#define CLR_DARKBLUE 9L
#define CLR_DARKRED 10L
#define CLR_DARKPINK 11L
#define CLR_DARKGREEN 12L
#define CLR_DARKCYAN 13L
#define CLR_BROWN 14L
#define CLR_PALEGRAY 15L

/* WinDrawBorder flags */
#define DB_PATCOPY 0x0000
#define DB_PATINVERT 0x0001
#define DB_DESTINVERT 0x0002
#define DB_AREAMIXMODE 0x0003
#define DB_INTERIOR 0x0008
#define DB_AREAATTRS 0x0010
#define DB_STANDARD 0x0100
#define DB_DLGBORDER 0x0200

/* Presentation parameters */
#define PP_FOREGROUNDCOLOR 1UL
#define PP_FOREGROUNDCOLORINDEX 2UL
#define PP_BACKGROUNDCOLOR 3UL
#define PP_BACKGROUNDCOLORINDEX 4UL
#define PP_FONTNAMESIZE 15UL

/* System values (WinQuerySysValue) */
#define SV_CXSCREEN 20
#define SV_CYSCREEN 21

/* ---- Dialog templates and pointers (module resources) ------------------ */
/* A presentation parameter of a template item: a colour index, or a text
 * such as the font "8.Helv". */
typedef struct _PRESPARAM {
  ULONG id;
  LONG lValue;
  PCSZ pszValue;
} PRESPARAM, *PPRESPARAM;

/* One window of a dialog template. Items stand in template order; the first
 * is the dialog's frame, and cChildren counts the items after it that are
 * its children (for the frame: all the others). */
typedef struct _DLGITEM {
  PCSZ pszClass;     /* WC_FRAME, WC_BUTTON, WC_STATIC ... */
  PCSZ pszText;      /* window text, "~" before a mnemonic; may be null */
  ULONG id;
  LONG x, y;         /* dialog units from the parent's lower left */
  LONG cx, cy;
  ULONG flStyle;     /* WS_ and the class's own style bits; as on the platform a
                        window without WS_VISIBLE starts hidden */
  ULONG flCreateFlags; /* frames: FCF_ bits */
  const PRESPARAM* pPresParams;
  ULONG cPresParams;
  ULONG cChildren;
} DLGITEM, *PDLGITEM;

/* RT_DIALOG resource data. */
typedef struct _DLGTEMPLATE {
  ULONG cItems;
  const DLGITEM* pItems;
} DLGTEMPLATE, *PDLGTEMPLATE;

/* RT_POINTER resource data: an icon, with the glyph a terminal shows. */
typedef struct _POINTERINFO {
  PCSZ pszName;
  PCSZ pszGlyph;
} POINTERINFO, *PPOINTERINFO;

OS2_BEGIN_DECLS

/* Anchor blocks and queues */
HAB APIENTRY WinInitialize(ULONG flOptions);
BOOL APIENTRY WinTerminate(HAB hab);
HMQ APIENTRY WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL APIENTRY WinDestroyMsgQueue(HMQ hmq);
HAB APIENTRY WinQueryAnchorBlock(HWND hwnd);

/* Messages */
BOOL APIENTRY WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
                        ULONG msgFilterLast);
BOOL APIENTRY WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
                         ULONG msgFilterLast, ULONG fl);
MRESULT APIENTRY WinDispatchMsg(HAB hab, PQMSG pqmsg);
BOOL APIENTRY WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT APIENTRY WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT APIENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
#define PM_REMOVE 0x0001
#define PM_NOREMOVE 0x0000

/* Timers: WM_TIMER (mp1 = the timer id) every ulTimeout ms until stopped or
   the window is destroyed. With hwnd NULLHANDLE the timer is the calling
   thread's queue's and its id is chosen by the system (above TID_USERMAX). */
ULONG APIENTRY WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG ulTimeout);
BOOL APIENTRY WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);
#define TID_USERMAX 0x7fff

/* Dialogs */
HWND APIENTRY WinCreateDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc,
                           const DLGTEMPLATE* pdlgt, PVOID pCreateParams);
HWND APIENTRY WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod,
                         ULONG idDlg, PVOID pCreateParams);
ULONG APIENTRY WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod,
                         ULONG idDlg, PVOID pCreateParams);
ULONG APIENTRY WinProcessDlg(HWND hwndDlg);
BOOL APIENTRY WinDismissDlg(HWND hwndDlg, ULONG usResult);
MRESULT APIENTRY WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT APIENTRY WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL APIENTRY WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
ULONG APIENTRY WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText);

/* Windows */
BOOL APIENTRY WinDestroyWindow(HWND hwnd);
BOOL APIENTRY WinIsWindow(HAB hab, HWND hwnd);
BOOL APIENTRY WinShowWindow(HWND hwnd, BOOL fShow);
BOOL APIENTRY WinIsWindowVisible(HWND hwnd);
BOOL APIENTRY WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL APIENTRY WinIsWindowEnabled(HWND hwnd);
BOOL APIENTRY WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy,
                              ULONG fl);
BOOL APIENTRY WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL APIENTRY WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
BOOL APIENTRY WinSetWindowText(HWND hwnd, PCSZ pszText);
LONG APIENTRY WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer);
LONG APIENTRY WinQueryWindowTextLength(HWND hwnd);
HWND APIENTRY WinWindowFromID(HWND hwndParent, ULONG id);
HWND APIENTRY WinQueryWindow(HWND hwnd, LONG cmd);
USHORT APIENTRY WinQueryWindowUShort(HWND hwnd, LONG index);
#define QWS_ID (-1)
BOOL APIENTRY WinSetFocus(HWND hwndDesktop, HWND hwndNewFocus);
HWND APIENTRY WinQueryFocus(HWND hwndDesktop);
BOOL APIENTRY WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
BOOL APIENTRY WinUpdateWindow(HWND hwnd);
LONG APIENTRY WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);
#define WinEnableControl(hwndDlg, id, fEnable) WinEnableWindow(WinWindowFromID(hwndDlg, id), fEnable)

/* Pointers (icons) */
HPOINTER APIENTRY WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres);
BOOL APIENTRY WinDestroyPointer(HPOINTER hptr);

/* Message boxes: the answer is an MBID_ value, MBID_ERROR on failure. */
ULONG APIENTRY WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption,
                             ULONG idWindow, ULONG flStyle);

/* Presentation spaces and drawing */
HPS APIENTRY WinGetPS(HWND hwnd);
BOOL APIENTRY WinReleasePS(HPS hps);
BOOL APIENTRY WinFillRect(HPS hps, PRECTL prcl, LONG lColor);
BOOL APIENTRY WinDrawBorder(HPS hps, PRECTL prcl, LONG cx, LONG cy, LONG clrFore, LONG clrBack,
                            ULONG flCmd);


/* ---- Calls of this platform layer, not of the platform ---------------- */
/* The window manager is drawn by one of two backends, chosen at the first
 * WinInitialize: the terminal (ncurses) when standard input and output are
 * a terminal and OS2_HEADLESS is not set, else the headless one, whose
 * screen of 80 x 25 cells (OS2_SCREEN=COLSxROWS) is only read back.
 *
 * Input script: OS2_INPUT=FILE feeds either backend from FILE, and
 * Os2PmFeedKeys feeds the same lines from a test. One line each:
 *   a key in the notation of tmux send-keys: Enter, Tab, BTab, Space,
 *     Escape, BSpace, DC, Up, Down, Left, Right, Home, End, PPage/PageUp/PgUp,
 *     NPage/PageDown/PgDn, F1..F12, with C-, M- and S- prefixes (M-a,
 *     M-Space, C-F4); a single character is typed as it is. F1 is the
 *     Help key: WM_HELP (CMDSRC_ACCELERATOR) to the focus window, which
 *     passes it on to its dialog; C-F4 inserts the next medium into A:;
 *   literal text, typed character by character: any other line. A single
 *     word that begins with a capital letter is taken for a key name, and
 *     an unknown one is refused; quote it ('Kelvanor' or "Kelvanor") to
 *     type it;
 *   wait TEXT: holds until TEXT is on the screen, for OS2_INPUT_TIMEOUT
 *     seconds (default 10); then the program ends with exit code 3 and a
 *     message and the screen on standard error;
 *   click COL ROW, dblclick COL ROW: a mouse click or double click on the
 *     screen cell COL, ROW (from the top left, counted from 0);
 *   empty lines and lines that begin with # are skipped.
 * A script with an unknown key name is refused as a whole: the program
 * ends at WinInitialize with exit code 2, naming the line.
 * Input is taken only when the program is idle (no posted message and no
 * pending paint), so a script runs the same way every time.
 *
 * Headless, a program that waits for input when none is left ends after
 * OS2_INPUT_TIMEOUT seconds with exit code 3; a message box with no queued
 * answer and no input left ends it at once (exit code 3, the box's text
 * on standard error) rather than hanging.
 *
 * OS2_SCREENLOG=FILE: the screen is appended to FILE as text whenever a new
 * frame is shown that a test may want to see (when the program waits with
 * a changed screen, before an input line is taken, when a message box is
 * answered), each frame followed by a line of 80 "=" characters. */

/* Whether the window manager has anywhere to take input from: the
 * terminal, an input script (OS2_INPUT) or lines fed by a test. FALSE
 * before the first WinInitialize. A program that cannot run without a
 * person or a script asks it after WinInitialize, rather than wait. */
BOOL APIENTRY Os2PmHasInput(void);

/* Feeds input lines (the notation above, lines separated by newlines).
 * Answers 0, or the number (from 1) of the first line it refuses; then
 * nothing is fed. */
ULONG APIENTRY Os2PmFeedKeys(PCSZ pszScript);

/* Queues an answer for a message box: the first queued answer whose text
 * is contained in the box's text (any box when pszTextContains is null)
 * answers the box with mbid, after it has been drawn and logged. */
BOOL APIENTRY Os2PmAnswerMessageBox(PCSZ pszTextContains, ULONG mbid);

/* A message box that was shown, with its answer. */
typedef struct _OS2PMMSGBOX {
  CHAR szText[512];
  CHAR szTitle[128];
  ULONG idWindow;
  ULONG flStyle;
  HWND hwndOwner;
  ULONG ulAnswer; /* MBID_ value */
} OS2PMMSGBOX, *POS2PMMSGBOX;
/* How many message boxes were shown since the start or the last
 * Os2PmResetTest, and one of them by number (from 0). */
ULONG APIENTRY Os2PmQueryMessageBoxCount(void);
BOOL APIENTRY Os2PmQueryMessageBox(ULONG iBox, POS2PMMSGBOX pBox);

/* The screen as the terminal would show it: one line of UTF-8 text per
 * row, trailing blanks removed, each ended by a newline. Answers the length
 * of the whole text; writes at most cbBuffer - 1 bytes and a NUL. */
ULONG APIENTRY Os2PmDumpScreen(PCHAR pchBuffer, ULONG cbBuffer);
/* The cell of the terminal cursor (x column, y row from the top); FALSE
 * when the cursor is hidden. */
BOOL APIENTRY Os2PmQueryCursor(PPOINTL pptl);
/* The screen cells a window covers: xLeft, yTop of its top left cell,
 * xRight, yBottom just past its bottom right cell, rows from the top. */
BOOL APIENTRY Os2PmQueryWindowCells(HWND hwnd, PRECTL prcl);
/* The colour drawn at a point of a window's surface (dialog units of the
 * window), CLR_BACKGROUND where nothing was drawn, CLR_ERROR outside. */
LONG APIENTRY Os2PmQueryPel(HWND hwnd, LONG x, LONG y);

/* Dispatches what the calling thread's queue holds and the input fed so
 * far, until it is idle or an input wait is not met. Answers the number of
 * messages dispatched. For tests of windows that run no loop of their own. */
ULONG APIENTRY Os2PmDispatchPending(void);
/* Drops queued input and answers and clears the message-box log. */
void APIENTRY Os2PmResetTest(void);

OS2_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(QMSG) == 48, "QMSG layout on this host");
#endif

#endif
