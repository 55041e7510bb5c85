/*
 * Cuts the first directory out of MMBASE's value as a view, checks its length once, and only then
 * writes both paths.
 */
#include "registry_paths.h"

#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kRegistryFile = "\\MMPMMMIO.INI";
constexpr std::string_view kBackupFile = "\\MMPMMMIO.$$$";
// Equal lengths let one length check cover both paths.
static_assert(kRegistryFile.size() == kBackupFile.size());

void JoinPath(PCHAR pszOut, std::string_view dir, std::string_view file) {
  std::memcpy(pszOut, dir.data(), dir.size());
  std::memcpy(pszOut + dir.size(), file.data(), file.size());
  pszOut[dir.size() + file.size()] = '\0';
}

}  // namespace

APIRET RegistryPathsOf(PCSZ pszMmbase, RegistryPaths* paths) {
  if (pszMmbase == nullptr) return ERROR_ENVVAR_NOT_FOUND;
  std::string_view list(pszMmbase);
  const size_t start = list.find_first_not_of(';');
  // An MMBASE that names no directory (empty, or only ';') is no MMBASE.
  if (start == std::string_view::npos) return ERROR_ENVVAR_NOT_FOUND;
  list.remove_prefix(start);
  const std::string_view base = list.substr(0, list.find(';'));
  // The >= keeps a byte for the terminating NUL: 246 characters plus 13 make 259 and fit, 247 are
  // refused.
  if (base.size() + kRegistryFile.size() >= CCHMAXPATH) return ERROR_FILENAME_EXCED_RANGE;
  JoinPath(paths->szRegistry, base, kRegistryFile);
  JoinPath(paths->szBackup, base, kBackupFile);
  return NO_ERROR;
}
