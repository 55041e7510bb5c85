// Searches: DosFindFirst/Next/Close with the platform's wildcards and
// attributes, and DosSearchPath over a list of folders.
#include "doscalls_internal.h"
#include "ascii.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

namespace doscalls {
namespace {

// The platform's wildcards, without regard to case: '*' any run, '?' any
// one character (or none before a dot or at the end of the name).
bool Match(std::string_view pat, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size() || p < pat.size()) {
    if (p < pat.size()) {
      char c = pat[p];
      if (c == '*') {
        starP = p++;
        starN = n;
        continue;
      }
      if (c == '?') {
        if (n < name.size() && name[n] != '.') {
          ++p, ++n;
          continue;
        }
        if (n == name.size() || name[n] == '.') {
          ++p;
          continue;
        }
      } else if (n < name.size() && platform::AsciiToLower(c) == platform::AsciiToLower(name[n])) {
        ++p, ++n;
        continue;
      }
    }
    if (starP != std::string_view::npos && starN < name.size()) {
      p = starP + 1;
      n = ++starN;
      continue;
    }
    return false;
  }
  return true;
}

bool MatchName(std::string_view pat, std::string_view name) {
  if (Match(pat, name)) return true;
  // "*.*" and "NAME.*" also take names without an extension.
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    return Match(pat.substr(0, pat.size() - 2), name);
  return false;
}

struct Search {
  DIR* dir = nullptr;
  std::string folder;     // host folder
  std::string pattern;
  ULONG attributes = 0;   // which of hidden, system, directory may be found
  ULONG mustHave = 0;
  std::vector<std::string> pending;  // "." and ".." before the listing
  int error = 0;                     // errno of a listing that failed, answered in turn
  // An entry that matched but found no room in the caller's buffer.
  bool held = false;
  std::string heldName;
  struct stat heldStat = {};
};

std::mutex g_searchLock;
std::map<HDIR, std::unique_ptr<Search>>& g_searches = *new std::map<HDIR, std::unique_ptr<Search>>;
HDIR g_nextHandle = 2;  // 1 is HDIR_SYSTEM

// The next entry that the search finds, or false at its end or when the
// listing fails (s->error).
bool NextEntry(Search* s, std::string* name, struct stat* st) {
  if (s->held) {
    s->held = false;
    *name = s->heldName;
    *st = s->heldStat;
    return true;
  }
  for (;;) {
    std::string candidate;
    if (!s->pending.empty()) {
      candidate = s->pending.front();
      s->pending.erase(s->pending.begin());
    } else {
      errno = 0;
      struct dirent* e = s->dir ? ::readdir(s->dir) : nullptr;
      if (!e) {
        s->error = errno;
        return false;
      }
      candidate = e->d_name;
      if (candidate == "." || candidate == "..") continue;  // given first, when they belong
    }
    if (!MatchName(s->pattern, candidate)) continue;
    if (::fstatat(dirfd(s->dir), candidate.c_str(), st, 0) != 0) {
      // A link that loops is listed as what it is, so that the copy that
      // meets it refuses it by name; an entry gone meanwhile is none; any
      // other failure fails the listing.
      if (errno == ELOOP && ::fstatat(dirfd(s->dir), candidate.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
      } else if (errno == ENOENT) {
        continue;
      } else {
        s->error = errno;
        return false;
      }
    }
    ULONG attr = AttributesOf(*st, candidate);
    // Normal, read-only and archived entries are always found; hidden,
    // system and directory entries only when asked for.
    ULONG optional = attr & (FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY);
    if (optional & ~s->attributes) continue;
    if ((attr & s->mustHave) != s->mustHave) continue;
    *name = candidate;
    return true;
  }
}

size_t RecordSize(size_t nameLength) {
  size_t size = offsetof(FILEFINDBUF3, achName) + nameLength + 1;
  return (size + 3) & ~size_t(3);  // records are kept on 4-byte boundaries
}

// Fills the caller's buffer with up to *count records; answers 18 when the
// search found nothing this time.
[[nodiscard]] APIRET FillRecords(Search* s, PVOID buf, ULONG cbBuf, PULONG count) {
  ULONG want = *count ? *count : 1;
  ULONG got = 0;
  size_t used = 0;
  FILEFINDBUF3* previous = nullptr;
  std::string name;
  struct stat st;
  while (got < want && NextEntry(s, &name, &st)) {
    size_t size = RecordSize(name.size());
    if (used + size > cbBuf) {
      s->held = true;
      s->heldName = name;
      s->heldStat = st;
      if (got == 0) return ERROR_BUFFER_OVERFLOW;
      break;
    }
    FILEFINDBUF3* rec = (FILEFINDBUF3*)((BYTE*)buf + used);
    std::memset(rec, 0, size);
    FillTimes(st, &rec->fdateCreation, &rec->ftimeCreation, &rec->fdateLastAccess, &rec->ftimeLastAccess,
              &rec->fdateLastWrite, &rec->ftimeLastWrite);
    bool dir = S_ISDIR(st.st_mode);
    rec->cbFile = dir ? 0 : (ULONG)std::min<long long>(st.st_size, 0xFFFFFFFFll);
    rec->cbFileAlloc = dir ? 0 : (ULONG)std::min<long long>((long long)st.st_blocks * 512, 0xFFFFFFFFll);
    rec->attrFile = AttributesOf(st, name);
    rec->cchName = (UCHAR)name.size();
    std::memcpy(rec->achName, name.c_str(), name.size() + 1);
    if (previous) previous->oNextEntryOffset = (ULONG)((BYTE*)rec - (BYTE*)previous);
    previous = rec;
    used += size;
    ++got;
  }
  *count = got;
  if (got) return NO_ERROR;
  if (s->error) return ErrorFromErrno(std::exchange(s->error, 0), ERROR_READ_FAULT);
  return ERROR_NO_MORE_FILES;
}

void CloseSearch(Search* s) {
  if (s->dir) ::closedir(s->dir);
  s->dir = nullptr;
}

}  // namespace
}  // namespace doscalls

using namespace doscalls;

extern "C" {

APIRET APIENTRY DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf,
                             ULONG cbBuf, PULONG pcFileNames, ULONG ulInfoLevel) {
  OS2_ENTER();
  if (!pszFileSpec || !phdir || !pfindbuf || !pcFileNames) return ERROR_INVALID_PARAMETER;
  if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  std::string_view spec = pszFileSpec;
  size_t cut = spec.find_last_of("\\/");
  std::string folderPart, pattern;
  if (cut == std::string_view::npos) {
    size_t colon = spec.size() >= 2 && spec[1] == ':' ? 2 : 0;
    folderPart = std::string(spec.substr(0, colon)) + ".";
    pattern = spec.substr(colon);
  } else {
    folderPart = spec.substr(0, cut + 1);
    pattern = spec.substr(cut + 1);
  }
  if (pattern.empty()) return ERROR_NO_MORE_FILES;  // a folder's own root is no entry
  if (pattern.size() > CCHMAXPATHCOMP - 1) return ERROR_FILENAME_EXCED_RANGE;
  HostPath hp;
  if (APIRET rc = ResolvePath(folderPart, &hp)) return rc;
  if (!hp.exists || !S_ISDIR(hp.st.st_mode)) return ERROR_PATH_NOT_FOUND;
  if (hp.platform.size() + 1 + pattern.size() > CCHMAXPATH - 1) return ERROR_FILENAME_EXCED_RANGE;
  if (APIRET rc = CheckLinks(hp, /*withinMedium=*/false)) return rc;

  auto s = std::make_unique<Search>();
  s->dir = ::opendir(hp.host.c_str());
  if (!s->dir) return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
  s->folder = hp.host;
  s->pattern = pattern;
  s->attributes = flAttribute & 0xFF;
  s->mustHave = (flAttribute >> 8) & 0xFF;
  // A folder below a drive's root lists "." and ".." first, as the
  // platform's file systems do.
  if (!hp.leaf.empty()) s->pending = {".", ".."};

  std::lock_guard lock(g_searchLock);
  HDIR handle = *phdir;
  if (handle == HDIR_CREATE) {
    while (g_searches.count(g_nextHandle) || g_nextHandle == HDIR_SYSTEM || g_nextHandle == HDIR_CREATE) ++g_nextHandle;
    handle = g_nextHandle++;
  } else if (handle != HDIR_SYSTEM) {
    auto it = g_searches.find(handle);
    if (it == g_searches.end()) {
      CloseSearch(s.get());
      return ERROR_INVALID_HANDLE;
    }
  }
  if (auto it = g_searches.find(handle); it != g_searches.end()) {
    CloseSearch(it->second.get());
    g_searches.erase(it);
  }
  APIRET rc = FillRecords(s.get(), pfindbuf, cbBuf, pcFileNames);
  if (rc != NO_ERROR) {
    // A search that finds nothing holds no handle.
    CloseSearch(s.get());
    return rc;
  }
  g_searches[handle] = std::move(s);
  *phdir = handle;
  return NO_ERROR;
}

APIRET APIENTRY DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames) {
  OS2_ENTER();
  if (!pfindbuf || !pcFilenames) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(g_searchLock);
  auto it = g_searches.find(hDir);
  if (it == g_searches.end()) return ERROR_INVALID_HANDLE;
  return FillRecords(it->second.get(), pfindbuf, cbfindbuf, pcFilenames);
}

APIRET APIENTRY DosFindClose(HDIR hDir) {
  OS2_ENTER();
  std::lock_guard lock(g_searchLock);
  auto it = g_searches.find(hDir);
  if (it == g_searches.end()) return ERROR_INVALID_HANDLE;
  CloseSearch(it->second.get());
  g_searches.erase(it);
  return NO_ERROR;
}

APIRET APIENTRY DosSearchPath(ULONG flSearch, PCSZ pszPathOrName, PCSZ pszFilename, PBYTE pBuf,
                              ULONG cbBuf) {
  OS2_ENTER();
  if (!pszPathOrName || !pszFilename || !pBuf) return ERROR_INVALID_PARAMETER;
  std::string list;
  if (flSearch & DSP_PATHREF) {
    PCSZ value = nullptr;
    if (APIRET rc = DosScanEnv(pszPathOrName, &value)) return rc;
    list = value;
  } else {
    list = pszPathOrName;
  }
  if (flSearch & DSP_IMPLIEDCUR) list = ".;" + list;
  std::string_view rest = list;
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string folder(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (folder.empty()) continue;
    std::string candidate = folder;
    if (candidate.back() != '\\' && candidate.back() != '/' && candidate.back() != ':') candidate += '\\';
    candidate += pszFilename;
    HostPath hp;
    if (ResolvePath(candidate, &hp) != NO_ERROR || !hp.exists || S_ISDIR(hp.st.st_mode)) continue;
    if (hp.platform.size() + 1 > cbBuf) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(pBuf, hp.platform.c_str(), hp.platform.size() + 1);
    return NO_ERROR;
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // extern "C"
