/* Macro expansion of control-file values: $(SOURCE), $(TARGET), $(SPATH),
 * $(TPATH), $(BASEDIR), $(BOOTDRIVE) and $(MMBASE), named in any letter case.
 * Used on SourceDir, TargetDir, WPSetupString, DLLName and [Minstall]
 * Directory; keeps no state, so the worker and the main thread may expand at
 * the same time. */
#ifndef KEL_MACROS_H
#define KEL_MACROS_H

#include "profile/control.h"

#define MACRO_VALUE_SIZE 260  /* a value and its expansion: 259 characters */

/* Writes the expansion of source into target, a buffer of targetSize bytes,
 * taking the drives and paths from control and asking the system for the
 * boot drive and MMBASE at each use. Answers the length of the result plus
 * one, or 0 with target empty when the result would not fit (the caller
 * skips that value). An unknown macro, a '$' without ')', and $(MMBASE)
 * while MMBASE holds no item are copied as written. */
[[nodiscard]] ULONG ExpandMacros(const InstallControl* control, PSZ target, ULONG targetSize,
                                 PCSZ source);

#endif
