// A stand-in for the platform's DosRead, DosWrite and DosError, linked into a
// test program in place of the real calls, which it passes everything on to.
// It can make one transfer come up short, as a full disk or a file cut under
// the program does (the call answers 0 with fewer bytes than asked), which
// the fault hook cannot: a faulted call fails outright. It also records the
// modes DosError was set to, so that a test can see them restored.
#ifndef KEL_TEXT_TRANSFER_DOUBLE_H
#define KEL_TEXT_TRANSFER_DOUBLE_H

#include <os2/doscalls.h>

#include <vector>

enum class Transfer { Read, Write };

// The nth call of kind from now (1: the next one) moves `missing` fewer
// bytes than asked and answers 0. Other calls pass through unchanged.
void ShortenTransfer(Transfer kind, int nth, ULONG missing);
// Passes every call through again.
void ResetTransfers();

// The arguments of every DosError since the last ResetTransfers.
const std::vector<ULONG>& DosErrorModes();

#endif
