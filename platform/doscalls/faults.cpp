// The fault hook: OS2_FAULT=CALL:CODE:N[,...] makes the named call answer
// CODE from its N-th use on (DosCopy:112:3: the third copy finds the disk
// full), so failures can be tried on any program of the platform. CODE
// "kill" ends the process at the N-th use instead, as a power cut or a
// kill -9 would; a few points inside long calls ("DosCopy.chunk", before
// each 4 MiB chunk of a file, its target open; "DosCopy.name", before a
// batch of copies is flushed and named; "DosCopy.rename", before a file
// written over takes its target's name) can be named for that too.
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
// Two bits for each call OS2_FAULT names (NameBits), so that every other
// call, which is nearly every call, is answered without the lock.
std::atomic<uint64_t> g_named{0};

// From the name's length and a few of its letters, as a hash of the whole
// name would cost more than the look-up it spares.
uint64_t NameBits(std::string_view call) {
  uint64_t h = call.size();
  for (size_t i : {size_t{3}, call.size() - 2, call.size() - 1})
    h = h * 131 + (i < call.size() ? (unsigned char)call[i] : 0);
  h *= 0x9E3779B97F4A7C15ull;
  return (uint64_t{1} << (h >> 58)) | (uint64_t{1} << ((h >> 52) & 63));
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
  for (const auto& f : g_faults) named |= NameBits(f->call);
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
  const uint64_t bits = NameBits(call);
  if ((named & bits) != bits) return NO_ERROR;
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
