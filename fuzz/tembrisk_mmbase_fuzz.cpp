// TEMBRISK's registry paths from any MMBASE value: the paths always fit
// their buffers, end with the two file names and start with the value's
// first non-empty element, or the value is refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "registry_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input comes with no bytes at all: strnlen must not see it.
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string value = size ? std::string(bytes, strnlen(bytes, size)) : std::string();
  RegistryPaths paths;
  std::memset(&paths, 0x5A, sizeof paths);
  const APIRET rc = RegistryPathsOf(value.c_str(), &paths);

  const size_t start = value.find_first_not_of(';');
  const std::string first = start == std::string::npos ? "" : value.substr(start, value.find(';', start) - start);
  if (first.empty()) {
    if (rc != ERROR_ENVVAR_NOT_FOUND) std::abort();
    return 0;
  }
  if (first.size() + 13 > CCHMAXPATH - 1) {
    if (rc != ERROR_FILENAME_EXCED_RANGE) std::abort();
    return 0;
  }
  if (rc != NO_ERROR) std::abort();
  for (const char* path : {paths.szRegistry, paths.szBackup}) {
    const size_t n = strnlen(path, CCHMAXPATH);
    if (n != first.size() + 13) std::abort();
    if (std::string_view(path, first.size()) != first) std::abort();
  }
  if (std::string_view(paths.szRegistry + first.size()) != "\\MMPMMMIO.INI") std::abort();
  if (std::string_view(paths.szBackup + first.size()) != "\\MMPMMMIO.$$$") std::abort();
  return 0;
}
