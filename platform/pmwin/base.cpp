// The base services that the window manager leans on: the safe point of
// every call, module resources (dialog templates, pointers) and the disk
// change of Ctrl+F4. They are DOSCALLS' calls; they are referenced weakly so
// that the window manager also runs where the base services are not loaded
// (a test of the window manager alone), with the program's own resource
// table found directly.
#include "pm.h"

#include <dlfcn.h>

extern "C" {
#pragma weak Os2SafePoint
#pragma weak DosGetResource
#pragma weak Os2InsertNextMedium
}

namespace pm {

void SafePoint() {
  if (&Os2SafePoint != nullptr) Os2SafePoint();
}

const void* GetResource(HMODULE hmod, ULONG type, ULONG id) {
  if (&DosGetResource != nullptr) {
    PVOID p = nullptr;
    if (DosGetResource(hmod, type, id, &p) != NO_ERROR) return nullptr;
    return p;
  }
  if (hmod != NULLHANDLE) return nullptr;
  auto* table = static_cast<const RESOURCE*>(dlsym(RTLD_DEFAULT, OS2_RESOURCE_TABLE_SYMBOL));
  for (; table && table->idType != 0; ++table)
    if (table->idType == type && table->idName == id) return table->pData;
  return nullptr;
}

void InsertNextMedium(char drive) {
  if (&Os2InsertNextMedium != nullptr) Os2InsertNextMedium(drive);
}

}  // namespace pm
