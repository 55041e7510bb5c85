// Platform paths to host paths: drive letters, '\' or '/' between names,
// per-drive current directories, '..' that never climbs above a drive's
// root, and names of existing files matched without regard to case through
// a per-folder listing that is read again only when the folder changes.
#include "layer.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace doscalls {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A folder's names by their lower-case form.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  struct timespec readAt = {};
  std::unordered_map<std::string, std::string> names;
};

std::mutex g_listingLock;
std::unordered_map<std::string, Listing>& g_listings = *new std::unordered_map<std::string, Listing>;
constexpr size_t kMaxListings = 512;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A folder changed within the file system's timestamp granularity of the
// moment it was read may change again without a new mtime; such a listing
// is read again when a name is missing from it.
bool MayHideChanges(const Listing& l) {
  long long ms = (l.readAt.tv_sec - l.mtime.tv_sec) * 1000LL + (l.readAt.tv_nsec - l.mtime.tv_nsec) / 1000000;
  return ms < 100;
}

bool ReadListing(const std::string& folder, const struct stat& st, Listing* l) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  l->names.clear();
  l->dev = st.st_dev;
  l->ino = st.st_ino;
  l->mtime = st.st_mtim;
  ::clock_gettime(CLOCK_REALTIME, &l->readAt);
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    auto [it, added] = l->names.emplace(Lowered(name), name);
    // Of names that differ only in case, the same one is always chosen.
    if (!added && name < it->second) it->second = name;
  }
  ::closedir(dir);
  return true;
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string LookupName(const std::string& folder, std::string_view name) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  std::string key = Lowered(name);
  std::lock_guard lock(g_listingLock);
  auto it = g_listings.find(folder);
  bool fresh = it != g_listings.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
               SameTime(it->second.mtime, st.st_mtim);
  if (fresh) {
    auto found = it->second.names.find(key);
    if (found != it->second.names.end()) return found->second;
    if (!MayHideChanges(it->second)) return {};
  }
  if (it == g_listings.end()) {
    if (g_listings.size() >= kMaxListings) g_listings.clear();
    it = g_listings.emplace(folder, Listing()).first;
  }
  if (!ReadListing(folder, st, &it->second)) {
    g_listings.erase(it);
    return {};
  }
  auto found = it->second.names.find(key);
  return found == it->second.names.end() ? std::string() : found->second;
}

void ForgetFolder(const std::string& folder) {
  std::lock_guard lock(g_listingLock);
  g_listings.erase(folder);
}

std::string ParentOf(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

APIRET ParsePath(std::string_view path, HostPath* out) {
  EnsureMachine();
  *out = HostPath();
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  std::vector<std::string_view> names;
  std::string root;
  std::string current;
  std::string_view rest = path;
  char letter;
  {
    std::lock_guard lock(MachineLock());
    letter = CurrentDrive();
    if (path[0] == '/') {
      // A host path is a path of drive Z:, the host's root unless mapped.
      letter = 'Z';
    } else if (path.size() >= 2 && path[1] == ':') {
      if (!std::isalpha((unsigned char)path[0])) return ERROR_INVALID_DRIVE;
      letter = (char)std::toupper((unsigned char)path[0]);
      rest = path.substr(2);
    }
    Drive* d = FindDrive(letter);
    if (!d) return ERROR_INVALID_DRIVE;
    root = DriveRoot(*d);
    if (root.empty()) return ERROR_NOT_READY;
    if (rest.empty() || !IsSeparator(rest[0])) current = d->currentDir;
  }
  auto walk = [&names](std::string_view s) {
    while (!s.empty()) {
      size_t end = 0;
      while (end < s.size() && !IsSeparator(s[end])) ++end;
      std::string_view name = s.substr(0, end);
      s = s.substr(end < s.size() ? end + 1 : end);
      if (name.empty() || name == ".") continue;
      if (name == "..") {
        if (!names.empty()) names.pop_back();  // never above the root
        continue;
      }
      names.push_back(name);
    }
  };
  walk(current);
  walk(rest);
  out->drive = letter;
  out->platform = std::string(1, letter) + ":\\";
  out->host = root;
  out->rootLength = root.size();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].size() > CCHMAXPATHCOMP - 1) return ERROR_FILENAME_EXCED_RANGE;
    if (i) out->platform += '\\';
    out->platform += names[i];
    if (out->host.back() != '/') out->host += '/';
    out->host += names[i];
  }
  if (out->platform.size() > CCHMAXPATH - 1) return ERROR_FILENAME_EXCED_RANGE;
  if (!names.empty()) out->leaf = names.back();
  return NO_ERROR;
}

APIRET ResolvePath(std::string_view path, HostPath* out) {
  if (APIRET rc = ParsePath(path, out)) return rc;
  struct stat& st = out->st;
  if (::stat(out->host.c_str(), &st) == 0) {
    out->exists = true;
    return NO_ERROR;
  }
  // Some name is not as written: walk from the root, each name as it is on
  // disk when it exists in another case.
  std::string host = out->host.substr(0, out->rootLength);
  std::string platform = out->platform.substr(0, 3);
  std::string_view below = std::string_view(out->host).substr(out->rootLength);
  while (!below.empty() && below[0] == '/') below = below.substr(1);
  bool first = true;
  while (!below.empty()) {
    size_t slash = below.find('/');
    std::string_view name = below.substr(0, slash);
    below = slash == std::string_view::npos ? std::string_view() : below.substr(slash + 1);
    bool last = below.empty();
    std::string candidate = host + (host.back() == '/' ? "" : "/") + std::string(name);
    std::string actual(name);
    if (::stat(candidate.c_str(), &st) != 0) {
      actual = LookupName(host, name);
      if (actual.empty()) {
        if (!last) return ERROR_PATH_NOT_FOUND;
        actual = name;  // a new name is created as written
      } else {
        candidate = host + (host.back() == '/' ? "" : "/") + actual;
      }
    }
    bool exists = ::stat(candidate.c_str(), &st) == 0;
    if (!last && (!exists || !S_ISDIR(st.st_mode))) return ERROR_PATH_NOT_FOUND;
    host = candidate;
    if (!first) platform += '\\';
    platform += actual;
    first = false;
    if (last) {
      out->exists = exists;
      out->leaf = actual;
    }
  }
  out->host = host;
  out->platform = platform;
  return NO_ERROR;
}

std::string PlatformPathOf(const std::string& hostPath) {
  EnsureMachine();
  std::lock_guard lock(MachineLock());
  char best = 0;
  size_t bestLength = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    Drive* d = FindDrive(letter);
    if (!d) continue;
    std::string root = DriveRoot(*d);
    if (root.empty() || root == "/") continue;
    bool holds = hostPath == root || (hostPath.size() > root.size() &&
                                      hostPath.compare(0, root.size(), root) == 0 &&
                                      hostPath[root.size()] == '/');
    if (holds && root.size() > bestLength) {
      best = letter;
      bestLength = root.size();
    }
  }
  // Z: is the host's root unless it is mapped; then a host path outside
  // every drive has no platform name.
  if (!best && DriveRoot(*FindDrive('Z')) != "/") return {};
  std::string below = best ? hostPath.substr(std::min(hostPath.size(), bestLength + 1)) : hostPath.substr(1);
  std::string out = std::string(1, best ? best : 'Z') + ":\\";
  for (char c : below) out += c == '/' ? '\\' : c;
  while (out.size() > 3 && out.back() == '\\') out.pop_back();
  return out;
}

}  // namespace doscalls

using namespace doscalls;

namespace {

APIRET CopyOut(const std::string& text, PCHAR pBuf, ULONG cbBuf) {
  if (!pBuf) return ERROR_INVALID_PARAMETER;
  if (text.size() + 1 > cbBuf) return ERROR_BUFFER_OVERFLOW;
  std::memcpy(pBuf, text.c_str(), text.size() + 1);
  return NO_ERROR;
}

}  // namespace

extern "C" {

APIRET APIENTRY DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical) {
  OS2_ENTER("DosQueryCurrentDisk");
  if (!pdisknum || !plogical) return ERROR_INVALID_PARAMETER;
  ULONG map = DriveMap();
  std::lock_guard lock(MachineLock());
  *pdisknum = (ULONG)(CurrentDrive() - 'A' + 1);
  *plogical = map;
  return NO_ERROR;
}

APIRET APIENTRY DosSetDefaultDisk(ULONG disknum) {
  OS2_ENTER("DosSetDefaultDisk");
  EnsureMachine();
  if (disknum < 1 || disknum > 26) return ERROR_INVALID_DRIVE;
  std::lock_guard lock(MachineLock());
  char letter = (char)('A' + disknum - 1);
  if (!FindDrive(letter)) return ERROR_INVALID_DRIVE;
  SetCurrentDrive(letter);
  return NO_ERROR;
}

APIRET APIENTRY DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf) {
  OS2_ENTER("DosQueryCurrentDir");
  EnsureMachine();
  if (!pcbBuf) return ERROR_INVALID_PARAMETER;
  if (disknum > 26) return ERROR_INVALID_DRIVE;
  std::string dir;
  {
    std::lock_guard lock(MachineLock());
    char letter = disknum == 0 ? CurrentDrive() : (char)('A' + disknum - 1);
    Drive* d = FindDrive(letter);
    if (!d) return ERROR_INVALID_DRIVE;
    dir = d->currentDir;
  }
  if (!pBuf || *pcbBuf < dir.size() + 1) {
    *pcbBuf = (ULONG)dir.size() + 1;
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(pBuf, dir.c_str(), dir.size() + 1);
  return NO_ERROR;
}

APIRET APIENTRY DosSetCurrentDir(PCSZ pszDir) {
  OS2_ENTER("DosSetCurrentDir");
  if (!pszDir) return ERROR_INVALID_PARAMETER;
  HostPath hp;
  if (APIRET rc = ResolvePath(pszDir, &hp)) return rc;
  struct stat st;
  if (!hp.exists || ::stat(hp.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  std::lock_guard lock(MachineLock());
  Drive* d = FindDrive(hp.drive);
  if (!d) return ERROR_INVALID_DRIVE;
  d->currentDir = hp.platform.substr(3);
  return NO_ERROR;
}

APIRET APIENTRY Os2QueryHostPath(PCSZ pszPath, PCHAR pBuf, ULONG cbBuf) {
  Os2SafePoint();
  if (!pszPath) return ERROR_INVALID_PARAMETER;
  HostPath hp;
  if (APIRET rc = ResolvePath(pszPath, &hp)) return rc;
  return CopyOut(hp.host, pBuf, cbBuf);
}

APIRET APIENTRY Os2QueryPlatformPath(PCSZ pszHostPath, PCHAR pBuf, ULONG cbBuf) {
  Os2SafePoint();
  if (!pszHostPath || pszHostPath[0] != '/') return ERROR_INVALID_PARAMETER;
  std::string host = pszHostPath;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  std::string platform = PlatformPathOf(host);
  if (platform.empty()) return ERROR_PATH_NOT_FOUND;
  return CopyOut(platform, pBuf, cbBuf);
}

}  // extern "C"
