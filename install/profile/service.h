/* The profile service that the installer window offers to installation
 * DLLs: its messages (ISM_PROFILE_OPEN .. ISM_PROFILE_CLOSE, beside the
 * CONFIG.SYS service's ISM_CONFIG_ messages of configsys.h) and the request
 * records they carry. mp1 of each message points to one of these, in the
 * DLL's memory. Every field is a slot of the platform's record; pointers and
 * handles take the host's width. The first slot is read only by
 * ISM_PROFILE_OPEN. */
#ifndef KEL_PROFILE_SERVICE_H
#define KEL_PROFILE_SERVICE_H

#include <os2/pmwin.h>

#define ISM_PROFILE_OPEN (WM_USER + 100)
#define ISM_PROFILE_QUERY (WM_USER + 101)
#define ISM_PROFILE_SET (WM_USER + 102)
#define ISM_PROFILE_DELETE (WM_USER + 103)
#define ISM_PROFILE_LIST_KEYS (WM_USER + 106)
#define ISM_PROFILE_WRITE (WM_USER + 107)
#define ISM_PROFILE_CLOSE (WM_USER + 108)

typedef struct _PROFILEOPENREQ {
  PCSZ pszFile;
  HFILE hfile; /* out */
  PSZ pText;   /* out */
  ULONG cbFile; /* out */
} PROFILEOPENREQ, *PPROFILEOPENREQ;

typedef struct _PROFILEQUERYREQ {
  PVOID reserved;
  PSZ pText;
  PCSZ pszSection;
  PCSZ pszKey;
  PSZ pszValue; /* the DLL's buffer, 256 bytes or more */
  PCSZ pLine;   /* out: the key's line in the text */
} PROFILEQUERYREQ, *PPROFILEQUERYREQ;

typedef struct _PROFILESETREQ {
  PVOID reserved;
  PSZ pText;
  PCSZ pszSection;
  PCSZ pszKey; /* empty: create the section only */
  PCSZ pszValue;
} PROFILESETREQ, *PPROFILESETREQ;

typedef struct _PROFILEDELETEREQ {
  PVOID reserved;
  PSZ pText;
  PCSZ pszSection;
  PCSZ pszKey; /* null: the whole section */
} PROFILEDELETEREQ, *PPROFILEDELETEREQ;

typedef struct _PROFILELISTREQ {
  PVOID reserved;
  PSZ pText;
  PCSZ pszSection;
  PSZ pszList; /* the DLL's buffer, initialised by it */
  ULONG cbList;
} PROFILELISTREQ, *PPROFILELISTREQ;

typedef struct _PROFILEFILEREQ { /* ISM_PROFILE_WRITE and ISM_PROFILE_CLOSE */
  PVOID reserved;
  HFILE hfile;
  PSZ pText;
} PROFILEFILEREQ, *PPROFILEFILEREQ;

#endif
