/* The CONFIG.SYS editor behind the installer window's service messages
 * ISM_CONFIG_FIND .. ISM_CONFIG_CHANGED: the boot drive's CONFIG.SYS read once
 * into one buffer of fixed capacity (file size + 4096), lines found, read
 * and edited in place, and at the end of the run, when anything changed,
 * the file as it stood copied to CONFIG.$$$ and the text written back.
 *
 * The text: lines ending in CR LF, the EOF mark 0x1A, a NUL. Lines are
 * numbered from 1, comment and empty lines included; a comment line starts
 * (after spaces) with "REM ". Line texts and keys hold at most 1023
 * characters; a longer line is read cut and edits that need it are refused. */
#ifndef KEL_CONFIGSYS_H
#define KEL_CONFIGSYS_H

#include <os2/doscalls.h>

#ifndef ISM_CONFIG_FIND
#define ISM_CONFIG_FIND 0x1001
#define ISM_CONFIG_GET 0x1002
#define ISM_CONFIG_REPLACE 0x1003
#define ISM_CONFIG_INSERT 0x1004
#define ISM_CONFIG_MERGE 0x1005
#define ISM_CONFIG_DELETE 0x1006
#define ISM_CONFIG_COMMENT 0x1007
#define ISM_CONFIG_CHANGED 0x1008
#endif

#define CONFIGSYS_EOF_MARK '\x1A'
#define CONFIGSYS_SPARE_ROOM 4096   /* capacity = file size + this */
#define CONFIGSYS_WORK_SIZE 1024    /* a line text or key: 1023 characters */
#define CONFIGSYS_APPEND (-1)       /* ISM_CONFIG_INSERT at the end */
#define CONFIGSYS_NO_FILE ((HFILE)-1) /* file: CONFIG.SYS could not be opened again */

typedef struct _ConfigSysBuffer {
  HFILE file;       /* CONFIG.SYS, read/write, deny none */
  PCHAR text;       /* lines, EOF mark, NUL */
  ULONG capacity;   /* bytes of text's buffer; never grows */
  ULONG length;     /* bytes up to and including the last byte before the NUL */
  ULONG changed;    /* an edit succeeded; never cleared */
  ULONG loaded;     /* the text is set up */
  ULONG allocated;  /* text came from DosAllocMem (not from ConfigSysSetText) */
} ConfigSysBuffer;

/* A request of an installation DLL; it lives in the DLL's memory. */
typedef struct _ConfigRequest {
  LONG line;    /* line number: input, and output of find */
  ULONG size;   /* bytes of the buffer at text (get) */
  PSZ text;     /* key, new line, list element, or get's buffer */
  LONG length;  /* output of find and get: the line text's length */
} ConfigRequest;

#ifdef __cplusplus
static_assert(offsetof(ConfigRequest, line) == 0 && offsetof(ConfigRequest, size) == 4 &&
                  offsetof(ConfigRequest, text) == 8 &&
                  offsetof(ConfigRequest, length) == 8 + sizeof(PSZ),
              "ConfigRequest: the platform's field order, native pointer");
#endif

/* The program's one CONFIG.SYS image. */
extern ConfigSysBuffer ConfigSys;

/* Serves one service message (ISM_CONFIG_FIND .. ISM_CONFIG_CHANGED): loads
 * on the first of 0x1001..0x1007 (a failed load answers 1 and is retried by
 * the next), then runs the operation. Answers the message result. */
[[nodiscard]] ULONG ConfigSysRequest(ConfigSysBuffer* cs, ULONG msg, ConfigRequest* request);

/* Reads the boot drive's CONFIG.SYS into cs and sets it up. Answers 0, the
 * failing call's code, or 1 when fewer bytes were read than the file holds;
 * a failure releases whatever it took. */
[[nodiscard]] APIRET ConfigSysLoad(ConfigSysBuffer* cs);

/* Sets cs up over the caller's buffer of capacity bytes that holds count
 * bytes of a file (the load's normalisation: an EOF mark, a final CR LF).
 * Answers 0, or 1 when the buffer lacks room for them and the NUL (count + 4
 * bytes always suffice). Tests and benchmarks use it on plain buffers. */
[[nodiscard]] APIRET ConfigSysSetText(ConfigSysBuffer* cs, PCHAR buffer, ULONG capacity,
                                      ULONG count);

/* The operations of the messages, on a set-up text. Find and get always
 * answer 0; the edits answer 0 done, 1 refused. */
ULONG ConfigSysFind(ConfigSysBuffer* cs, ConfigRequest* request);
ULONG ConfigSysGet(ConfigSysBuffer* cs, ConfigRequest* request);
[[nodiscard]] ULONG ConfigSysReplace(ConfigSysBuffer* cs, ConfigRequest* request);
[[nodiscard]] ULONG ConfigSysInsert(ConfigSysBuffer* cs, ConfigRequest* request);
[[nodiscard]] ULONG ConfigSysMerge(ConfigSysBuffer* cs, ConfigRequest* request);
[[nodiscard]] ULONG ConfigSysDelete(ConfigSysBuffer* cs, ConfigRequest* request);
[[nodiscard]] ULONG ConfigSysComment(ConfigSysBuffer* cs, ConfigRequest* request);

/* Copies CONFIG.SYS as it stands on disk to CONFIG.$$$ on the boot drive.
 * Answers 0, a failing call's code, or 1 for a short read or write. */
[[nodiscard]] APIRET ConfigSysBackup(ConfigSysBuffer* cs);

/* Backs up, then writes the text over CONFIG.SYS, which ends right before
 * the final EOF mark. Nothing is written when the backup fails. Answers 0,
 * a failing call's code, or 1 for a short write. */
[[nodiscard]] APIRET ConfigSysWriteBack(ConfigSysBuffer* cs);

/* The end of the run (WM_DESTROY of the main window): when loaded and
 * changed, writes back (the result is reported to no one), then frees the
 * text and closes the file; an unchanged text is left alone. */
void ConfigSysEnd(ConfigSysBuffer* cs);

#endif
