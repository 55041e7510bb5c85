/* MMIO: the multimedia I/O manager. The manager's calls, the I/O procedure
 * contract (messages, MMIOINFO, results), the image header, format
 * information and the registry record. Implemented by
 * build/bin/libmmio.so. Every call is a safe point and honours OS2_FAULT
 * (Os2FaultHook in doscalls.h). */
#ifndef OS2_MMIO_H
#define OS2_MMIO_H

#include "types.h"

typedef ULONG_PTR HMMIO;
typedef HMMIO* PHMMIO;

/* An I/O procedure: MMIO calls it with the caller's MMIOINFO, a message and
 * two pointer-sized parameters, and passes its answer back. */
typedef LONG (*PMMIOPROC)(PVOID pmmioinfo, USHORT usMsg, LONG_PTR lParam1, LONG_PTR lParam2);
typedef PMMIOPROC* PPMMIOPROC;

/* ---- Storage systems and FourCCs ------------------------------------- */
#define FOURCC_DOS mmioFOURCC('D', 'O', 'S', ' ')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')

/* ---- Open flags (MMIOINFO ulFlags, mmioOpen ulOpenFlags) -------------- */
#define MMIO_CREATE 0x00000001
#define MMIO_CTOCFIRST 0x00000002
#define MMIO_READ 0x00000004
#define MMIO_WRITE 0x00000008
#define MMIO_READWRITE 0x00000010
#define MMIO_COMPAT 0x00000000
#define MMIO_EXCLUSIVE 0x00000020
#define MMIO_DENYWRITE 0x00000080
#define MMIO_DENYREAD 0x00000100
#define MMIO_DENYNONE 0x00000200
#define MMIO_DELETE 0x00000800
#define MMIO_NOIDENTIFY 0x00040000

/* ulTranslate */
#define MMIO_TRANSLATEDATA 0x00000001
#define MMIO_TRANSLATEHEADER 0x00000002

/* mmioSeek origins */
#define SEEK_SET_MMIO 0
#define SEEK_CUR_MMIO 1
#define SEEK_END_MMIO 2
#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

/* ---- Messages ---------------------------------------------------------- */
#define MMIOM_START 0x0E00
#define MMIOM_CLOSE 0x0E03
#define MMIOM_OPEN 0x0E04
#define MMIOM_READ 0x0E05
#define MMIOM_SEEK 0x0E06
#define MMIOM_WRITE 0x0E07
#define MMIOM_IDENTIFYFILE 0x0E08
#define MMIOM_GETHEADER 0x0E09
#define MMIOM_SETHEADER 0x0E0A
#define MMIOM_QUERYHEADERLENGTH 0x0E0B
#define MMIOM_GETFORMATNAME 0x0E0C
#define MMIOM_GETFORMATINFO 0x0E0D
#define MMIOM_USER 0x0F00

/* ---- Results and error codes ----------------------------------------- */
#define MMIO_SUCCESS 0L
#define MMIO_ERROR (-1L)
#define MMIO_WARNING 2L
#define MMIOERR_UNSUPPORTED_MESSAGE (-2L)

#define MMIOERR_BASE 6500
#define MMIOERR_INVALID_PARAMETER 6505
#define MMIOERR_INTERNAL_SYSTEM 6506
#define MMIOERR_OUTOFMEMORY 6507
#define MMIOERR_INI_OPEN 6508
#define MMIOERR_INVALID_STRUCTURE 6509
#define MMIOERR_INVALID_BUFFER_LENGTH 6510
#define MMIOERR_INVALID_HANDLE 6511
#define MMIOERR_CANNOTREAD 6512
#define MMIOERR_CANNOTWRITE 6513
#define MMIOERR_CANNOTSEEK 6514
#define MMIOERR_CANNOTEXPAND 6515
#define MMIOERR_INVALID_FILENAME 6520
#define MMIOERR_FILE_NOT_FOUND 6521
#define MMIOERR_UNSUPPORTED_FUNCTION 6522
#define MMIOERR_SEEK_BEFORE_BEGINNING 6523
#define MMIOERR_NO_BUFFER_OR_HEADER 6524
#define MMIOERR_NO_IOPROC 6525
#define MMIOERR_OPEN_FAILED 6526
#define MMIOERR_DELETE_FAILED 6533
#define MMIOERR_INVALID_DLLNAME 6535
#define MMIOERR_INVALID_PROCEDURENAME 6536
#define MMIOERR_IOPROC_NOT_FOUND 6537

/* ---- Procedure types, media types, capabilities ---------------------- */
#define MMIO_IOPROC_STORAGESYSTEM 0x00000001
#define MMIO_IOPROC_FILEFORMAT 0x00000002
#define MMIO_IOPROC_DATAFORMAT 0x00000004

#define MMIO_MEDIATYPE_IMAGE 0x00000001
#define MMIO_MEDIATYPE_AUDIO 0x00000002
#define MMIO_MEDIATYPE_MIDI 0x00000004
#define MMIO_MEDIATYPE_COMPOUND 0x00000008
#define MMIO_MEDIATYPE_OTHER 0x00000010
#define MMIO_MEDIATYPE_UNKNOWN 0x00000020
#define MMIO_MEDIATYPE_DIGITALVIDEO 0x00000040
#define MMIO_MEDIATYPE_ANIMATION 0x00000080
#define MMIO_MEDIATYPE_MOVIE 0x00000100

/* MMIMAGEHEADER ulContentType */
#define MMIO_IMAGE_UNKNOWN 0x00000000
#define MMIO_IMAGE_DRAWING 0x00000001
#define MMIO_IMAGE_GRAPH 0x00000002
#define MMIO_IMAGE_PHOTO 0x00000004

#define MMIO_CANREADTRANSLATED 0x00000001
#define MMIO_CANWRITETRANSLATED 0x00000002
#define MMIO_CANREADWRITETRANSLATED 0x00000004
#define MMIO_CANREADUNTRANSLATED 0x00000008
#define MMIO_CANWRITEUNTRANSLATED 0x00000010
#define MMIO_CANREADWRITEUNTRANSLATED 0x00000020
#define MMIO_CANSEEKTRANSLATED 0x00000040
#define MMIO_CANSEEKUNTRANSLATED 0x00000080

/* mmioInstallIOProc and mmioIniFileHandler flags */
#define MMIO_INSTALLPROC 0x00000001
#define MMIO_REMOVEPROC 0x00000002
#define MMIO_FINDPROC 0x00000004
#define MMIO_MATCHFOURCC 0x00000010
#define MMIO_MATCHDLL 0x00000020
#define MMIO_MATCHPROCEDURENAME 0x00000040

/* mmioStringToFOURCC flags */
#define MMIO_TOUPPER 0x00000010

/* mmioIdentifyFile flags */
#define MMIO_FORCE_IDENTIFY_SS 0x00000001
#define MMIO_FORCE_IDENTIFY_FF 0x00000002

/* ---- Records ----------------------------------------------------------- */
/* The I/O procedure's view of an open file. The platform's field order and
 * widths, with native pointers; MMIO owns it. */
typedef struct _MMIOINFO {
  ULONG ulFlags;          /* open mode bits */
  FOURCC fccIOProc;       /* the file-format or storage procedure */
  PMMIOPROC pIOProc;      /* or the procedure itself */
  ULONG ulErrorRet;       /* the last error of the procedure */
  LONG cchBuffer;         /* "MEM ": size of the caller's buffer */
  PCHAR pchBuffer;        /* "MEM ": the caller's buffer */
  PCHAR pchNext;
  PCHAR pchEndRead;
  PCHAR pchEndWrite;
  LONG lBufOffset;
  LONG lDiskOffset;       /* storage procedures: the current offset */
  ULONG aulInfo[4];       /* storage procedures: private (DOS : the file) */
  LONG lLogicalFilePos;
  ULONG ulTranslate;      /* MMIO_TRANSLATEDATA, MMIO_TRANSLATEHEADER */
  FOURCC fccChildIOProc;  /* the storage system under a file-format procedure */
  PVOID pExtraInfoStruct; /* the procedure's instance */
  HMMIO hmmio;            /* the handle the caller holds */
} MMIOINFO, *PMMIOINFO;

typedef struct _RGB2 {
  BYTE bBlue;
  BYTE bGreen;
  BYTE bRed;
  BYTE fcOptions;
} RGB2, *PRGB2;

typedef struct _BITMAPINFOHEADER2 {
  ULONG cbFix;
  ULONG cx;
  ULONG cy;
  USHORT cPlanes;
  USHORT cBitCount;
  ULONG ulCompression;
  ULONG cbImage;
  ULONG cxResolution;
  ULONG cyResolution;
  ULONG cclrUsed;
  ULONG cclrImportant;
  USHORT usUnits;
  USHORT usReserved;
  USHORT usRecording;
  USHORT usRendering;
  ULONG cSize1;
  ULONG cSize2;
  ULONG ulColorEncoding;
  ULONG ulIdentifier;
} BITMAPINFOHEADER2, *PBITMAPINFOHEADER2;

typedef struct _XDIBHDR_PREFIX {
  ULONG ulMemSize;
  ULONG ulPelFormat;
  USHORT usTransType;
  USHORT usReserved;
  ULONG ulTransVal;
} XDIBHDR_PREFIX, *PXDIBHDR_PREFIX;

typedef struct _MMXDIBHEADER {
  XDIBHDR_PREFIX XDIBHeaderPrefix;
  BITMAPINFOHEADER2 BMPInfoHeader2;
} MMXDIBHEADER, *PMMXDIBHEADER;

/* The translated header of an image: 1116 bytes, byte-exact. */
typedef struct _MMIMAGEHEADER {
  ULONG ulHeaderLength;
  ULONG ulContentType;
  ULONG ulMediaType;
  MMXDIBHEADER mmXDIBHeader;
  RGB2 bmiColors[256];
} MMIMAGEHEADER, *PMMIMAGEHEADER;

/* What a file-format procedure says of itself: 40 bytes, byte-exact. */
typedef struct _MMFORMATINFO {
  ULONG ulStructLen;
  FOURCC fccIOProc;
  ULONG ulIOProcType;
  ULONG ulMediaType;
  ULONG ulFlags;
  CHAR szDefaultFormatExt[sizeof(FOURCC) + 1];
  ULONG ulCodePage;
  ULONG ulLanguage;
  LONG lNameLength;
} MMFORMATINFO, *PMMFORMATINFO;

/* A registration in the MMIO registry: 316 bytes, byte-exact. */
typedef struct _MMINIFILEINFO {
  FOURCC fccIOProc;
  CHAR szDLLName[260];
  CHAR szProcName[32];
  ULONG ulFlags;
  ULONG ulExtendLen;
  ULONG ulMediaType;
  ULONG ulIOProcType;
  CHAR szDefExt[sizeof(FOURCC)];
} MMINIFILEINFO, *PMMINIFILEINFO;

OS2_BEGIN_DECLS

/* Opens with the procedure pmmioinfo->pIOProc, else the one of
 * pmmioinfo->fccIOProc (the process's, the built-in "DOS " and "MEM ", or
 * the registry's), else the file-format procedure that identifies the file
 * (not with MMIO_NOIDENTIFY, MMIO_CREATE or MMIO_DELETE), else "MEM " for a
 * pchBuffer or "DOS ". Answers the handle, or 0 with the reason in
 * pmmioinfo->ulErrorRet. With MMIO_DELETE nothing stays open. */
HMMIO APIENTRY mmioOpen(PSZ pszFileName, PMMIOINFO pmmioinfo, ULONG ulOpenFlags);
/* Read and write answer the byte count or -1, seek the new position or -1,
 * close 0, MMIO_WARNING or an error code; mmioGetLastError gives the error
 * of the last call on the handle. */
LONG APIENTRY mmioRead(HMMIO hmmio, PCHAR pchBuffer, LONG cBytes);
LONG APIENTRY mmioWrite(HMMIO hmmio, const CHAR* pchBuffer, LONG cBytes);
LONG APIENTRY mmioSeek(HMMIO hmmio, LONG lOffset, LONG lOrigin);
USHORT APIENTRY mmioClose(HMMIO hmmio, USHORT usFlags);
ULONG APIENTRY mmioGetLastError(HMMIO hmmio);
LONG APIENTRY mmioSendMessage(HMMIO hmmio, USHORT usMsg, LONG_PTR lParam1, LONG_PTR lParam2);

ULONG APIENTRY mmioQueryHeaderLength(HMMIO hmmio, PLONG plHeaderLength, ULONG ulReserved,
                                     ULONG ulFlags);
ULONG APIENTRY mmioGetHeader(HMMIO hmmio, PVOID pHeader, LONG lHeaderLength, PLONG plBytesRead,
                             ULONG ulReserved, ULONG ulFlags);
ULONG APIENTRY mmioSetHeader(HMMIO hmmio, PVOID pHeader, LONG lHeaderLength, PLONG plBytesWritten,
                             ULONG ulReserved, ULONG ulFlags);

/* Identification: which file-format (and storage) procedure takes a file,
 * by name or by the memory buffer of pmmioinfo. A file that no file-format
 * procedure takes is described by its storage system ("DOS "), unless
 * MMIO_FORCE_IDENTIFY_FF asks for a file format (then
 * MMIOERR_IOPROC_NOT_FOUND). */
ULONG APIENTRY mmioIdentifyFile(PSZ pszFileName, PMMIOINFO pmmioinfo, PMMFORMATINFO pmmformatinfo,
                                PFOURCC pfccStorageSystem, ULONG ulReserved, ULONG ulFlags);
ULONG APIENTRY mmioIdentifyStorageSystem(PSZ pszFileName, PMMIOINFO pmmioinfo,
                                         PFOURCC pfccStorageSystem);
ULONG APIENTRY mmioDetermineSSIOProc(PSZ pszFileName, PMMIOINFO pmmioinfo,
                                     PFOURCC pfccStorageSystem, PSZ pszParsedRemainder);

/* Procedures of this process, and the registry of the machine. */
PMMIOPROC APIENTRY mmioInstallIOProc(FOURCC fccIOProc, PMMIOPROC pIOProc, ULONG ulFlags);
ULONG APIENTRY mmioIniFileHandler(PMMINIFILEINFO pmminifileinfo, ULONG ulFlags);

/* The format listing: how many file-format procedures are known, their
 * MMFORMATINFO records, and the format name of one. A non-zero field of the
 * MMFORMATINFO passed in (FourCC, media type, procedure type, capability
 * flags, extension) narrows the listing. mmioGetFormatName copies the name
 * of the procedure pmmformatinfo->fccIOProc into a buffer of
 * pmmformatinfo->lNameLength + 1 bytes and ends it with a NUL. */
ULONG APIENTRY mmioQueryFormatCount(PMMFORMATINFO pmmformatinfo, PLONG plFormatCount,
                                    ULONG ulReserved, ULONG ulFlags);
ULONG APIENTRY mmioGetFormats(PMMFORMATINFO pmmformatinfo, LONG lNumFormats, PVOID pFormatInfoList,
                              PLONG plFormatsRead, ULONG ulReserved, ULONG ulFlags);
ULONG APIENTRY mmioGetFormatName(PMMFORMATINFO pmmformatinfo, PSZ pszFormatName, PLONG plBytesRead,
                                 ULONG ulReserved, ULONG ulFlags);

FOURCC APIENTRY mmioStringToFOURCC(PCSZ sz, ULONG ulFlags);

OS2_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(MMIMAGEHEADER) == 1116, "MMIMAGEHEADER is 1116 bytes");
static_assert(offsetof(MMIMAGEHEADER, mmXDIBHeader) == 12, "MMIMAGEHEADER layout");
static_assert(offsetof(MMIMAGEHEADER, mmXDIBHeader.BMPInfoHeader2) == 28, "MMIMAGEHEADER layout");
static_assert(offsetof(MMIMAGEHEADER, mmXDIBHeader.BMPInfoHeader2.cPlanes) == 40, "layout");
static_assert(offsetof(MMIMAGEHEADER, mmXDIBHeader.BMPInfoHeader2.cBitCount) == 42, "layout");
static_assert(offsetof(MMIMAGEHEADER, mmXDIBHeader.BMPInfoHeader2.ulCompression) == 44, "layout");
static_assert(offsetof(MMIMAGEHEADER, mmXDIBHeader.BMPInfoHeader2.cbImage) == 48, "layout");
static_assert(offsetof(MMIMAGEHEADER, bmiColors) == 92, "MMIMAGEHEADER palette at 92");
static_assert(sizeof(BITMAPINFOHEADER2) == 64, "BITMAPINFOHEADER2 is 64 bytes");
static_assert(sizeof(MMFORMATINFO) == 40, "MMFORMATINFO is 40 bytes");
static_assert(offsetof(MMFORMATINFO, szDefaultFormatExt) == 20, "MMFORMATINFO layout");
static_assert(offsetof(MMFORMATINFO, ulCodePage) == 28, "MMFORMATINFO layout");
static_assert(offsetof(MMFORMATINFO, lNameLength) == 36, "MMFORMATINFO layout");
static_assert(sizeof(MMINIFILEINFO) == 316, "MMINIFILEINFO is 316 bytes");
static_assert(offsetof(MMINIFILEINFO, szProcName) == 264, "MMINIFILEINFO layout");
static_assert(offsetof(MMINIFILEINFO, ulFlags) == 296, "MMINIFILEINFO layout");
static_assert(offsetof(MMINIFILEINFO, szDefExt) == 312, "MMINIFILEINFO layout");
#endif

#endif
