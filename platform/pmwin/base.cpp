// The base services that the window manager leans on: module resources
// (dialog templates, pointers) and the disk change of Ctrl+F4 with the
// label of the medium it inserts, all of them DOSCALLS' calls.
#include "pmwin_internal.h"

namespace pm {

const void* GetResource(HMODULE hmod, ULONG type, ULONG id) {
  PVOID p = nullptr;
  return DosGetResource(hmod, type, id, &p) == NO_ERROR ? p : nullptr;
}

std::string InsertNextMedium(char drive) {
  const std::string name = std::string("Drive ") + drive + ":";
  if (Os2InsertNextMedium(drive) != NO_ERROR) return name + " takes no media";
  FSINFO info = {};
  if (DosQueryFSInfo((ULONG)(drive - 'A' + 1), FSIL_VOLSER, &info, sizeof info) != NO_ERROR)
    return name + " is empty now";
  if (!info.vol.szVolLabel[0]) return name + " now holds a medium without a label";
  return name + " now holds " + info.vol.szVolLabel;
}

}  // namespace pm
