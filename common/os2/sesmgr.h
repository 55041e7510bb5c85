/* SESMGR: sessions. Implemented by build/bin/libsesmgr.so. A safe point
 * that honours OS2_FAULT (Os2FaultHook in doscalls.h). */
#ifndef OS2_SESMGR_H
#define OS2_SESMGR_H

#include "types.h"

#define SSF_RELATED_INDEPENDENT 0
#define SSF_RELATED_CHILD 1
#define SSF_FGBG_FORE 0
#define SSF_FGBG_BACK 1
#define SSF_TRACEOPT_NONE 0
#define SSF_TRACEOPT_TRACE 1
#define SSF_INHERTOPT_SHELL 0
#define SSF_INHERTOPT_PARENT 1
#define SSF_TYPE_DEFAULT 0
#define SSF_TYPE_FULLSCREEN 1
#define SSF_TYPE_WINDOWABLEVIO 2
#define SSF_TYPE_PM 3

/* The fields in the platform's order. Length is the platform's byte count
 * of the fields given (30 reaches through InheritOpt, 32 through
 * SessionType ...), whatever the host's widths. */
typedef struct _STARTDATA {
  USHORT Length;
  USHORT Related;
  USHORT FgBg;
  USHORT TraceOpt;
  PSZ PgmTitle;
  PSZ PgmName;
  PBYTE PgmInputs;
  PBYTE TermQ;
  PBYTE Environment;
  USHORT InheritOpt;
  USHORT SessionType;
  PSZ IconFile;
  ULONG PgmHandle;
  USHORT PgmControl;
  USHORT InitXPos;
  USHORT InitYPos;
  USHORT InitXSize;
  USHORT InitYSize;
  USHORT Reserved;
  PSZ ObjectBuffer;
  ULONG ObjectBuffLen;
} STARTDATA, *PSTARTDATA;

OS2_BEGIN_DECLS

/* Starts the program PgmName as an independent process in a session of
 * its own; it inherits the environment and the current drive and
 * directory. */
APIRET APIENTRY DosStartSession(PSTARTDATA psd, PULONG pidSession, PPID ppid);

OS2_END_DECLS

#endif
