/* The resources of install (resources.cpp) and the ids of their controls:
 * the main window (dialog 1000), the status dialog (1200), the program's
 * icon and the about box's records. */
#ifndef KEL_INSTALL_RESOURCES_H
#define KEL_INSTALL_RESOURCES_H

#include <os2/types.h>

#define IDD_MAIN 1000     /* dialog: the main window */
#define IDD_STATUS 1200   /* dialog: the installation status */
#define IDP_INSTALL 99    /* pointer: the program's icon */
#define IDR_ABOUTBOX 10200 /* RCDATA: the about box's records */

#define ID_STATIC ((ULONG)-1) /* a label nobody addresses */

/* Main window controls */
#define IDB_INSTALL 1014
#define IDB_HELP 1015
#define IDB_ADD 1017
#define IDB_REMOVE 1018
#define IDB_ADDALL 1019
#define IDB_REMOVEALL 1020
#define IDG_INFORMATION 1021
#define IDE_TITLE 1022
#define IDE_TARGET 1023
#define IDL_AVAILABLE 1024
#define IDL_SELECTED 1025
#define IDE_FREESPACE 1026
#define IDE_REQUIRED 1027
#define IDM_PRODUCTINFO 2000 /* system menu: "Product Information" */

/* Status dialog controls */
#define IDR_PROGRESS 1201
#define IDB_PAUSE 1202
#define IDT_STATUS 1204

#endif
