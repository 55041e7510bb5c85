// The machine: a host folder (OS2_ROOT) whose one-letter subfolders are the
// drives, drives mapped elsewhere by OS2_DRIVES, Z: for the host's root,
// removable media, volume labels, and the layout of a fresh machine.
#include "doscalls_internal.h"
#include "ascii.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace doscalls {
namespace {

struct Machine {
  bool ready = false;
  std::string root;  // OS2_ROOT
  char boot = 'C';
  char current = 'Z';
  Drive drives[26];
  bool mapped[26] = {};
  bool found[26] = {};  // drives of the machine folder seen to exist
};

Machine& M() {
  static Machine* m = new Machine;
  return *m;
}

bool IsFolder(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRemovable(char letter) { return letter == 'A' || letter == 'B'; }

std::string DefaultRoot() {
  if (const char* r = std::getenv("OS2_ROOT"); r && *r) return r;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/kelvanor/machine";
}

// Host folders are kept absolute and free of symbolic links, so that they
// stay right when the current directory moves and compare with the host's
// current directory and the program's path.
std::string Absolute(std::string folder) {
  if (folder.empty()) return folder;
  if (folder[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) folder = std::string(cwd) + "/" + folder;
  }
  char real[4096];
  if (::realpath(folder.c_str(), real)) folder = real;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && std::isspace((unsigned char)s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace((unsigned char)s[i])) ++i;
  return s.substr(i);
}

// OS2_DRIVES=D=/srv/cd;A=/x/disk1|/x/disk2
void ReadDriveMap(Machine& m) {
  const char* spec = std::getenv("OS2_DRIVES");
  if (!spec) return;
  std::string_view rest(spec);
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view item = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (item.size() < 2 || item[1] != '=' || !platform::AsciiIsAlpha(item[0])) continue;
    char letter = platform::AsciiToUpper(item[0]);
    Drive& d = m.drives[letter - 'A'];
    d.media.clear();
    std::string_view folders = item.substr(2);
    // Only a removable drive holds several media; an empty medium is an
    // empty drive (not ready).
    for (;;) {
      size_t bar = IsRemovable(letter) ? folders.find('|') : std::string_view::npos;
      d.media.push_back(Absolute(std::string(folders.substr(0, bar))));
      if (bar == std::string_view::npos) break;
      folders = folders.substr(bar + 1);
    }
    d.medium = 0;
    d.mapped = true;
    m.mapped[letter - 'A'] = true;
  }
}

// The program starts on the drive whose root holds the host's current
// directory most closely, in the directory below it; Z: when none does.
void PlaceCurrentDirectory(Machine& m) {
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) std::strcpy(cwd, "/");
  std::string here = cwd;
  // The drives of the machine folder are those of its entries named with
  // one letter: one listing, rather than two lookups for each letter that
  // names no drive. Where the folder cannot be listed, every letter is tried.
  bool listed[26] = {};
  bool listing = false;
  if (DIR* dir = ::opendir(m.root.c_str())) {
    listing = true;
    while (const dirent* e = ::readdir(dir))
      if (platform::AsciiIsAlpha(e->d_name[0]) && e->d_name[1] == '\0')
        listed[platform::AsciiToUpper(e->d_name[0]) - 'A'] = true;
    ::closedir(dir);
  }
  char best = 0;
  size_t bestLength = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (listing && !listed[letter - 'A'] && !m.mapped[letter - 'A'] && letter != 'Z') continue;
    Drive* d = FindDrive(letter);
    if (!d) continue;
    std::string root = DriveRoot(*d);
    if (root.empty() || root == "/") continue;
    if ((here == root || (here.size() > root.size() && here.compare(0, root.size(), root) == 0 &&
                          here[root.size()] == '/')) &&
        root.size() > bestLength) {
      best = letter;
      bestLength = root.size();
    }
  }
  std::string below;
  if (best) {
    below = here.substr(std::min(here.size(), bestLength + 1));
  } else {
    // Z: is the host's root, which holds every directory; a Z: mapped
    // elsewhere is entered at its root.
    best = 'Z';
    if (!m.mapped['Z' - 'A']) below = here.substr(1);
  }
  for (char& c : below)
    if (c == '/') c = '\\';
  m.current = best;
  m.drives[best - 'A'].currentDir = below;
}

// Programs started from this one run on the same machine wherever they
// start: the settings they inherit name absolute folders.
void ExportSettings(const Machine& m) {
  ::setenv("OS2_ROOT", m.root.c_str(), 1);
  if (!std::getenv("OS2_DRIVES")) return;
  std::string drives;
  for (const Drive& d : m.drives) {
    if (!m.mapped[d.letter - 'A']) continue;
    if (!drives.empty()) drives += ';';
    drives += std::string(1, d.letter) + "=";
    for (size_t i = 0; i < d.media.size(); ++i) drives += (i ? "|" : "") + d.media[i];
  }
  ::setenv("OS2_DRIVES", drives.c_str(), 1);
}

void Start(Machine& m) {
  m = Machine();
  m.root = Absolute(DefaultRoot());
  if (const char* b = std::getenv("OS2_BOOTDRIVE"); b && platform::AsciiIsAlpha(b[0]))
    m.boot = platform::AsciiToUpper(b[0]);
  for (int i = 0; i < 26; ++i) m.drives[i].letter = (char)('A' + i);
  ReadDriveMap(m);
  ExportSettings(m);
  if (!IsFolder(m.root)) {
    // A machine folder that does not exist is laid out on first use.
    std::string parent = m.root;
    for (size_t slash = parent.find('/', 1); slash != std::string::npos;
         slash = parent.find('/', slash + 1))
      ::mkdir(parent.substr(0, slash).c_str(), 0777);
    // A machine that cannot be laid out shows it at the first call that
    // needs a file of it: that call answers its own error.
    (void)Os2LayOutMachine(m.root.c_str(), m.boot);
    m.root = Absolute(m.root);
    ::setenv("OS2_ROOT", m.root.c_str(), 1);
  }
  m.ready = true;
  PlaceCurrentDirectory(m);
}

bool WriteFile(const std::string& path, std::string_view text, mode_t mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return true;  // never overwrite what is there
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool written = true;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += size_t(n);
  }
  if (::close(fd) != 0) written = false;
  return written && ::chmod(path.c_str(), mode) == 0;
}

// The CONFIG.SYS of a typical multimedia system; '@' stands for the boot drive.
std::string TypicalConfigSys(char x) {
  const char* lines[] = {
      "IFS=@:\\OS2\\HPFS.IFS /CACHE:2048 /CRECL:4 /AUTOCHECK:@",
      "REM Kelvanor machine: a typical system with multimedia support",
      "PROTSHELL=@:\\OS2\\PMSHELL.EXE",
      "SET USER_INI=@:\\OS2\\OS2.INI",
      "SET SYSTEM_INI=@:\\OS2\\OS2SYS.INI",
      "SET OS2_SHELL=@:\\OS2\\CMD.EXE",
      "SET RUNWORKPLACE=@:\\OS2\\PMSHELL.EXE",
      "SET COMSPEC=@:\\OS2\\CMD.EXE",
      "LIBPATH=.;@:\\OS2\\DLL;@:\\MMOS2\\DLL;@:\\OS2\\MDOS;@:\\;@:\\OS2\\APPS\\DLL;",
      "SET PATH=@:\\OS2;@:\\OS2\\SYSTEM;@:\\MMOS2;@:\\OS2\\INSTALL;@:\\;@:\\OS2\\MDOS;@:\\OS2\\APPS;",
      "SET DPATH=@:\\OS2;@:\\OS2\\SYSTEM;@:\\MMOS2;@:\\MMOS2\\INSTALL;@:\\OS2\\INSTALL;@:\\;@:\\OS2\\BITMAP;",
      "SET HELP=@:\\OS2\\HELP;@:\\MMOS2\\HELP;",
      "SET BOOKSHELF=@:\\OS2\\BOOK;@:\\MMOS2;",
      "SET MMBASE=@:\\MMOS2;",
      "SET DSPPATH=@:\\MMOS2\\DSP;",
      "SET NCDEBUG=4000",
      "BUFFERS=90",
      "DISKCACHE=D,LW",
      "MAXWAIT=3",
      "MEMMAN=SWAP,PROTECT",
      "SWAPPATH=@:\\OS2\\SYSTEM 2048 2048",
      "THREADS=256",
      "REM DEVICE=@:\\OS2\\BOOT\\COM.SYS",
      "DEVICE=@:\\OS2\\BOOT\\TESTCFG.SYS",
      "DEVICE=@:\\OS2\\BOOT\\DOS.SYS",
      "REM Multimedia device drivers",
      "DEVICE=@:\\MMOS2\\SSMDD.SYS",
      "DEVICE=@:\\MMOS2\\R0STUB.SYS",
      "DEVICE=@:\\MMOS2\\AUDIOVDD.SYS SBAUD1$",
      "DEVICE=@:\\MMOS2\\SB16D2.SYS /B:0 /C:1 /N:SBAUD1$",
      "RUN=@:\\MMOS2\\MMPMLOG.EXE",
  };
  std::string text;
  for (const char* line : lines) {
    for (const char* p = line; *p; ++p) text += *p == '@' ? x : *p;
    text += "\r\n";
  }
  return text;
}

// The stand-in for the multimedia installer: it records each start in
// MINSTALL.LOG beside itself.
constexpr std::string_view kMinstallScript =
    "#!/bin/sh\n"
    "# Stand-in for the multimedia installer: records that it was started.\n"
    "echo \"MINSTALL started $(date '+%Y-%m-%d %H:%M:%S')\" >> \"$(dirname \"$0\")/MINSTALL.LOG\"\n";

}  // namespace

std::mutex& MachineLock() {
  static std::mutex lock;
  return lock;
}

void EnsureMachine() {
  std::lock_guard lock(MachineLock());
  if (!M().ready) Start(M());
}

Drive* FindDrive(char letter, bool verify) {
  if (letter < 'A' || letter > 'Z') return nullptr;
  Machine& m = M();
  Drive& d = m.drives[letter - 'A'];
  if (m.mapped[letter - 'A']) return &d;
  if (letter == 'Z') {
    d.media = {"/"};
    return &d;
  }
  if (m.found[letter - 'A'] && !verify) return &d;
  m.found[letter - 'A'] = false;
  // A drive of the machine folder exists while its folder does.
  std::string folder = m.root + "/" + letter;
  if (!IsFolder(folder)) {
    folder = m.root + "/" + platform::AsciiToLower(letter);
    if (!IsFolder(folder)) return nullptr;
  }
  d.media = {folder};
  d.medium = 0;
  m.found[letter - 'A'] = true;
  return &d;
}

char CurrentDrive() { return M().current; }
void SetCurrentDrive(char letter) { M().current = letter; }
char BootDrive() {
  EnsureMachine();
  return M().boot;
}

std::string DriveRoot(const Drive& d) {
  if (d.media.empty() || d.medium >= d.media.size()) return {};
  const std::string& folder = d.media[d.medium];
  // A removable drive is empty while its medium's folder is missing.
  if (folder.empty() || (IsRemovable(d.letter) && !IsFolder(folder))) return {};
  return folder;
}

ULONG DriveMap() {
  EnsureMachine();
  std::lock_guard lock(MachineLock());
  ULONG map = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (FindDrive(letter, true)) map |= 1u << (letter - 'A');
  return map;
}

}  // namespace doscalls

using namespace doscalls;

extern "C" {

APIRET APIENTRY Os2LayOutMachine(PCSZ pszHostFolder, CHAR chBootDrive) {
  if (!pszHostFolder || !*pszHostFolder) return ERROR_INVALID_PARAMETER;
  char boot = chBootDrive ? platform::AsciiToUpper(chBootDrive) : 0;
  if (!boot) {
    const char* b = std::getenv("OS2_BOOTDRIVE");
    boot = b && platform::AsciiIsAlpha(b[0]) ? platform::AsciiToUpper(b[0]) : 'C';
  }
  if (boot < 'A' || boot > 'Y') return ERROR_INVALID_DRIVE;
  std::string top = pszHostFolder;
  std::string drive = top + "/" + boot;
  for (const std::string& folder :
       {top, drive, drive + "/OS2", drive + "/OS2/DLL", drive + "/MMOS2", drive + "/MMOS2/DLL",
        drive + "/MMOS2/INSTALL", drive + "/DESKTOP"}) {
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return ErrorFromErrno(errno);
  }
  // The registry starts empty: a file with no entries.
  bool ok = WriteFile(drive + "/CONFIG.SYS", TypicalConfigSys(boot), 0644) &&
            WriteFile(drive + "/MMOS2/MMPMMMIO.INI", "", 0644) &&
            WriteFile(drive + "/MMOS2/MINSTALL.EXE", kMinstallScript, 0755);
  return ok ? NO_ERROR : ERROR_ACCESS_DENIED;
}

APIRET APIENTRY Os2ResetMachine(void) {
  // Files copies left waiting are named in the machine they were made for;
  // a failure to name one is the old machine's.
  (void)TakeNamingFailure(nullptr);
  {
    std::lock_guard lock(MachineLock());
    Start(M());
  }
  LoadFaults();
  return NO_ERROR;
}

APIRET APIENTRY Os2InsertNextMedium(CHAR chDrive) {
  OS2_ENTER();
  EnsureMachine();
  std::lock_guard lock(MachineLock());
  char letter = platform::AsciiToUpper(chDrive);
  Drive* d = FindDrive(letter);
  if (!d || !IsRemovable(letter) || d->media.empty()) return ERROR_INVALID_DRIVE;
  d->medium = (d->medium + 1) % d->media.size();
  // A new medium starts at its root, as a changed diskette does.
  d->currentDir.clear();
  return NO_ERROR;
}

ULONG APIENTRY Os2QueryMedium(CHAR chDrive) {
  Os2SafePoint();
  EnsureMachine();
  std::lock_guard lock(MachineLock());
  Drive* d = FindDrive(platform::AsciiToUpper(chDrive));
  return d ? (ULONG)d->medium : 0;
}

APIRET APIENTRY DosQueryFSInfo(ULONG disknum, ULONG infolevel, PVOID pBuf, ULONG cbBuf) {
  OS2_ENTER();
  EnsureMachine();
  if (!pBuf) return ERROR_INVALID_PARAMETER;
  std::string root;
  {
    std::lock_guard lock(MachineLock());
    char letter = disknum == 0 ? M().current : (char)('A' + disknum - 1);
    if (disknum > 26) return ERROR_INVALID_DRIVE;
    Drive* d = FindDrive(letter);
    if (!d) return ERROR_INVALID_DRIVE;
    root = DriveRoot(*d);
    if (root.empty()) return ERROR_NOT_READY;
  }
  if (infolevel == FSIL_ALLOC) {
    if (cbBuf < sizeof(FSALLOCATE)) return ERROR_BUFFER_OVERFLOW;
    struct statvfs vfs;
    if (::statvfs(root.c_str(), &vfs) != 0) return ErrorFromErrno(errno, ERROR_NOT_READY);
    // Sectors of 512 bytes; units grow until the counts fit 32 bits, so
    // that the product of the three stays the true free space.
    unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : 512;
    unsigned long long units = vfs.f_blocks, avail = vfs.f_bavail;
    while (units > 0xFFFFFFFFull) {
      unit *= 2;
      units /= 2;
      avail /= 2;
    }
    FSALLOCATE* fa = (FSALLOCATE*)pBuf;
    fa->idFileSystem = 0;
    fa->cbSector = 512;
    fa->cSectorUnit = (ULONG)(unit >= 512 ? unit / 512 : 1);
    fa->cUnit = (ULONG)units;
    fa->cUnitAvail = (ULONG)avail;
    return NO_ERROR;
  }
  if (infolevel == FSIL_VOLSER) {
    if (cbBuf < sizeof(FSINFO)) return ERROR_BUFFER_OVERFLOW;
    std::string label;
    if (ReadHostFile(root + "/.label", &label) && !label.empty()) {
      label = Trimmed(label.substr(0, label.find('\n')));
    } else {
      size_t slash = root.find_last_of('/');
      label = platform::AsciiStrToUpper(root.substr(slash == std::string::npos ? 0 : slash + 1));
    }
    // The platform's label holds at most 11 characters.
    if (label.size() > 11) label.resize(11);
    FSINFO* fi = (FSINFO*)pBuf;
    std::memset(fi, 0, sizeof *fi);
    // A serial number that stays the same for the same medium.
    ULONG serial = 2166136261u;
    for (char c : root) serial = (serial ^ (unsigned char)c) * 16777619u;
    std::memcpy(&fi->fdateCreation, &serial, 4);
    fi->vol.cch = (BYTE)label.size();
    std::memcpy(fi->vol.szVolLabel, label.data(), label.size());
    return NO_ERROR;
  }
  return ERROR_INVALID_LEVEL;
}

}  // extern "C"
