// Platform paths to host paths: drive letters, '\' or '/' between names,
// per-drive current directories, '..' that never climbs above a drive's
// root, and names of existing files matched without regard to case through
// per-folder listings that the kernel's change notices keep true.
#include "doscalls_internal.h"
#include "ascii.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace doscalls {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The names of a folder as the layer last saw them, by their lower-case
// form (names that differ only in case each keep an entry). A watched
// listing is kept true by the kernel's notices of the folder's changes,
// made by this process or any other, so a name missing from it is missing
// from the folder; an unwatched one (no notices to be had) answers only
// hits, which are verified, and reads the folder again on every miss.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  int watch = -1;
  unsigned readings = 0;  // fresh readings of the folder so far
  std::unordered_multimap<std::string, std::string> names;
};

std::mutex g_listingLock;
std::unordered_map<std::string, Listing>& g_listings = *new std::unordered_map<std::string, Listing>;
std::unordered_map<int, std::string>& g_watched = *new std::unordered_map<int, std::string>;  // watch -> folder
int g_notices = -2;  // the inotify descriptor; -2 not yet made, -1 none to be had
constexpr size_t kMaxListings = 512;
// A folder is watched from its third fresh reading on. Closing an instance
// that holds watches waits for the kernel (up to some 15 ms, at the end of
// every program), so a program that looks up a few names never makes one;
// until then a miss reads the folder again, which costs little in a folder
// read that seldom.
constexpr unsigned kReadingsBeforeWatching = 3;
constexpr uint32_t kNoticeMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

int Notices() {
  if (g_notices == -2) g_notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return g_notices;
}

void Unwatch(Listing& l) {
  if (l.watch < 0) return;
  g_watched.erase(l.watch);
  ::inotify_rm_watch(g_notices, l.watch);
  l.watch = -1;
}

void Drop(const std::string& folder) {
  auto it = g_listings.find(folder);
  if (it == g_listings.end()) return;
  Unwatch(it->second);
  g_listings.erase(it);
}

void DropAll() {
  for (auto& [folder, l] : g_listings) Unwatch(l);
  g_listings.clear();
}

// Entries are added and removed by name, so that the notice of a change
// which a fresh reading of the folder already shows changes nothing.
void AddName(Listing& l, std::string_view name) {
  std::string key = platform::AsciiStrToLower(name);
  auto [from, to] = l.names.equal_range(key);
  for (auto it = from; it != to; ++it)
    if (it->second == name) return;
  l.names.emplace(std::move(key), std::string(name));
}

void RemoveName(Listing& l, std::string_view name) {
  auto [from, to] = l.names.equal_range(platform::AsciiStrToLower(name));
  for (auto it = from; it != to; ++it)
    if (it->second == name) {
      l.names.erase(it);
      return;
    }
}

// Applies the notices the kernel has queued; afterwards every watched
// listing shows every change made before this call.
void ReadNotices() {
  if (g_notices < 0 || g_watched.empty()) return;
  alignas(struct inotify_event) static char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(g_notices, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: nothing queued
    for (char* p = buffer; p < buffer + n;) {
      auto* e = (struct inotify_event*)p;
      p += sizeof *e + e->len;
      if (e->mask & IN_Q_OVERFLOW) {
        DropAll();
        continue;
      }
      auto owner = g_watched.find(e->wd);
      if (owner == g_watched.end()) continue;
      std::string folder = owner->second;
      if (e->mask & IN_IGNORED) {
        // The kernel has ended the watch itself: the folder is gone.
        g_watched.erase(owner);
        g_listings[folder].watch = -1;
        g_listings.erase(folder);
      } else if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        Drop(folder);
      } else if (e->len) {
        Listing& l = g_listings[folder];
        if (e->mask & (IN_CREATE | IN_MOVED_TO)) AddName(l, e->name);
        else RemoveName(l, e->name);
      }
    }
    // A read with room to spare took everything that was queued.
    if ((size_t)n + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buffer) return;
  }
}

// Reads the folder afresh. The watch is set before the folder is read, so
// that no change falls between the two.
bool ReadListing(const std::string& folder, const struct stat& st, Listing* l) {
  const bool watched = ++l->readings >= kReadingsBeforeWatching;
  int watch = watched && Notices() >= 0 ? ::inotify_add_watch(g_notices, folder.c_str(), kNoticeMask) : -1;
  if (watch != l->watch) {
    Unwatch(*l);
    if (watch >= 0) {
      // The same folder under another host path (a symbolic link on the
      // way) has the same watch; the listing read last keeps it.
      if (auto other = g_watched.find(watch); other != g_watched.end()) {
        std::string previous = other->second;
        g_watched.erase(other);
        g_listings.erase(previous);
      }
      g_watched[watch] = folder;
    }
    l->watch = watch;
  }
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  l->names.clear();
  l->dev = st.st_dev;
  l->ino = st.st_ino;
  alignas(struct dirent64) static char buffer[32 * 1024];
  for (;;) {
    long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      auto* e = (struct dirent64*)(buffer + at);
      at += e->d_reclen;
      std::string_view name = e->d_name;
      if (name != "." && name != "..") l->names.emplace(platform::AsciiStrToLower(name), std::string(name));
    }
  }
  ::close(fd);
  return true;
}

// The name as written when the folder holds it; else, of names that differ
// only in case, the same one is always chosen.
std::string Chosen(const Listing& l, const std::string& key, std::string_view written) {
  auto [from, to] = l.names.equal_range(key);
  std::string best;
  for (auto it = from; it != to; ++it) {
    if (it->second == written) return it->second;
    if (best.empty() || it->second < best) best = it->second;
  }
  return best;
}

// Whether the folder holds the name as written; its status in *st.
bool Holds(const std::string& folder, const std::string& actual, struct stat* st) {
  std::string path = folder + (folder.back() == '/' ? "" : "/") + actual;
  return ::stat(path.c_str(), st) == 0;
}

}  // namespace

std::string LookupName(const std::string& folder, const struct stat& folderStat, std::string_view name,
                       struct stat* st) {
  std::string key = platform::AsciiStrToLower(name);
  std::lock_guard lock(g_listingLock);
  ReadNotices();
  auto it = g_listings.find(folder);
  // A listing of another folder that had this path once is no listing.
  if (it != g_listings.end() && it->second.dev == folderStat.st_dev && it->second.ino == folderStat.st_ino) {
    std::string actual = Chosen(it->second, key, name);
    if (!actual.empty() && Holds(folder, actual, st)) return actual;
    if (actual.empty() && it->second.watch >= 0) return {};
  }
  if (it == g_listings.end()) {
    if (g_listings.size() >= kMaxListings) DropAll();
    it = g_listings.emplace(folder, Listing()).first;
  }
  if (!ReadListing(folder, folderStat, &it->second)) {
    Drop(folder);
    return {};
  }
  std::string actual = Chosen(it->second, key, name);
  return !actual.empty() && Holds(folder, actual, st) ? actual : std::string();
}

std::string LookupName(const std::string& folder, std::string_view name) {
  struct stat folderStat, st;
  if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) return {};
  return LookupName(folder, folderStat, name, &st);
}

std::string ParentOf(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

bool ReadHostFile(const std::string& path, std::string* text, size_t limit) {
  text->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char piece[4096];
  ssize_t n = 0;
  while (text->size() < limit &&
         (n = ::read(fd, piece, std::min(sizeof piece, limit - text->size()))) > 0)
    text->append(piece, size_t(n));
  ::close(fd);
  return n >= 0;
}

namespace {
// A path with its links followed (its status in *st, when asked for); false
// with errno set. The kernel walks the path once, for a descriptor that
// /proc names back, where the C library's realpath asks for every name on
// the way whether it is a link; realpath stands in where /proc does not.
bool Followed(const std::string& path, std::string* real, struct stat* st = nullptr) {
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  char self[40], named[PATH_MAX];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(self, named, sizeof named);
  const bool status = !st || ::fstat(fd, st) == 0;
  const int err = errno;
  ::close(fd);
  if (!status) {
    errno = err;
    return false;
  }
  // A name removed meanwhile comes back marked so; realpath tells it apart.
  static constexpr std::string_view kRemoved = " (deleted)";
  if (n > 0 && (size_t)n < sizeof named && named[0] == '/' &&
      !std::string_view(named, (size_t)n).ends_with(kRemoved)) {
    real->assign(named, (size_t)n);
    return true;
  }
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return false;
  real->assign(resolved);
  std::free(resolved);
  return true;
}

bool Within(const std::string& inner, const std::string& outer) {
  if (outer == "/") return true;
  return inner.compare(0, outer.size(), outer) == 0 && (inner.size() == outer.size() || inner[outer.size()] == '/');
}
}  // namespace

// Left to this layer: a copy follows a link only within its medium, so an
// installation copies what the medium holds and nothing of the machine
// beside it; a folder link to its own ancestor, which a tree walk would
// follow forever, is refused to every listing.
APIRET CheckLinks(const HostPath& hp, bool withinMedium) {
  std::string real, root;
  struct stat st;
  if (!Followed(hp.host, &real, &st)) return errno == ELOOP ? ERROR_BAD_PATHNAME : NO_ERROR;
  if (withinMedium && Followed(hp.host.substr(0, hp.rootLength), &root) && !Within(real, root))
    return ERROR_NOT_SAME_DEVICE;
  if (hp.leaf.empty() || !S_ISDIR(st.st_mode)) return NO_ERROR;
  std::string parent;
  if (Followed(ParentOf(hp.host), &parent) && Within(parent, real)) return ERROR_BAD_PATHNAME;
  return NO_ERROR;
}

APIRET ParsePath(std::string_view path, HostPath* out) {
  EnsureMachine();
  *out = HostPath();
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  std::vector<std::string_view> names;
  names.reserve(16);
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
      if (!platform::AsciiIsAlpha(path[0])) return ERROR_INVALID_DRIVE;
      letter = platform::AsciiToUpper(path[0]);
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
  // Room for every name at once: the path is taken apart on every call.
  out->platform.reserve(3 + current.size() + 1 + rest.size());
  out->platform.append(1, letter).append(":\\");
  out->host.reserve(root.size() + 1 + current.size() + 1 + rest.size());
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
  // Whatever the call does with the path, a file its copies left waiting
  // for a name is there first.
  NameWaitingFilesAt(out->host);
  return NO_ERROR;
}

APIRET ResolvePath(std::string_view path, HostPath* out, bool likelyNew) {
  if (APIRET rc = ParsePath(path, out)) return rc;
  likelyNew = likelyNew && !out->leaf.empty();
  struct stat& st = out->st;
  if (!likelyNew && ::stat(out->host.c_str(), &st) == 0) {
    out->exists = true;
    return NO_ERROR;
  }
  auto join = [](const std::string& folder, std::string_view name) {
    return folder + (folder.back() == '/' ? "" : "/") + std::string(name);
  };
  // Most often only the last name is not as written (a new file, or one in
  // another case) and its folder is: then that folder alone is looked in.
  if ((likelyNew || errno == ENOENT) && !out->leaf.empty()) {
    std::string folder = ParentOf(out->host);
    struct stat folderStat;
    if (folder.size() >= out->rootLength && ::stat(folder.c_str(), &folderStat) == 0 &&
        S_ISDIR(folderStat.st_mode)) {
      std::string actual = LookupName(folder, folderStat, out->leaf, &st);
      if (!actual.empty()) {
        out->host = join(folder, actual);
        out->platform.replace(out->platform.size() - out->leaf.size(), out->leaf.size(), actual);
        out->leaf = actual;
        out->exists = true;
      }
      return NO_ERROR;
    }
  }
  // Some folder on the way is not as written: walk from the root, each name
  // as it is on disk when it exists in another case.
  std::string host = out->host.substr(0, out->rootLength);
  std::string platform = out->platform.substr(0, 3);
  std::string_view below = std::string_view(out->host).substr(out->rootLength);
  while (!below.empty() && below[0] == '/') below = below.substr(1);
  struct stat folderStat;
  bool folderExists = ::stat(host.c_str(), &folderStat) == 0 && S_ISDIR(folderStat.st_mode);
  bool first = true;
  while (!below.empty()) {
    size_t slash = below.find('/');
    std::string_view name = below.substr(0, slash);
    below = slash == std::string_view::npos ? std::string_view() : below.substr(slash + 1);
    bool last = below.empty();
    std::string candidate = join(host, name);
    std::string actual(name);
    bool exists = ::stat(candidate.c_str(), &st) == 0;
    if (!exists && folderExists) {
      actual = LookupName(host, folderStat, name, &st);
      exists = !actual.empty();
      if (exists) candidate = join(host, actual);
      else actual = name;  // a new name is created as written
    }
    if (!last && (!exists || !S_ISDIR(st.st_mode))) return ERROR_PATH_NOT_FOUND;
    host = candidate;
    folderStat = st;
    folderExists = exists;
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

[[nodiscard]] APIRET CopyOut(const std::string& text, PCHAR pBuf, ULONG cbBuf) {
  if (!pBuf) return ERROR_INVALID_PARAMETER;
  if (text.size() + 1 > cbBuf) return ERROR_BUFFER_OVERFLOW;
  std::memcpy(pBuf, text.c_str(), text.size() + 1);
  return NO_ERROR;
}

}  // namespace

extern "C" {

APIRET APIENTRY DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical) {
  OS2_ENTER();
  if (!pdisknum || !plogical) return ERROR_INVALID_PARAMETER;
  ULONG map = DriveMap();
  std::lock_guard lock(MachineLock());
  *pdisknum = (ULONG)(CurrentDrive() - 'A' + 1);
  *plogical = map;
  return NO_ERROR;
}

APIRET APIENTRY DosSetDefaultDisk(ULONG disknum) {
  OS2_ENTER();
  EnsureMachine();
  if (disknum < 1 || disknum > 26) return ERROR_INVALID_DRIVE;
  std::lock_guard lock(MachineLock());
  char letter = (char)('A' + disknum - 1);
  if (!FindDrive(letter)) return ERROR_INVALID_DRIVE;
  SetCurrentDrive(letter);
  return NO_ERROR;
}

APIRET APIENTRY DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf) {
  OS2_ENTER();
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
  OS2_ENTER();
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
  OS2_ENTER();
  if (!pszPath) return ERROR_INVALID_PARAMETER;
  HostPath hp;
  if (APIRET rc = ResolvePath(pszPath, &hp)) return rc;
  // The caller goes on with host calls, which find only named files.
  NameAllWaitingFiles();
  return CopyOut(hp.host, pBuf, cbBuf);
}

APIRET APIENTRY Os2QueryPlatformPath(PCSZ pszHostPath, PCHAR pBuf, ULONG cbBuf) {
  OS2_ENTER();
  if (!pszHostPath || pszHostPath[0] != '/') return ERROR_INVALID_PARAMETER;
  std::string host = pszHostPath;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  std::string platform = PlatformPathOf(host);
  if (platform.empty()) return ERROR_PATH_NOT_FOUND;
  return CopyOut(platform, pBuf, cbBuf);
}

}  // extern "C"
