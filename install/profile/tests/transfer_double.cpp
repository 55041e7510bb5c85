// The test double of transfer_double.h: the real calls are found behind it
// with dlsym(RTLD_NEXT).
#include "transfer_double.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

struct Shortening {
  int countdown = 0;  // calls until the short one; 0: none armed
  ULONG missing = 0;
};
Shortening shortenings[2];
std::vector<ULONG> errorModes;

template <typename F>
F Real(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) abort();
  return reinterpret_cast<F>(f);
}

// How many bytes this call of kind moves, out of asked.
ULONG Allowed(Transfer kind, ULONG asked) {
  Shortening& s = shortenings[int(kind)];
  if (s.countdown == 0 || --s.countdown != 0) return asked;
  return asked > s.missing ? asked - s.missing : 0;
}

}  // namespace

void ShortenTransfer(Transfer kind, int nth, ULONG missing) {
  shortenings[int(kind)] = Shortening{nth, missing};
}

void ResetTransfers() {
  shortenings[0] = shortenings[1] = Shortening{};
  errorModes.clear();
}

const std::vector<ULONG>& DosErrorModes() { return errorModes; }

extern "C" APIRET APIENTRY DosRead(HFILE file, PVOID buffer, ULONG count, PULONG actual) {
  static const auto real = Real<APIRET (*)(HFILE, PVOID, ULONG, PULONG)>("DosRead");
  return real(file, buffer, Allowed(Transfer::Read, count), actual);
}

extern "C" APIRET APIENTRY DosWrite(HFILE file, const void* buffer, ULONG count, PULONG actual) {
  static const auto real = Real<APIRET (*)(HFILE, const void*, ULONG, PULONG)>("DosWrite");
  return real(file, buffer, Allowed(Transfer::Write, count), actual);
}

extern "C" APIRET APIENTRY DosError(ULONG mode) {
  static const auto real = Real<APIRET (*)(ULONG)>("DosError");
  errorModes.push_back(mode);
  return real(mode);
}
