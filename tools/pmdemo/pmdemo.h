/* pmdemo: every control of the window manager in one window, to try it
 * before a real program exists. Ids of its resources and controls. */
#ifndef PMDEMO_H
#define PMDEMO_H

#define IDD_DEMO 100
#define IDD_SETTINGS 200
#define IDP_DEMO 1
#define IDR_ABOUT 300
#define IDD_WORKING 400

#define IDL_COLOURS 101
#define IDL_CHOSEN 102
#define IDB_ADD 111
#define IDB_REMOVE 112
#define IDB_ASK 113
#define IDB_DIALOG 114
#define IDB_STEP 115
#define IDB_HELP 116
#define IDE_NAME 121
#define IDE_PERCENT 122
#define IDT_GREETING 123
#define IDG_PROGRESS 124
#define IDR_BAR 125

#define IDE_SETTING 201
#define IDB_SETTING_CHECK 202

#define IDM_ABOUT 2000
#define IDM_WORK 2001

#endif
