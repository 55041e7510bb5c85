// The base services that the window manager leans on: the safe point of
// every call, module resources (dialog templates, pointers) and the disk
// change of Ctrl+F4, all of them DOSCALLS' calls.
#include "pm.h"

namespace pm {

void SafePoint() { Os2SafePoint(); }

const void* GetResource(HMODULE hmod, ULONG type, ULONG id) {
  PVOID p = nullptr;
  return DosGetResource(hmod, type, id, &p) == NO_ERROR ? p : nullptr;
}

void InsertNextMedium(char drive) { Os2InsertNextMedium(drive); }

}  // namespace pm
