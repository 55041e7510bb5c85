// The MMIO registry's text, as any hand or program may have left it: it
// parses without fault, and what it parses to is written and read back
// unchanged.
#include "mmio_internal.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<mmio::RegistryEntry> entries = mmio::ParseRegistry(text);
  std::string written = mmio::FormatRegistry(entries);
  std::vector<mmio::RegistryEntry> again = mmio::ParseRegistry(written);
  if (again.size() != entries.size()) std::abort();
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& a = entries[i];
    const auto& b = again[i];
    if (a.fcc != b.fcc || a.dll != b.dll || a.entry != b.entry || a.ext != b.ext ||
        a.mediaType != b.mediaType || a.ioProcType != b.ioProcType)
      std::abort();
  }
  return 0;
}
