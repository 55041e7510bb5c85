// Resources: a module's table _DLL_Resources, found by the module's handle
// (NULLHANDLE: the program's own).
#include "doscalls_internal.h"

#include <map>

namespace {

std::mutex g_resourceLock;
std::map<const void*, int>& g_handedOut = *new std::map<const void*, int>;

[[nodiscard]] APIRET Find(HMODULE hmod, ULONG idType, ULONG idName, const RESOURCE** found) {
  void* table = nullptr;
  if (APIRET rc = doscalls::ModuleSymbol(hmod, OS2_RESOURCE_TABLE_SYMBOL, &table))
    return rc == ERROR_INVALID_HANDLE ? rc : ERROR_RESOURCE_NOT_FOUND;
  for (const RESOURCE* r = (const RESOURCE*)table; r->idType != 0; ++r)
    if (r->idType == idType && r->idName == idName) {
      *found = r;
      return NO_ERROR;
    }
  return ERROR_RESOURCE_NOT_FOUND;
}

}  // namespace

extern "C" {

APIRET APIENTRY DosGetResource(HMODULE hmod, ULONG idType, ULONG idName, PPVOID ppb) {
  OS2_ENTER();
  if (!ppb) return ERROR_INVALID_PARAMETER;
  *ppb = nullptr;
  const RESOURCE* r = nullptr;
  if (APIRET rc = Find(hmod, idType, idName, &r)) return rc;
  // The data stays in the module's image; handing it out is counted so that
  // DosFreeResource can tell a resource from any other pointer.
  std::lock_guard lock(g_resourceLock);
  ++g_handedOut[r->pData];
  *ppb = (PVOID)r->pData;
  return NO_ERROR;
}

APIRET APIENTRY DosFreeResource(PVOID pb) {
  OS2_ENTER();
  std::lock_guard lock(g_resourceLock);
  auto it = g_handedOut.find(pb);
  if (it == g_handedOut.end()) return ERROR_INVALID_PARAMETER;
  if (--it->second == 0) g_handedOut.erase(it);
  return NO_ERROR;
}

APIRET APIENTRY DosQueryResourceSize(HMODULE hmod, ULONG idt, ULONG idn, PULONG pulsize) {
  OS2_ENTER();
  if (!pulsize) return ERROR_INVALID_PARAMETER;
  const RESOURCE* r = nullptr;
  if (APIRET rc = Find(hmod, idt, idn, &r)) return rc;
  *pulsize = r->cb;
  return NO_ERROR;
}

}  // extern "C"
