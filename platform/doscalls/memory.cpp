// Memory: DosAllocMem commits zero-filled pages of its own mapping, which
// DosFreeMem gives back.
#include "layer.h"

#include <sys/mman.h>

#include <unordered_map>

namespace {

std::mutex g_memoryLock;
std::unordered_map<void*, size_t>& g_blocks = *new std::unordered_map<void*, size_t>;

}  // namespace

using namespace doscalls;

extern "C" {

APIRET APIENTRY DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag) {
  OS2_ENTER("DosAllocMem");
  if (!ppb) return ERROR_INVALID_PARAMETER;
  *ppb = nullptr;
  if (cb == 0 || !(flag & (PAG_READ | PAG_WRITE | PAG_EXECUTE))) return ERROR_INVALID_PARAMETER;
  // Every block is readable and writable; code is never run from it. A
  // committed block (PAG_COMMIT) has its zero pages in place before the call
  // answers, as committed memory is on the platform, so its first use does
  // not trap into the host page by page; a block only reserved gets them on
  // first touch.
  const int populate = (flag & PAG_COMMIT) ? MAP_POPULATE : 0;
  void* p = ::mmap(nullptr, cb, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
  if (p == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
  std::lock_guard lock(g_memoryLock);
  g_blocks[p] = cb;
  *ppb = p;
  return NO_ERROR;
}

APIRET APIENTRY DosFreeMem(PVOID pb) {
  OS2_ENTER("DosFreeMem");
  size_t size;
  {
    std::lock_guard lock(g_memoryLock);
    auto it = g_blocks.find(pb);
    if (it == g_blocks.end()) return ERROR_INVALID_ADDRESS;
    size = it->second;
    g_blocks.erase(it);
  }
  ::munmap(pb, size);
  return NO_ERROR;
}

}  // extern "C"
