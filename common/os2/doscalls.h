/* DOSCALLS: the platform's base services. Files, directories and searches,
 * drives and volumes, memory, threads and semaphores, modules and their
 * resources, environment, system values, errors. Implemented by
 * build/bin/libdoscalls.so. */
#ifndef OS2_DOSCALLS_H
#define OS2_DOSCALLS_H

#include "types.h"

/* ---- Error codes ---------------------------------------------------- */
#define NO_ERROR 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_ACCESS 12
#define ERROR_INVALID_DATA 13
#define ERROR_INVALID_DRIVE 15
#define ERROR_CURRENT_DIRECTORY 16
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_PROTECT 19
#define ERROR_NOT_READY 21
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_SHARING_VIOLATION 32
#define ERROR_LOCK_VIOLATION 33
#define ERROR_HANDLE_EOF 38
#define ERROR_NOT_SUPPORTED 50
#define ERROR_FILE_EXISTS 80
#define ERROR_CANNOT_MAKE 82
#define ERROR_INVALID_PARAMETER 87
#define ERROR_OPEN_FAILED 110
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_DISK_FULL 112
#define ERROR_NO_MORE_SEARCH_HANDLES 113
#define ERROR_INVALID_TARGET_HANDLE 114
#define ERROR_INVALID_NAME 123
#define ERROR_INVALID_LEVEL 124
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_PATH_BUSY 148
#define ERROR_BAD_PATHNAME 161
#define ERROR_BUSY 170
#define ERROR_INVALID_ORDINAL 182
#define ERROR_ALREADY_EXISTS 183
#define ERROR_INVALID_EXE_SIGNATURE 191
#define ERROR_BAD_EXE_FORMAT 193
#define ERROR_ENVVAR_NOT_FOUND 203
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_INIT_ROUTINE_FAILED 295
#define ERROR_INVALID_THREADID 309
#define ERROR_RESOURCE_NOT_FOUND 1813
#define ERROR_TIMEOUT 640
#define ERROR_INTERRUPT 95
#define ERROR_SEM_TIMEOUT 121
#define ERROR_INVALID_HANDLE_SEM 187
#define ERROR_ALREADY_POSTED 299
#define ERROR_ALREADY_RESET 300
#define ERROR_SEM_BUSY 301
#define ERROR_NOT_OWNER 288
#define ERROR_TOO_MANY_SEM_REQUESTS 103
#define ERROR_SEM_OWNER_DIED 105
#define ERROR_NOT_FROZEN 90
#define ERROR_DUPLICATE_NAME 285
#define ERROR_THREAD_NOT_TERMINATED 294
#define ERROR_CRITSEC_UNDERFLOW 311
#define ERROR_INVALID_FREQUENCY 395
#define ERROR_INVALID_ADDRESS 487

#define CCHMAXPATH 260
#define CCHMAXPATHCOMP 256

/* ---- Files ------------------------------------------------------------ */
/* DosOpen actions */
#define FILE_EXISTED 0x0001
#define FILE_CREATED 0x0002
#define FILE_TRUNCATED 0x0003

/* DosOpen open flags (fsOpenFlags) */
#define OPEN_ACTION_FAIL_IF_EXISTS 0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS 0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002
#define OPEN_ACTION_FAIL_IF_NEW 0x0000
#define OPEN_ACTION_CREATE_IF_NEW 0x0010

/* DosOpen open mode (fsOpenMode) */
#define OPEN_ACCESS_READONLY 0x0000
#define OPEN_ACCESS_WRITEONLY 0x0001
#define OPEN_ACCESS_READWRITE 0x0002
#define OPEN_SHARE_DENYREADWRITE 0x0010
#define OPEN_SHARE_DENYWRITE 0x0020
#define OPEN_SHARE_DENYREAD 0x0030
#define OPEN_SHARE_DENYNONE 0x0040
#define OPEN_FLAGS_NOINHERIT 0x0080
#define OPEN_FLAGS_NO_LOCALITY 0x0000
#define OPEN_FLAGS_SEQUENTIAL 0x0100
#define OPEN_FLAGS_RANDOM 0x0200
#define OPEN_FLAGS_NO_CACHE 0x1000
#define OPEN_FLAGS_FAIL_ON_ERROR 0x2000
#define OPEN_FLAGS_WRITE_THROUGH 0x4000
#define OPEN_FLAGS_DASD 0x8000

/* File attributes; the MUST_HAVE_ forms restrict a search. */
#define FILE_NORMAL 0x0000
#define FILE_READONLY 0x0001
#define FILE_HIDDEN 0x0002
#define FILE_SYSTEM 0x0004
#define FILE_DIRECTORY 0x0010
#define FILE_ARCHIVED 0x0020
#define MUST_HAVE_READONLY (FILE_READONLY << 8)
#define MUST_HAVE_HIDDEN (FILE_HIDDEN << 8)
#define MUST_HAVE_SYSTEM (FILE_SYSTEM << 8)
#define MUST_HAVE_DIRECTORY (FILE_DIRECTORY << 8)
#define MUST_HAVE_ARCHIVED (FILE_ARCHIVED << 8)

/* DosSetFilePtr methods */
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

/* Information levels */
#define FIL_STANDARD 1
#define FIL_QUERYEASIZE 2
#define FIL_QUERYFULLNAME 5

/* DosCopy options */
#define DCPY_EXISTING 0x0001
#define DCPY_APPEND 0x0002
#define DCPY_FAILEAS 0x0004

typedef struct _FDATE {
  USHORT packed; /* day 0-4, month 5-8, year since 1980 9-15 */
} FDATE, *PFDATE;

typedef struct _FTIME {
  USHORT packed; /* two-seconds 0-4, minutes 5-10, hours 11-15 */
} FTIME, *PFTIME;

/* DosQueryFileInfo level FIL_STANDARD: 24 bytes. */
typedef struct _FILESTATUS3 {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile;
  ULONG cbFileAlloc;
  ULONG attrFile;
} FILESTATUS3, *PFILESTATUS3;

/* DosFindFirst/DosFindNext level FIL_STANDARD. */
typedef struct _FILEFINDBUF3 {
  ULONG oNextEntryOffset;
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile;
  ULONG cbFileAlloc;
  ULONG attrFile;
  UCHAR cchName;
  CHAR achName[CCHMAXPATHCOMP];
} FILEFINDBUF3, *PFILEFINDBUF3;

/* DosFindFirst: the caller's handle asks for a new search with HDIR_CREATE. */
#define HDIR_SYSTEM 1
#define HDIR_CREATE ((HDIR)-1)

/* DosQueryFSInfo levels */
#define FSIL_ALLOC 1
#define FSIL_VOLSER 2

typedef struct _FSALLOCATE {
  ULONG idFileSystem;
  ULONG cSectorUnit;
  ULONG cUnit;
  ULONG cUnitAvail;
  USHORT cbSector;
} FSALLOCATE, *PFSALLOCATE;

typedef struct _VOLUMELABEL {
  BYTE cch;
  CHAR szVolLabel[12];
} VOLUMELABEL, *PVOLUMELABEL;

typedef struct _FSINFO {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  VOLUMELABEL vol;
} FSINFO, *PFSINFO;

/* DosSearchPath control bits */
#define DSP_IMPLIEDCUR 1
#define DSP_PATHREF 2
#define DSP_IGNORENETERR 4

/* ---- Memory ----------------------------------------------------------- */
#define PAG_READ 0x0001
#define PAG_WRITE 0x0002
#define PAG_EXECUTE 0x0004
#define PAG_GUARD 0x0008
#define PAG_COMMIT 0x0010
#define OBJ_TILE 0x0040
#define fPERM (PAG_EXECUTE | PAG_READ | PAG_WRITE)
#define fALLOC (OBJ_TILE | PAG_COMMIT | fPERM)

/* ---- System values (DosQuerySysInfo indices) -------------------------- */
#define QSV_MAX_PATH_LENGTH 1
#define QSV_MAX_TEXT_SESSIONS 2
#define QSV_MAX_PM_SESSIONS 3
#define QSV_MAX_VDM_SESSIONS 4
#define QSV_BOOT_DRIVE 5
#define QSV_DYN_PRI_VARIATION 6
#define QSV_MAX_WAIT 7
#define QSV_MIN_SLICE 8
#define QSV_MAX_SLICE 9
#define QSV_PAGE_SIZE 10
#define QSV_VERSION_MAJOR 11
#define QSV_VERSION_MINOR 12
#define QSV_VERSION_REVISION 13
#define QSV_MS_COUNT 14
#define QSV_TIME_LOW 15
#define QSV_TIME_HIGH 16
#define QSV_TOTPHYSMEM 17
#define QSV_TOTRESMEM 18
#define QSV_TOTAVAILMEM 19
#define QSV_MAXPRMEM 20
#define QSV_MAXSHMEM 21
#define QSV_TIMER_INTERVAL 22
#define QSV_MAX_COMP_LENGTH 23
#define QSV_MAX 23

/* ---- Errors and exits ------------------------------------------------- */
#define FERR_DISABLEHARDERR 0x0000
#define FERR_ENABLEHARDERR 0x0001
#define FERR_ENABLEEXCEPTION 0x0000
#define FERR_DISABLEEXCEPTION 0x0002

#define EXIT_THREAD 0
#define EXIT_PROCESS 1

/* ---- Threads and semaphores ------------------------------------------- */
typedef void (*PFNTHREAD)(ULONG_PTR param);

#define CREATE_READY 0
#define CREATE_SUSPENDED 1
#define STACK_SPARSE 0
#define STACK_COMMITTED 2

#define DCWW_WAIT 0
#define DCWW_NOWAIT 1

#define SEM_INDEFINITE_WAIT ((ULONG)-1)
#define SEM_IMMEDIATE_RETURN 0
#define DC_SEM_SHARED 1

/* ---- Modules and resources -------------------------------------------- */
/* Resource types */
#define RT_POINTER 1
#define RT_BITMAP 2
#define RT_MENU 3
#define RT_DIALOG 4
#define RT_STRING 5
#define RT_FONTDIR 6
#define RT_FONT 7
#define RT_ACCELTABLE 8
#define RT_RCDATA 9
#define RT_MESSAGE 10
#define RT_DLGINCLUDE 11

/* A module's resources: a table the module exports under the name
 * _DLL_Resources, ended by an entry of type 0. A program exports it too (it
 * is linked with -rdynamic); NULLHANDLE names the program's own table. */
typedef struct _RESOURCE {
  ULONG idType;
  ULONG idName;
  ULONG cb;          /* size of the data in bytes */
  const void* pData; /* RT_RCDATA: the bytes; RT_DIALOG: a DLGTEMPLATE;
                        RT_POINTER: a POINTERINFO (pmwin.h) */
} RESOURCE, *PRESOURCE;
#define OS2_RESOURCE_TABLE_SYMBOL "_DLL_Resources"

/* A module's ordinals: a table exported under _DLL_Ordinals, ended by
 * ordinal 0, which DosQueryProcAddr consults for a lookup by ordinal. */
typedef struct _ORDINAL {
  ULONG ordinal;
  PCSZ pszName;
} ORDINAL, *PORDINAL;
#define OS2_ORDINAL_TABLE_SYMBOL "_DLL_Ordinals"

/* A module's initialisation and termination entry, called at load with
 * (module, 0) and at free with (module, 1); a 0 answer fails the load. */
typedef ULONG (*PFNDLLINITTERM)(HMODULE hmod, ULONG ulFlag);
#define OS2_INITTERM_SYMBOL "_DLL_InitTerm"

OS2_BEGIN_DECLS

/* Files */
APIRET APIENTRY DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
                        ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2);
APIRET APIENTRY DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
APIRET APIENTRY DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, PULONG pcbActual);
APIRET APIENTRY DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual);
APIRET APIENTRY DosSetFileSize(HFILE hFile, ULONG cbSize);
APIRET APIENTRY DosClose(HFILE hFile);
APIRET APIENTRY DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);
/* Writes a file's buffers to the disk; the handle 0xFFFF writes those of
 * every file of the process: all that the process wrote, copied or renamed
 * is then on disk. */
APIRET APIENTRY DosResetBuffer(HFILE hFile);
#define DRB_ALL_FILES ((HFILE)0xFFFF)
APIRET APIENTRY DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);
APIRET APIENTRY DosCopy(PCSZ pszSource, PCSZ pszTarget, ULONG option);
APIRET APIENTRY DosMove(PCSZ pszOld, PCSZ pszNew);
APIRET APIENTRY DosDelete(PCSZ pszFile);
APIRET APIENTRY DosCreateDir(PCSZ pszDirName, PVOID peaop2);
APIRET APIENTRY DosDeleteDir(PCSZ pszDir);

/* Searches */
APIRET APIENTRY DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf,
                             ULONG cbBuf, PULONG pcFileNames, ULONG ulInfoLevel);
APIRET APIENTRY DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames);
APIRET APIENTRY DosFindClose(HDIR hDir);
APIRET APIENTRY DosSearchPath(ULONG flSearch, PCSZ pszPathOrName, PCSZ pszFilename,
                              PBYTE pBuf, ULONG cbBuf);

/* Drives and directories; drive numbers count A: as 1. */
APIRET APIENTRY DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical);
APIRET APIENTRY DosSetDefaultDisk(ULONG disknum);
APIRET APIENTRY DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf);
APIRET APIENTRY DosSetCurrentDir(PCSZ pszDir);
APIRET APIENTRY DosQueryFSInfo(ULONG disknum, ULONG infolevel, PVOID pBuf, ULONG cbBuf);

/* Memory */
APIRET APIENTRY DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag);
APIRET APIENTRY DosFreeMem(PVOID pb);

/* Environment and system */
APIRET APIENTRY DosScanEnv(PCSZ pszName, PCSZ* ppszValue);
APIRET APIENTRY DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);
APIRET APIENTRY DosError(ULONG error);
APIRET APIENTRY DosBeep(ULONG freq, ULONG dur);
APIRET APIENTRY DosSleep(ULONG msec);
void APIENTRY DosExit(ULONG action, ULONG result);

/* Threads */
APIRET APIENTRY DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG_PTR param, ULONG flag,
                                ULONG cbStack);
APIRET APIENTRY DosSuspendThread(TID tid);
APIRET APIENTRY DosResumeThread(TID tid);
APIRET APIENTRY DosKillThread(TID tid);
APIRET APIENTRY DosWaitThread(PTID ptid, ULONG option);
APIRET APIENTRY DosEnterCritSec(void);
APIRET APIENTRY DosExitCritSec(void);

/* Semaphores */
APIRET APIENTRY DosCreateEventSem(PCSZ pszName, PHEV phev, ULONG flAttr, BOOL fState);
APIRET APIENTRY DosPostEventSem(HEV hev);
APIRET APIENTRY DosResetEventSem(HEV hev, PULONG pulPostCt);
APIRET APIENTRY DosWaitEventSem(HEV hev, ULONG ulTimeout);
APIRET APIENTRY DosCloseEventSem(HEV hev);
APIRET APIENTRY DosCreateMutexSem(PCSZ pszName, PHMTX phmtx, ULONG flAttr, BOOL fState);
APIRET APIENTRY DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout);
APIRET APIENTRY DosReleaseMutexSem(HMTX hmtx);
APIRET APIENTRY DosCloseMutexSem(HMTX hmtx);

/* Modules */
APIRET APIENTRY DosLoadModule(PSZ pszObjName, ULONG cbObjName, PCSZ pszModName, PHMODULE phmod);
APIRET APIENTRY DosFreeModule(HMODULE hmod);
APIRET APIENTRY DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PPFN ppfn);
APIRET APIENTRY DosQueryModuleName(HMODULE hmod, ULONG cbName, PCHAR pch);
APIRET APIENTRY DosGetResource(HMODULE hmod, ULONG idType, ULONG idName, PPVOID ppb);
APIRET APIENTRY DosFreeResource(PVOID pb);
APIRET APIENTRY DosQueryResourceSize(HMODULE hmod, ULONG idt, ULONG idn, PULONG pulsize);

/* ---- Calls of this platform layer, not of the platform ---------------- */
/* Inserts the next medium of a removable drive (a disk change); the last
 * medium is followed by the first. Answers 0, or 15 for a drive that is
 * not removable. Ctrl+F4 in the terminal calls it for A:. */
APIRET APIENTRY Os2InsertNextMedium(CHAR chDrive);
/* Which medium of a removable drive is in it, counted from 0. */
ULONG APIENTRY Os2QueryMedium(CHAR chDrive);
/* How many times DosBeep was called in this process (for tests). */
ULONG APIENTRY Os2QueryBeepCount(void);
/* The host path that a platform path names, written into pBuf; answers the
 * code that DosOpen would give for a path it cannot resolve. */
APIRET APIENTRY Os2QueryHostPath(PCSZ pszPath, PCHAR pBuf, ULONG cbBuf);
/* A safe point, where a suspended thread is held and a killed thread ends.
 * Every call of the layer's libraries passes one as it is entered (waits,
 * DosCopy and paced reads also inside), but for the calls named under
 * Os2FaultHook. The layer's own uses of DOSCALLS are safe points too, among
 * them those that WinCreateObject and the loading of a registered I/O
 * procedure make under a lock of their library: a thread held there keeps
 * that lock, and the same call on another thread waits for it. */
void APIENTRY Os2SafePoint(void);
/* The code that OS2_FAULT=CALL:CODE:N[,...] makes this use of the named
 * call answer (from its N-th use on), else 0; CODE "kill" ends the process
 * at the N-th use instead. So a full disk or an unreadable file can be
 * tried on any program.
 *
 * Every call of the layer's libraries asks it as it is entered, right after
 * the safe point, under the call's own name; a faulted call does nothing
 * but answer the fault:
 *   - a call that answers an error code (APIRET, or MMIO's ULONG and USHORT
 *     codes) answers CODE; mmioOpen answers 0 with CODE in ulErrorRet, and
 *     a call on an open MMIO file leaves CODE as the file's error
 *     (mmioGetLastError), where mmioRead, mmioWrite, mmioSeek and
 *     mmioSendMessage answer MMIO_ERROR;
 *   - a call whose answer cannot carry a code answers its own failure
 *     value: a handle NULLHANDLE (HWND, HAB, HMQ, HPS, HPOINTER, HOBJECT,
 *     mmioInstallIOProc's procedure), BOOL FALSE, MRESULT 0, a length, a
 *     count or a value 0 (WinQueryWindowText, WinQuerySysValue,
 *     WinStartTimer, WinProcessDlg, zvLoadAboutBox, mmioStringToFOURCC ...),
 *     WinDlgBox DID_ERROR and WinMessageBox MBID_ERROR. The window manager
 *     keeps no last error, so CODE itself is not seen there.
 * Outputs that a call clears on every failure (the byte counts of DosRead,
 * DosWrite, mmioGetHeader, mmioSetHeader) are cleared for a fault too. The
 * layer's own use of an exported call (WinDlgBox's WinLoadDlg, the DOS
 * storage system's DosOpen) counts as a use of it.
 *
 * Calls that are safe points but never faulted: DosExit and Os2PmResetTest,
 * which answer nothing, and the layer's calls for tests, which report what
 * a program did (Os2QueryBeepCount, Os2QueryMedium, the Os2Pm calls of
 * pmwin.h). Neither a safe point nor faulted: Os2SafePoint and Os2FaultHook
 * themselves, and Os2ResetMachine and Os2LayOutMachine, which set up the
 * machine whose fault table and threads the others consult. */
APIRET APIENTRY Os2FaultHook(PCSZ pszCall);
/* Lays out a fresh machine in a host folder: the boot drive (chBootDrive,
 * 0 for the configured one) with its CONFIG.SYS, MMOS2 with the MMIO
 * registry and the stand-in MINSTALL.EXE, and the desktop folder. Existing
 * files are left as they are. */
APIRET APIENTRY Os2LayOutMachine(PCSZ pszHostFolder, CHAR chBootDrive);
/* Reads OS2_ROOT, OS2_DRIVES, OS2_BOOTDRIVE and OS2_FAULT again and starts
 * the machine afresh (current drive and directories, media, caches), as
 * at the start of a program; open files stay open. For tests. */
APIRET APIENTRY Os2ResetMachine(void);
/* Puts a finished file in place of another in one step: the new file's data
 * are made durable, it takes the target's name (an existing target is
 * replaced, never first deleted, so the name always holds the old file or the
 * new one), and the folder is made durable. Both on one drive; a target that
 * DosDelete would refuse (a folder, read-only, open) is refused with its code. */
APIRET APIENTRY Os2ReplaceFile(PCSZ pszNewFile, PCSZ pszTarget);
/* Copies in batches, for a program that copies many files and wants each of
 * them durable before its name appears, without a flush for each file. From
 * Os2BeginCopyBatch on, a DosCopy of the calling thread that makes a new file
 * answers once the file is whole but gives it no name yet; the layer names
 * such files a batch at a time, after one flush that puts all their bytes on
 * disk, so that a power cut never leaves a file under its name shorter than
 * it was meant to be. A batch is named when it holds many files or bytes,
 * when its first file is half a second old, when the thread is held, waits
 * or ends, at the end of the process, and at once whenever a call of this
 * process looks at one of its names or lists the folder that holds it: for
 * every call of the layer, a file DosCopy said it copied is there. Programs
 * outside the process, and host calls made beside the layer, see the files
 * once their batch is named. A file written over is replaced as ever, on its
 * own. Os2EndCopyBatch names what is left and ends the batches of the thread;
 * it answers the first failure to name a file since the last answer (that
 * file is not there, and its platform path is written into pszFailedFile
 * when given), as DosResetBuffer(DRB_ALL_FILES) does when no end answered it. */
APIRET APIENTRY Os2BeginCopyBatch(void);
APIRET APIENTRY Os2EndCopyBatch(PCHAR pszFailedFile, ULONG cbFailedFile);
/* The platform path that names a host path ("C:\MMOS2" or "Z:\tmp"). */
APIRET APIENTRY Os2QueryPlatformPath(PCSZ pszHostPath, PCHAR pBuf, ULONG cbBuf);

OS2_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(FILESTATUS3) == 24, "FILESTATUS3 is the platform's 24-byte record");
static_assert(offsetof(FILESTATUS3, cbFile) == 12, "FILESTATUS3 layout");
static_assert(offsetof(FILEFINDBUF3, cchName) == 28 && offsetof(FILEFINDBUF3, achName) == 29,
              "FILEFINDBUF3 layout");
static_assert(offsetof(FSALLOCATE, cbSector) == 16, "FSALLOCATE layout");
static_assert(offsetof(FSINFO, vol) == 4, "FSINFO layout");
#endif

#endif
