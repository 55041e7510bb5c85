/* ZVABOUT: the maker's about box, made from a program's RCDATA records.
 * Implemented by build/bin/libzvabout.so. A safe point that honours
 * OS2_FAULT (Os2FaultHook in doscalls.h). */
#ifndef OS2_ZVABOUT_H
#define OS2_ZVABOUT_H

#include "pmwin.h"

/* Records of the RCDATA resource: a 32-bit little-endian type, then its
 * payload, with nothing between records. */
#define ZVABOUT_ICON 1    /* 32-bit id of a pointer resource of the program */
#define ZVABOUT_TEXT 2    /* NUL-terminated text of its own kind */
#define ZVABOUT_LEGAL 3   /* NUL-terminated line of the legal notice */
#define ZVABOUT_LINE 4    /* NUL-terminated line of the box's text */
#define ZVABOUT_END 10    /* end of the list */

OS2_BEGIN_DECLS

/* Shows the about box titled pszTitle, owned by hwndOwner, from RCDATA idRes
 * of the program. */
ULONG APIENTRY zvLoadAboutBox(ULONG ulStyle, HWND hwndOwner, PCSZ pszTitle, ULONG ulReserved,
                              ULONG idRes, ULONG ulOptions);

OS2_END_DECLS

#endif
