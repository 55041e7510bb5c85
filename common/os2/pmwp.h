/* PMWP: the Workplace Shell's desktop objects. Implemented by
 * build/bin/libpmwp.so. Every call is a safe point and honours OS2_FAULT
 * (Os2FaultHook in doscalls.h). */
#ifndef OS2_PMWP_H
#define OS2_PMWP_H

#include "types.h"

/* WinCreateObject flags */
#define CO_FAILIFEXISTS 0
#define CO_REPLACEIFEXISTS 1
#define CO_UPDATEIFEXISTS 2

OS2_BEGIN_DECLS

/* Creates an object of class pszClassName titled pszTitle, set up by
 * pszSetupString ("KEY=value;..."; OBJECTID=<NAME> names it) in the folder
 * pszLocation (an object id such as "<WP_DESKTOP>", or a folder path).
 * Answers the object's handle, or NULLHANDLE. */
HOBJECT APIENTRY WinCreateObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetupString,
                                 PCSZ pszLocation, ULONG ulFlags);
BOOL APIENTRY WinDestroyObject(HOBJECT hObject);
HOBJECT APIENTRY WinQueryObject(PCSZ pszObjectID);

OS2_END_DECLS

#endif
