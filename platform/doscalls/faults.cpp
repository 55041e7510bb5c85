// The fault hook: OS2_FAULT=CALL:CODE:N[,...] makes the named call answer
// CODE from its N-th use on (DosCopy:112:3: the third copy finds the disk
// full), so failures can be tried on any program of the platform. CODE
// "kill" ends the process at the N-th use instead, as a power cut or a
// kill -9 would; a few points inside long calls ("DosCopy.chunk", before
// each 4 MiB chunk of a file, its target open) can be named for that too.
#include "doscalls_internal.h"

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace doscalls {
namespace {

struct Fault {
  std::string call;
  APIRET code = 0;
  bool kill = false;
  unsigned long from = 1;
  std::atomic<unsigned long> uses{0};
};

std::mutex g_faultLock;
std::vector<std::unique_ptr<Fault>>& g_faults = *new std::vector<std::unique_ptr<Fault>>;
std::atomic<bool> g_loaded{false};
// One bit for each call OS2_FAULT names (by NameBit), so that every other
// call, which is nearly every call, is answered without the lock.
std::atomic<uint64_t> g_named{0};

uint64_t NameBit(std::string_view call) {
  return uint64_t{1} << ((call.size() * 31 + (unsigned char)call.back()) % 64);
}

void Parse() {
  g_faults.clear();
  const char* spec = std::getenv("OS2_FAULT");
  std::string_view rest = spec ? spec : "";
  while (!rest.empty()) {
    size_t end = rest.find(',');
    std::string item(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    size_t c1 = item.find(':');
    size_t c2 = c1 == std::string::npos ? c1 : item.find(':', c1 + 1);
    if (c1 == std::string::npos || c1 == 0) continue;
    auto f = std::make_unique<Fault>();
    f->call = item.substr(0, c1);
    f->kill = item.compare(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1, "kill") == 0;
    f->code = (APIRET)std::strtoul(item.c_str() + c1 + 1, nullptr, 10);
    f->from = c2 == std::string::npos ? 1 : std::strtoul(item.c_str() + c2 + 1, nullptr, 10);
    if (f->from == 0) f->from = 1;
    if (f->code || f->kill) g_faults.push_back(std::move(f));
  }
  uint64_t named = 0;
  for (const auto& f : g_faults) named |= NameBit(f->call);
  g_named = named;
  g_loaded = true;
}

}  // namespace

void LoadFaults() {
  std::lock_guard lock(g_faultLock);
  Parse();
}

APIRET FaultFor(const char* call) {
  if (!g_loaded) LoadFaults();
  const uint64_t named = g_named.load(std::memory_order_relaxed);
  if (!named) return NO_ERROR;
  std::string_view name(call);
  if (name.empty() || !(named & NameBit(name))) return NO_ERROR;
  std::lock_guard lock(g_faultLock);
  for (auto& f : g_faults) {
    if (f->call != call) continue;
    if (f->kill) {
      if (++f->uses == f->from) ::raise(SIGKILL);
      return NO_ERROR;
    }
    return ++f->uses >= f->from ? f->code : NO_ERROR;
  }
  return NO_ERROR;
}

}  // namespace doscalls

extern "C" APIRET APIENTRY Os2FaultHook(PCSZ pszCall) {
  return pszCall ? doscalls::FaultFor(pszCall) : NO_ERROR;
}
