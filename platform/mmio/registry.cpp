// The machine's registry of I/O procedures: MMPMMMIO.INI in the first
// directory of MMBASE, a text file with one section per procedure:
//
//   [GIF ]
//   DLL=QUARDEN
//   Entry=GIF_IOProc_Entry
//   MediaType=1
//   IOProcType=2
//   Ext=
//
// A FourCC byte that would not read back from a section name (a control
// character, '%', ']', or one beyond ASCII) is written as %XX. Loading a
// registered procedure goes through DosLoadModule, so a bare DLL name is
// found in the LIBPATH of CONFIG.SYS.
#include "mmio_internal.h"
#include "ascii.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr std::string_view kRegistryName = "MMPMMMIO.INI";
constexpr std::string_view kScratchName = "MMPMMMIO.TMP";

// One update at a time on the machine: an update holds an exclusive lock on
// the registry's directory from its read to its rename, so two threads or
// two programs registering at once (two installers) all find their
// registrations kept (each update opens the directory anew, and a lock of
// one open shuts out every other). A directory that cannot be opened is
// left unlocked: the update that follows fails on it all the same.
class MachineWideUpdate {
 public:
  explicit MachineWideUpdate(const std::string& dir) {
    CHAR host[4096];
    if (Os2QueryHostPath(dir.c_str(), host, sizeof host) != NO_ERROR) return;
    fd_ = ::open(host, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~MachineWideUpdate() {
    if (fd_ >= 0) ::close(fd_);  // and with it the lock
  }
  MachineWideUpdate(const MachineWideUpdate&) = delete;
  MachineWideUpdate& operator=(const MachineWideUpdate&) = delete;

 private:
  int fd_ = -1;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string EncodeFourCC(FOURCC fcc) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 4; ++i) {
    auto c = static_cast<unsigned char>(fcc >> (8 * i));
    if (c < 0x20 || c > 0x7E || c == '%' || c == ']') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool DecodeFourCC(std::string_view s, FOURCC* fcc) {
  unsigned char bytes[4];
  int n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (n == 4) return false;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      unsigned value = 0;
      if (i + 2 >= s.size()) return false;
      auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, value, 16);
      if (r.ec != std::errc() || r.ptr != s.data() + i + 3) return false;
      c = static_cast<unsigned char>(value);
      i += 2;
    }
    bytes[n++] = c;
  }
  if (n != 4) return false;
  *fcc = mmioFOURCC(bytes[0], bytes[1], bytes[2], bytes[3]);
  return true;
}

ULONG Number(std::string_view s) {
  ULONG value = 0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

// The registry's directory, with its final '\'; fails when MMBASE names
// none, or one too long for the registry's path. The directory is MMBASE's
// first non-empty element taken as it stands, blanks and all, as every
// installer that backs the registry up reads it: trimmed here, " ;C:\MMOS2"
// would change a registry that such an installer never backed up.
bool RegistryDirectory(std::string* dir) {
  PCSZ value = nullptr;
  if (DosScanEnv("MMBASE", &value) != NO_ERROR || !value) return false;
  std::string_view rest(value);
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view element = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (element.empty()) continue;
    dir->assign(element);
    if (dir->back() != '\\' && dir->back() != '/') *dir += '\\';
    return dir->size() + kRegistryName.size() < CCHMAXPATH;
  }
  return false;
}

// Reads a whole file; a file that does not exist reads as empty.
[[nodiscard]] ULONG ReadWholeFile(const std::string& path, std::string* text) {
  HFILE hf = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_NOINHERIT, nullptr);
  if (rc == ERROR_OPEN_FAILED) {
    // What is missing: the file (an empty registry), or more.
    FILESTATUS3 status;
    rc = DosQueryPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status);
    if (rc == NO_ERROR) rc = ERROR_OPEN_FAILED;
  }
  if (rc == ERROR_FILE_NOT_FOUND) return 0;
  if (rc != NO_ERROR) return MMIOERR_INI_OPEN;
  char chunk[4096];
  ULONG got = 0;
  while ((rc = DosRead(hf, chunk, sizeof chunk, &got)) == NO_ERROR && got > 0) text->append(chunk, got);
  (void)DosClose(hf);  // read only: the read's result is the answer
  return rc == NO_ERROR ? 0 : MMIOERR_INI_OPEN;
}

// Writes the registry beside itself and only then puts it in the old one's
// place, flushed (Os2ReplaceFile), so that a failed write (a full disk), a kill or a power
// cut leaves the old registry as it was.
[[nodiscard]] ULONG WriteRegistry(const std::string& dir, const std::vector<mmio::RegistryEntry>& entries) {
  std::string path = dir + std::string(kRegistryName);
  std::string scratch = dir + std::string(kScratchName);
  std::string text = mmio::FormatRegistry(entries);
  HFILE hf = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(scratch.c_str(), &hf, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                      OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE | OPEN_FLAGS_NOINHERIT, nullptr);
  if (rc != NO_ERROR) return MMIOERR_INI_OPEN;
  ULONG written = 0;
  rc = DosWrite(hf, text.data(), static_cast<ULONG>(text.size()), &written);
  APIRET closed = DosClose(hf);
  if (rc == NO_ERROR && written == text.size() && closed == NO_ERROR && Os2ReplaceFile(scratch.c_str(), path.c_str()) == NO_ERROR)
    return 0;
  (void)DosDelete(scratch.c_str());  // the failure is the answer; a scratch file harms nothing
  return MMIOERR_INI_OPEN;
}

[[nodiscard]] ULONG ReadRegistryAt(const std::string& dir, std::vector<mmio::RegistryEntry>* entries) {
  std::string text;
  ULONG rc = ReadWholeFile(dir + std::string(kRegistryName), &text);
  if (rc == 0) *entries = mmio::ParseRegistry(text);
  return rc;
}

// A bare module name: no drive, directory or extension, nothing a file
// name cannot hold, and no line break that would split the registry's line.
bool ValidDllName(const CHAR (&name)[260]) {
  size_t n = strnlen(name, sizeof name);
  if (n == 0 || n == sizeof name) return false;
  return std::none_of(name, name + n, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
           std::strchr("\\/:.*?\"<>|", c) != nullptr;
  });
}

bool ValidProcName(const CHAR (&name)[32]) {
  size_t n = strnlen(name, sizeof name);
  if (n == 0 || n == sizeof name) return false;
  return std::none_of(name, name + n, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool ValidExt(const CHAR (&ext)[4]) {
  size_t n = strnlen(ext, sizeof ext);
  return std::none_of(ext, ext + n, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

bool Matches(const mmio::RegistryEntry& e, const MMINIFILEINFO& key, ULONG flags) {
  bool byName = flags & (MMIO_MATCHDLL | MMIO_MATCHPROCEDURENAME);
  if ((flags & MMIO_MATCHFOURCC || !byName) && e.fcc != key.fccIOProc) return false;
  if ((flags & MMIO_MATCHDLL) &&
      !platform::EqualsIgnoreCase(e.dll, std::string_view(key.szDLLName, strnlen(key.szDLLName, 260))))
    return false;
  if ((flags & MMIO_MATCHPROCEDURENAME) &&
      e.entry != std::string_view(key.szProcName, strnlen(key.szProcName, 32)))
    return false;
  return true;
}

void FillRecord(const mmio::RegistryEntry& e, MMINIFILEINFO* info) {
  ULONG flags = info->ulFlags;
  std::memset(info, 0, sizeof *info);
  info->fccIOProc = e.fcc;
  std::memcpy(info->szDLLName, e.dll.data(), std::min(e.dll.size(), sizeof info->szDLLName - 1));
  std::memcpy(info->szProcName, e.entry.data(), std::min(e.entry.size(), sizeof info->szProcName - 1));
  info->ulFlags = flags;
  info->ulExtendLen = 16;
  info->ulMediaType = e.mediaType;
  info->ulIOProcType = e.ioProcType;
  std::memcpy(info->szDefExt, e.ext.data(), std::min(e.ext.size(), sizeof info->szDefExt));
}

mmio::RegistryEntry EntryOf(const MMINIFILEINFO& info) {
  mmio::RegistryEntry e;
  e.fcc = info.fccIOProc;
  e.dll.assign(info.szDLLName, strnlen(info.szDLLName, sizeof info.szDLLName));
  e.entry.assign(info.szProcName, strnlen(info.szProcName, sizeof info.szProcName));
  e.ext.assign(info.szDefExt, strnlen(info.szDefExt, sizeof info.szDefExt));
  e.mediaType = info.ulMediaType;
  e.ioProcType = info.ulIOProcType;
  return e;
}

[[nodiscard]] ULONG Install(const MMINIFILEINFO& info) {
  if (!info.fccIOProc || !ValidExt(info.szDefExt)) return MMIOERR_INVALID_PARAMETER;
  if (!ValidDllName(info.szDLLName)) return MMIOERR_INVALID_DLLNAME;
  if (!ValidProcName(info.szProcName)) return MMIOERR_INVALID_PROCEDURENAME;
  std::string dir;
  if (!RegistryDirectory(&dir)) return MMIOERR_INI_OPEN;
  MachineWideUpdate turn(dir);
  std::vector<mmio::RegistryEntry> entries;
  if (ULONG rc = ReadRegistryAt(dir, &entries)) return rc;
  // A new registration of a FourCC takes the place of the old one.
  mmio::RegistryEntry entry = EntryOf(info);
  auto old = std::find_if(entries.begin(), entries.end(),
                          [&](const mmio::RegistryEntry& e) { return e.fcc == entry.fcc; });
  if (old == entries.end()) {
    entries.push_back(entry);
  } else {
    *old = entry;
    entries.erase(std::remove_if(std::next(old), entries.end(),
                                 [&](const mmio::RegistryEntry& e) { return e.fcc == entry.fcc; }),
                  entries.end());
  }
  return WriteRegistry(dir, entries);
}

[[nodiscard]] ULONG Remove(const MMINIFILEINFO& key, ULONG flags) {
  std::string dir;
  if (!RegistryDirectory(&dir)) return MMIOERR_INI_OPEN;
  MachineWideUpdate turn(dir);
  std::vector<mmio::RegistryEntry> entries;
  if (ULONG rc = ReadRegistryAt(dir, &entries)) return rc;
  auto gone = std::remove_if(entries.begin(), entries.end(),
                             [&](const mmio::RegistryEntry& e) { return Matches(e, key, flags); });
  if (gone == entries.end()) return MMIOERR_IOPROC_NOT_FOUND;
  entries.erase(gone, entries.end());
  return WriteRegistry(dir, entries);
}

[[nodiscard]] ULONG Find(MMINIFILEINFO* key, ULONG flags) {
  std::vector<mmio::RegistryEntry> entries;
  if (ULONG rc = mmio::ReadRegistry(&entries)) return rc;
  for (const mmio::RegistryEntry& e : entries) {
    if (!Matches(e, *key, flags)) continue;
    FillRecord(e, key);
    return 0;
  }
  return MMIOERR_IOPROC_NOT_FOUND;
}

}  // namespace

std::vector<mmio::RegistryEntry> mmio::ParseRegistry(std::string_view text) {
  std::vector<RegistryEntry> entries;
  bool inSection = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line[0] == ';' || line[0] == '\x1A') continue;
    if (line[0] == '[') {
      FOURCC fcc = 0;
      size_t close = line.rfind(']');
      inSection = close != std::string_view::npos && DecodeFourCC(line.substr(1, close - 1), &fcc);
      if (inSection) entries.emplace_back().fcc = fcc;
      continue;
    }
    size_t eq = line.find('=');
    if (!inSection || eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq));
    // Values are C strings in MMINIFILEINFO: a NUL ends one.
    std::string_view value = line.substr(eq + 1);
    value = Trim(value.substr(0, value.find('\0')));
    RegistryEntry& e = entries.back();
    if (platform::EqualsIgnoreCase(key, "DLL")) e.dll = value;
    else if (platform::EqualsIgnoreCase(key, "Entry")) e.entry = value;
    else if (platform::EqualsIgnoreCase(key, "Ext")) e.ext = Trim(value.substr(0, 4));
    else if (platform::EqualsIgnoreCase(key, "MediaType")) e.mediaType = Number(value);
    else if (platform::EqualsIgnoreCase(key, "IOProcType")) e.ioProcType = Number(value);
  }
  return entries;
}

std::string mmio::FormatRegistry(const std::vector<RegistryEntry>& entries) {
  std::string text;
  for (const RegistryEntry& e : entries) {
    if (!text.empty()) text += "\r\n";
    text += "[" + EncodeFourCC(e.fcc) + "]\r\n";
    text += "DLL=" + e.dll + "\r\n";
    text += "Entry=" + e.entry + "\r\n";
    text += "MediaType=" + std::to_string(e.mediaType) + "\r\n";
    text += "IOProcType=" + std::to_string(e.ioProcType) + "\r\n";
    text += "Ext=" + e.ext + "\r\n";
  }
  return text;
}

ULONG mmio::ReadRegistry(std::vector<RegistryEntry>* entries) {
  std::string dir;
  if (!RegistryDirectory(&dir)) return MMIOERR_INI_OPEN;
  return ReadRegistryAt(dir, entries);
}

PMMIOPROC mmio::LoadRegisteredProcedure(const RegistryEntry& entry) {
  // Each DLL is loaded once and kept for the life of the process, as the
  // procedures it serves may be in use on any open file.
  static std::mutex loadLock;
  static std::map<std::string, HMODULE> modules;
  std::lock_guard<std::mutex> hold(loadLock);
  std::string key = platform::AsciiStrToUpper(entry.dll);
  auto it = modules.find(key);
  if (it == modules.end()) {
    CHAR failed[CCHMAXPATH] = {};
    HMODULE hmod = 0;
    if (DosLoadModule(failed, sizeof failed, entry.dll.c_str(), &hmod) != NO_ERROR) return nullptr;
    it = modules.emplace(key, hmod).first;
  }
  PFN pfn = nullptr;
  if (DosQueryProcAddr(it->second, 0, entry.entry.c_str(), &pfn) != NO_ERROR) return nullptr;
  // Through void (*)(): the procedure's real type is the I/O procedure's.
  return reinterpret_cast<PMMIOPROC>(reinterpret_cast<void (*)()>(pfn));
}

extern "C" OS2_EXPORT ULONG APIENTRY mmioIniFileHandler(PMMINIFILEINFO pmminifileinfo, ULONG ulFlags) {
  OS2_ENTER();
  if (!pmminifileinfo) return MMIOERR_INVALID_PARAMETER;
  switch (ulFlags & (MMIO_INSTALLPROC | MMIO_REMOVEPROC | MMIO_FINDPROC)) {
    case MMIO_INSTALLPROC: return Install(*pmminifileinfo);
    case MMIO_REMOVEPROC: return Remove(*pmminifileinfo, ulFlags);
    case MMIO_FINDPROC: return Find(pmminifileinfo, ulFlags);
    default: return MMIOERR_INVALID_PARAMETER;
  }
}
