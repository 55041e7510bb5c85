/* The platform's base types, handles and message-parameter macros.
 *
 * Widths are the platform's: CHAR and BYTE 8 bits, SHORT and USHORT 16,
 * LONG, ULONG, BOOL and APIRET 32. Handles and MPARAM/MRESULT are
 * pointer-sized, since on this 64-bit host they carry pointers. */
#ifndef OS2_TYPES_H
#define OS2_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* Opens a brace that OS2_END_DECLS closes, so the two must be used as a pair around declarations;
   in C both expand to nothing. */
#define OS2_BEGIN_DECLS extern "C" {
#define OS2_END_DECLS }
#else
#define OS2_BEGIN_DECLS
#define OS2_END_DECLS
#endif

/* Linkage of platform calls and exports: plain C, visible from the module. */
#define APIENTRY
#define EXPENTRY
/* Keeps the symbol exported even when a module is built with hidden visibility as its default. */
#define OS2_EXPORT __attribute__((visibility("default")))

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL 0
#endif
#define NULLHANDLE ((LHANDLE)0)
#define VOID void

typedef char CHAR;
typedef unsigned char UCHAR;
typedef unsigned char BYTE;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t LONG;
/* Fixed at 32 bits, unlike the host's unsigned long on 64-bit Linux, so a pointer or handle must
   go through ULONG_PTR instead. */
typedef uint32_t ULONG;
typedef uint32_t BOOL;
typedef uint32_t APIRET;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;

typedef CHAR* PCHAR;
typedef UCHAR* PUCHAR;
typedef BYTE* PBYTE;
typedef SHORT* PSHORT;
typedef USHORT* PUSHORT;
typedef LONG* PLONG;
typedef ULONG* PULONG;
typedef BOOL* PBOOL;
typedef void* PVOID;
typedef PVOID* PPVOID;
typedef CHAR* PSZ;
typedef const CHAR* PCSZ;

/* A FOURCC holds its first character in the low byte. */
typedef ULONG FOURCC;
typedef FOURCC* PFOURCC;
/* The BYTE casts stop a negative char from sign-extending over the other characters' bits.
   'R','I','F','F' gives 0x46464952. */
#define mmioFOURCC(c0, c1, c2, c3)                                  \
  ((ULONG)(BYTE)(c0) | ((ULONG)(BYTE)(c1) << 8) |                   \
   ((ULONG)(BYTE)(c2) << 16) | ((ULONG)(BYTE)(c3) << 24))

typedef ULONG TID;
typedef ULONG PID;
typedef TID* PTID;
typedef PID* PPID;

/* Handles: pointer-sized unsigned integers. */
typedef ULONG_PTR LHANDLE;
/* These are all one integer type, so the compiler accepts an HWND where an HMODULE is meant, and
   overloads can't tell them apart. */
typedef LHANDLE HWND, HAB, HMQ, HPS, HMODULE, HFILE, HDIR, HPOINTER, HEV, HMTX, HOBJECT, HSWITCH;
typedef HWND* PHWND;
typedef HMODULE* PHMODULE;
typedef HFILE* PHFILE;
typedef HDIR* PHDIR;
typedef HEV* PHEV;
typedef HMTX* PHMTX;

/* A procedure address as DosQueryProcAddr hands it out. */
typedef LONG_PTR (*PFN)(void);
typedef PFN* PPFN;

/* Window-message parameters and results: pointer-sized. */
typedef void* MPARAM;
typedef MPARAM* PMPARAM;
typedef void* MRESULT;
typedef MRESULT* PMRESULT;

/* Each half is cut to 16 bits before joining: without that, a negative l would fill the high half.
   MAKEULONG(-1, 2) is 0x0002FFFF. */
#define MAKEULONG(l, h) ((ULONG)(((USHORT)(l)) | ((ULONG)((USHORT)(h))) << 16))
#define MAKELONG(l, h) ((LONG)MAKEULONG(l, h))
#define MAKEUSHORT(l, h) ((USHORT)(((BYTE)(l)) | ((USHORT)((BYTE)(h))) << 8))
#define LOUCHAR(w) ((UCHAR)(w))
#define HIUCHAR(w) ((UCHAR)(((USHORT)(w) >> 8) & 0xff))
#define LOUSHORT(l) ((USHORT)((ULONG)(l)))
#define HIUSHORT(l) ((USHORT)(((ULONG)(l) >> 16) & 0xffff))

#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(p))
#define MPFROMHWND(hwnd) ((MPARAM)(ULONG_PTR)(hwnd))
#define MPFROMCHAR(ch) ((MPARAM)(ULONG_PTR)(USHORT)(ch))
/* Zero-extends, so -1 travels as 0xFFFF; the receiver must cast SHORT1FROMMP's result to SHORT to
   get the sign back. */
#define MPFROMSHORT(s) ((MPARAM)(ULONG_PTR)(USHORT)(s))
#define MPFROM2SHORT(s1, s2) ((MPARAM)(ULONG_PTR)MAKEULONG(s1, s2))
/* s fills bits 0-15, uch1 bits 16-23 and uch2 bits 24-31, which SHORT1FROMMP, CHAR3FROMMP and
   CHAR4FROMMP read back. */
#define MPFROMSH2CH(s, uch1, uch2) ((MPARAM)(ULONG_PTR)MAKEULONG(s, MAKEUSHORT(uch1, uch2)))
/* The upper 32 bits become zero, so a pointer sent this way would be cut; MPFROMP keeps the full
   width. */
#define MPFROMLONG(l) ((MPARAM)(ULONG_PTR)(ULONG)(l))

#define PVOIDFROMMP(mp) ((PVOID)(mp))
#define HWNDFROMMP(mp) ((HWND)(ULONG_PTR)(mp))
#define CHAR1FROMMP(mp) ((UCHAR)(ULONG_PTR)(mp))
#define CHAR2FROMMP(mp) ((UCHAR)((ULONG_PTR)(mp) >> 8))
#define CHAR3FROMMP(mp) ((UCHAR)((ULONG_PTR)(mp) >> 16))
#define CHAR4FROMMP(mp) ((UCHAR)((ULONG_PTR)(mp) >> 24))
#define SHORT1FROMMP(mp) ((USHORT)(ULONG_PTR)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((ULONG_PTR)(mp) >> 16))
/* Yields an unsigned value despite the name; cast it to LONG where negatives matter. */
#define LONGFROMMP(mp) ((ULONG)(ULONG_PTR)(mp))

#define MRFROMP(p) ((MRESULT)(p))
#define MRFROMSHORT(s) ((MRESULT)(ULONG_PTR)(USHORT)(s))
#define MRFROM2SHORT(s1, s2) ((MRESULT)(ULONG_PTR)MAKEULONG(s1, s2))
#define MRFROMLONG(l) ((MRESULT)(ULONG_PTR)(ULONG)(l))
#define PVOIDFROMMR(mr) ((PVOID)(mr))
#define SHORT1FROMMR(mr) ((USHORT)(ULONG_PTR)(mr))
#define SHORT2FROMMR(mr) ((USHORT)((ULONG_PTR)(mr) >> 16))
#define LONGFROMMR(mr) ((ULONG)(ULONG_PTR)(mr))

typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL, *PPOINTL;

/* Bottom comes before top, so a positional initializer must list left, bottom, right, top. */
typedef struct _RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
} RECTL, *PRECTL;

#ifdef __cplusplus
static_assert(sizeof(CHAR) == 1 && sizeof(SHORT) == 2 && sizeof(LONG) == 4 && sizeof(ULONG) == 4,
              "platform integer widths");
static_assert(sizeof(HWND) == sizeof(void*) && sizeof(MPARAM) == sizeof(void*),
              "handles and message parameters are pointer-sized");
/* Four 4-byte LONGs with no padding; 8-byte ones would make it 32. */
static_assert(sizeof(RECTL) == 16, "RECTL layout");
#endif

#endif
