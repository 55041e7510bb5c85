// Files and folders: DosOpen with the platform's actions, access and share
// modes, reads and writes, file pointer and size, information, deletion,
// moves and folders.
#include "doscalls_internal.h"
#include "ascii.h"

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace doscalls {
namespace {

struct OpenFile {
  bool inUse = false;
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  ULONG access = 0;
  ULONG share = 0;
  bool standard = false;  // one of the three standard handles
};

std::mutex g_filesLock;

std::vector<OpenFile>& Files() {
  // Handles 0, 1 and 2 are standard input, output and error.
  static std::vector<OpenFile>& files = *[] {
    auto* f = new std::vector<OpenFile>(3);
    for (int i = 0; i < 3; ++i) {
      (*f)[i].inUse = true;
      (*f)[i].fd = i;
      (*f)[i].access = i == 0 ? OPEN_ACCESS_READONLY : OPEN_ACCESS_WRITEONLY;
      (*f)[i].share = OPEN_SHARE_DENYNONE;
      (*f)[i].standard = true;
    }
    return f;
  }();
  return files;
}

bool Reads(ULONG access) { return access == OPEN_ACCESS_READONLY || access == OPEN_ACCESS_READWRITE; }
bool Writes(ULONG access) { return access == OPEN_ACCESS_WRITEONLY || access == OPEN_ACCESS_READWRITE; }

// Whether a new open (access, share) may stand beside an existing one.
bool Compatible(ULONG access, ULONG share, const OpenFile& other) {
  auto deniesRead = [](ULONG s) { return s == OPEN_SHARE_DENYREAD || s == OPEN_SHARE_DENYREADWRITE; };
  auto deniesWrite = [](ULONG s) { return s == OPEN_SHARE_DENYWRITE || s == OPEN_SHARE_DENYREADWRITE; };
  if (Reads(access) && deniesRead(other.share)) return false;
  if (Writes(access) && deniesWrite(other.share)) return false;
  if (deniesRead(share) && Reads(other.access)) return false;
  if (deniesWrite(share) && Writes(other.access)) return false;
  return true;
}

// The host descriptor behind a handle, or -1.
int FdOf(HFILE h, ULONG* access = nullptr) {
  std::lock_guard lock(g_filesLock);
  auto& files = Files();
  if (h >= files.size() || !files[h].inUse) return -1;
  if (access) *access = files[h].access;
  return files[h].fd;
}

void PackDate(time_t t, FDATE* d, FTIME* tm) {
  struct tm parts;
  localtime_r(&t, &parts);
  if (parts.tm_year < 80) {  // the platform's dates begin in 1980
    parts = {};
    parts.tm_year = 80;
    parts.tm_mday = 1;
  }
  if (d) d->packed = (USHORT)(parts.tm_mday | ((parts.tm_mon + 1) << 5) | ((parts.tm_year - 80) << 9));
  if (tm) tm->packed = (USHORT)((parts.tm_sec / 2) | (parts.tm_min << 5) | (parts.tm_hour << 11));
}

ULONG Clamp32(long long v) { return v < 0 ? 0 : v > 0xFFFFFFFFll ? 0xFFFFFFFFu : (ULONG)v; }

void FillStatus(const struct stat& st, std::string_view name, FILESTATUS3* fs) {
  FillTimes(st, &fs->fdateCreation, &fs->ftimeCreation, &fs->fdateLastAccess, &fs->ftimeLastAccess,
            &fs->fdateLastWrite, &fs->ftimeLastWrite);
  bool dir = S_ISDIR(st.st_mode);
  fs->cbFile = dir ? 0 : Clamp32(st.st_size);
  fs->cbFileAlloc = dir ? 0 : Clamp32((long long)st.st_blocks * 512);
  fs->attrFile = AttributesOf(st, name);
}

// FIL_STANDARD, FIL_QUERYEASIZE (with an EA list of 4 bytes: none).
[[nodiscard]] APIRET FillInfo(const struct stat& st, std::string_view name, ULONG level, PVOID pInfo, ULONG cb) {
  if (!pInfo) return ERROR_INVALID_PARAMETER;
  if (level == FIL_STANDARD) {
    if (cb < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
    FillStatus(st, name, (FILESTATUS3*)pInfo);
    return NO_ERROR;
  }
  if (level == FIL_QUERYEASIZE) {
    if (cb < sizeof(FILESTATUS3) + 4) return ERROR_BUFFER_OVERFLOW;
    FillStatus(st, name, (FILESTATUS3*)pInfo);
    ULONG cbList = 4;
    std::memcpy((BYTE*)pInfo + sizeof(FILESTATUS3), &cbList, 4);
    return NO_ERROR;
  }
  return ERROR_INVALID_LEVEL;
}

bool OpenAnywhere(dev_t dev, ino_t ino) {
  std::lock_guard lock(g_filesLock);
  for (const OpenFile& f : Files())
    if (f.inUse && !f.standard && f.dev == dev && f.ino == ino) return true;
  return false;
}

}  // namespace

ULONG AttributesOf(const struct stat& st, std::string_view name) {
  ULONG attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= FILE_DIRECTORY;
  else attr |= FILE_ARCHIVED;
  if (!(st.st_mode & S_IWUSR)) attr |= FILE_READONLY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= FILE_HIDDEN;
  return attr;
}

void FillTimes(const struct stat& st, FDATE* cdate, FTIME* ctime, FDATE* adate, FTIME* atime,
               FDATE* wdate, FTIME* wtime) {
  // The host keeps no creation time everywhere; the last write stands in.
  FDATE date;
  FTIME time;
  PackDate(st.st_mtime, &date, &time);
  if (cdate) *cdate = date;
  if (ctime) *ctime = time;
  if (wdate) *wdate = date;
  if (wtime) *wtime = time;
  if (st.st_atime != st.st_mtime) {
    PackDate(st.st_atime, adate, atime);
  } else {
    if (adate) *adate = date;
    if (atime) *atime = time;
  }
}

bool OpenDeniesWrite(dev_t dev, ino_t ino) {
  std::lock_guard lock(g_filesLock);
  for (const OpenFile& f : Files())
    if (f.inUse && !f.standard && f.dev == dev && f.ino == ino &&
        (f.share == OPEN_SHARE_DENYWRITE || f.share == OPEN_SHARE_DENYREADWRITE))
      return true;
  return false;
}

namespace {

// What copies write is handed to the disk a batch at a time by a thread of
// the layer's own while the copies go on, so that the disk works while they
// do and the flush of all files that ends a long copy finds little left to
// write. A batch is large enough that its flush costs little beside it.
constexpr long long kWriteBackBatch = 32ll << 20;

struct WriteBack {
  std::mutex lock;
  std::condition_variable wake;
  pid_t flusher = 0;                  // the process whose thread flushes (a forked child has none)
  long long pending = 0;              // bytes written since the last batch was handed on
  std::vector<std::pair<dev_t, int>> folders;  // a folder of each file system written, held open
  std::vector<int> due;               // of those, the ones to flush
  bool flushing = false;
  APIRET error = NO_ERROR;            // of a flush that failed, until DosResetBuffer answers it
};

WriteBack& g_writeBack = *new WriteBack;

void FlushWhatIsDue() {
  std::unique_lock hold(g_writeBack.lock);
  for (;;) {
    g_writeBack.wake.wait(hold, [] { return !g_writeBack.due.empty(); });
    std::vector<int> due;
    due.swap(g_writeBack.due);
    g_writeBack.flushing = true;
    hold.unlock();
    APIRET error = NO_ERROR;
    for (int fd : due) {
      // A point where a test may make the flush fail.
      APIRET rc = FaultFor("DosCopy.writeBack");
      if (!rc && ::syncfs(fd) != 0) rc = ErrorFromErrno(errno, ERROR_WRITE_FAULT);
      if (!error) error = rc;
    }
    hold.lock();
    g_writeBack.flushing = false;
    if (error && !g_writeBack.error) g_writeBack.error = error;
    g_writeBack.wake.notify_all();
  }
}

// The error of the batches flushed meanwhile, once those handed on are
// done; it is answered once.
APIRET TakeWriteBackError() {
  std::unique_lock hold(g_writeBack.lock);
  g_writeBack.wake.wait(hold, [] { return !g_writeBack.flushing && g_writeBack.due.empty(); });
  return std::exchange(g_writeBack.error, (APIRET)NO_ERROR);
}

}  // namespace

void WriteBackSoon(int written, const std::string& name, long long bytes) {
  std::lock_guard hold(g_writeBack.lock);
  g_writeBack.pending += bytes;
  if (g_writeBack.pending < kWriteBackBatch) return;
  g_writeBack.pending = 0;
  struct stat st;
  if (::fstat(written, &st) != 0) return;
  auto known = std::find_if(g_writeBack.folders.begin(), g_writeBack.folders.end(),
                            [&](const auto& f) { return f.first == st.st_dev; });
  if (known == g_writeBack.folders.end()) {
    // Held open from here on: a flush through it answers every write-back
    // error met on its file system since.
    const int fd = ::open(ParentOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    known = g_writeBack.folders.insert(known, {st.st_dev, fd});
  }
  if (std::find(g_writeBack.due.begin(), g_writeBack.due.end(), known->second) == g_writeBack.due.end())
    g_writeBack.due.push_back(known->second);
  if (g_writeBack.flusher != ::getpid()) {
    static std::once_flag forks;
    // A fork while the flusher holds the lock would leave it held in the child.
    std::call_once(forks, [] {
      ::pthread_atfork([] { g_writeBack.lock.lock(); }, [] { g_writeBack.lock.unlock(); },
                       [] {
                         g_writeBack.flushing = false;
                         g_writeBack.due.clear();
                         g_writeBack.lock.unlock();
                       });
    });
    try {
      std::thread(FlushWhatIsDue).detach();
      g_writeBack.flusher = ::getpid();
    } catch (const std::system_error&) {
      g_writeBack.due.clear();  // no thread to be had: the last flush does it all
      return;
    }
  }
  g_writeBack.wake.notify_all();
}

}  // namespace doscalls

using namespace doscalls;

extern "C" {

APIRET APIENTRY DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
                        ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2) {
  OS2_ENTER();
  if (!pszFileName || !phf || !pulAction) return ERROR_INVALID_PARAMETER;
  ULONG access = fsOpenMode & 0x7;
  ULONG share = fsOpenMode & 0x70;
  ULONG ifExists = fsOpenFlags & 0x0F;
  ULONG ifNew = fsOpenFlags & 0xF0;
  if (access > OPEN_ACCESS_READWRITE) return ERROR_INVALID_ACCESS;
  if (share > OPEN_SHARE_DENYNONE) return ERROR_INVALID_PARAMETER;
  // A mode without share bits (the old compatibility mode) shares freely.
  if (share == 0) share = OPEN_SHARE_DENYNONE;
  if (ifExists > OPEN_ACTION_REPLACE_IF_EXISTS || (ifNew != 0 && ifNew != OPEN_ACTION_CREATE_IF_NEW) ||
      fsOpenFlags == 0)
    return ERROR_INVALID_PARAMETER;
  if (fsOpenMode & OPEN_FLAGS_DASD) return ERROR_NOT_SUPPORTED;

  HostPath hp;
  if (APIRET rc = ParsePath(pszFileName, &hp)) return rc;
  if (hp.leaf.empty()) return ERROR_ACCESS_DENIED;  // a drive's root is no file
  bool replace = ifExists == OPEN_ACTION_REPLACE_IF_EXISTS;
  int hostAccess = access == OPEN_ACCESS_READONLY ? (replace ? O_RDWR : O_RDONLY)
                   : access == OPEN_ACCESS_WRITEONLY ? O_WRONLY : O_RDWR;
  // Descriptors never pass to started programs: their sessions are
  // independent. A file named as it is on disk opens at once; only a miss
  // pays for the lookup without regard to case.
  int fd = ::open(hp.host.c_str(), hostAccess | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    if (APIRET rc = ResolvePath(pszFileName, &hp)) return rc;
    if (hp.exists) fd = ::open(hp.host.c_str(), hostAccess | O_CLOEXEC | O_NOCTTY);
    else errno = ENOENT;
  }
  ULONG action = 0;
  bool sizeIt = false;
  struct stat st;
  if (fd >= 0) {
    APIRET refused = NO_ERROR;
    if (::fstat(fd, &st) != 0) refused = ERROR_OPEN_FAILED;
    else if (S_ISDIR(st.st_mode)) refused = ERROR_ACCESS_DENIED;
    else if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS) refused = ERROR_OPEN_FAILED;
    else if ((Writes(access) || replace) && !(st.st_mode & S_IWUSR)) refused = ERROR_ACCESS_DENIED;
    if (refused) {
      ::close(fd);
      return refused;
    }
    action = replace ? FILE_TRUNCATED : FILE_EXISTED;
    sizeIt = replace;
  } else if (errno != ENOENT) {
    return errno == EISDIR ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno, ERROR_OPEN_FAILED);
  } else {
    if (ifNew != OPEN_ACTION_CREATE_IF_NEW) return ERROR_OPEN_FAILED;
    mode_t mode = (ulAttribute & FILE_READONLY) ? 0444 : 0666;
    fd = ::open(hp.host.c_str(), hostAccess | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) return errno == EEXIST ? ERROR_OPEN_FAILED : ErrorFromErrno(errno, ERROR_OPEN_FAILED);
    action = FILE_CREATED;
    sizeIt = true;
  }
  if (action == FILE_CREATED && ::fstat(fd, &st) != 0) {
    ::close(fd);
    return ERROR_OPEN_FAILED;
  }
  HFILE handle = 0;
  {
    std::lock_guard lock(g_filesLock);
    auto& files = Files();
    for (const OpenFile& f : files)
      if (f.inUse && !f.standard && f.dev == st.st_dev && f.ino == st.st_ino && !Compatible(access, share, f)) {
        ::close(fd);
        return ERROR_SHARING_VIOLATION;
      }
    handle = 3;
    while (handle < files.size() && files[handle].inUse) ++handle;
    if (handle == files.size()) files.emplace_back();
    OpenFile& f = files[handle];
    f.inUse = true;
    f.fd = fd;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.access = access;
    f.share = share;
    f.standard = false;
  }
  // Truncation waits for the share check, so a refused open changes nothing.
  if (sizeIt && ::ftruncate(fd, (off_t)cbFile) != 0) {
    APIRET rc = ErrorFromErrno(errno, ERROR_DISK_FULL);
    (void)DosClose(handle);  // the failed truncation is the answer
    if (action == FILE_CREATED) ::unlink(hp.host.c_str());
    return rc;
  }
  *phf = handle;
  *pulAction = action;
  return NO_ERROR;
}

APIRET APIENTRY DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
  if (pcbActual) *pcbActual = 0;
  OS2_ENTER();
  if (!pcbActual || (!pBuffer && cbRead)) return ERROR_INVALID_PARAMETER;
  ULONG access;
  int fd = FdOf(hFile, &access);
  if (fd < 0) return ERROR_INVALID_HANDLE;
  if (!Reads(access)) return ERROR_ACCESS_DENIED;
  size_t done = 0;
  while (done < cbRead) {
    ssize_t n = ::read(fd, (char*)pBuffer + done, cbRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *pcbActual = (ULONG)done;
      return ErrorFromErrno(errno, ERROR_READ_FAULT);
    }
    if (n == 0) break;
    done += (size_t)n;
    if (hFile < 3) break;  // a terminal or pipe answers what it has
  }
  PaceMediaRead(fd, (long long)done);
  *pcbActual = (ULONG)done;
  return NO_ERROR;
}

APIRET APIENTRY DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, PULONG pcbActual) {
  if (pcbActual) *pcbActual = 0;
  OS2_ENTER();
  if (!pcbActual || (!pBuffer && cbWrite)) return ERROR_INVALID_PARAMETER;
  ULONG access;
  int fd = FdOf(hFile, &access);
  if (fd < 0) return ERROR_INVALID_HANDLE;
  if (!Writes(access)) return ERROR_ACCESS_DENIED;
  size_t done = 0;
  while (done < cbWrite) {
    ssize_t n = ::write(fd, (const char*)pBuffer + done, cbWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *pcbActual = (ULONG)done;
      return ErrorFromErrno(errno, ERROR_WRITE_FAULT);
    }
    done += (size_t)n;
  }
  *pcbActual = (ULONG)done;
  return NO_ERROR;
}

APIRET APIENTRY DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual) {
  OS2_ENTER();
  int fd = FdOf(hFile);
  if (fd < 0) return ERROR_INVALID_HANDLE;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return ERROR_INVALID_FUNCTION;
  off_t base = 0;
  if (whence != SEEK_SET) {
    base = ::lseek(fd, 0, whence);
    if (base < 0) return ErrorFromErrno(errno, ERROR_INVALID_FUNCTION);
  }
  long long target = (long long)base + ib;
  if (target < 0) return ERROR_NEGATIVE_SEEK;
  if (target > 0xFFFFFFFFll) return ERROR_INVALID_PARAMETER;
  if (::lseek(fd, (off_t)target, SEEK_SET) < 0) return ErrorFromErrno(errno, ERROR_INVALID_FUNCTION);
  if (ibActual) *ibActual = (ULONG)target;
  return NO_ERROR;
}

APIRET APIENTRY DosSetFileSize(HFILE hFile, ULONG cbSize) {
  OS2_ENTER();
  ULONG access;
  int fd = FdOf(hFile, &access);
  if (fd < 0) return ERROR_INVALID_HANDLE;
  if (!Writes(access)) return ERROR_ACCESS_DENIED;
  if (::ftruncate(fd, (off_t)cbSize) != 0) return ErrorFromErrno(errno, ERROR_DISK_FULL);
  return NO_ERROR;
}

APIRET APIENTRY DosClose(HFILE hFile) {
  OS2_ENTER();
  int fd;
  bool standard;
  {
    std::lock_guard lock(g_filesLock);
    auto& files = Files();
    if (hFile >= files.size() || !files[hFile].inUse) return ERROR_INVALID_HANDLE;
    fd = files[hFile].fd;
    standard = files[hFile].standard;
    files[hFile] = OpenFile();
  }
  // The host's own standard streams stay open for the host's sake.
  if (!standard && ::close(fd) != 0 && errno != EINTR) return ErrorFromErrno(errno, ERROR_WRITE_FAULT);
  return NO_ERROR;
}

APIRET APIENTRY DosResetBuffer(HFILE hFile) {
  OS2_ENTER();
  if (hFile != DRB_ALL_FILES) {
    int fd = FdOf(hFile);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    // Standard streams that are terminals or pipes have nothing to flush.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return ErrorFromErrno(errno, ERROR_WRITE_FAULT);
    return NO_ERROR;
  }
  // All files: every file system that holds a drive, each once. What the
  // process wrote, copied or renamed there is then on disk, and a write the
  // kernel could not complete (a full disk found late) is answered here.
  std::vector<std::string> roots;
  {
    std::lock_guard lock(MachineLock());
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      if (Drive* d = FindDrive(letter))
        if (std::string root = DriveRoot(*d); !root.empty()) roots.push_back(root);
  }
  // Files that wait for their names get them first (a name that could not
  // be given is this flush's failure), and a batch flushed early met an
  // error: it is this flush's too.
  const APIRET naming = TakeNamingFailure(nullptr);
  const APIRET early = TakeWriteBackError();
  std::vector<dev_t> done;
  for (const std::string& root : roots) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    bool seen = ::fstat(fd, &st) != 0 || std::find(done.begin(), done.end(), st.st_dev) != done.end();
    int rc = seen ? 0 : ::syncfs(fd);
    int err = errno;
    ::close(fd);
    if (rc != 0) return ErrorFromErrno(err, ERROR_WRITE_FAULT);
    if (!seen) done.push_back(st.st_dev);
  }
  return naming ? naming : early;
}

APIRET APIENTRY DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf) {
  OS2_ENTER();
  int fd = FdOf(hf);
  if (fd < 0) return ERROR_INVALID_HANDLE;
  struct stat st;
  if (::fstat(fd, &st) != 0) return ErrorFromErrno(errno);
  return FillInfo(st, "", ulInfoLevel, pInfo, cbInfoBuf);
}

APIRET APIENTRY DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf) {
  OS2_ENTER();
  if (!pszPathName || !pInfo) return ERROR_INVALID_PARAMETER;
  HostPath hp;
  if (APIRET rc = ResolvePath(pszPathName, &hp)) return rc;
  if (ulInfoLevel == FIL_QUERYFULLNAME) {
    if (hp.platform.size() + 1 > cbInfoBuf) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(pInfo, hp.platform.c_str(), hp.platform.size() + 1);
    return NO_ERROR;
  }
  struct stat st;
  if (!hp.exists || ::stat(hp.host.c_str(), &st) != 0) return ERROR_FILE_NOT_FOUND;
  return FillInfo(st, hp.leaf, ulInfoLevel, pInfo, cbInfoBuf);
}

APIRET APIENTRY DosDelete(PCSZ pszFile) {
  OS2_ENTER();
  if (!pszFile) return ERROR_INVALID_PARAMETER;
  HostPath hp;
  if (APIRET rc = ResolvePath(pszFile, &hp)) return rc;
  struct stat st;
  if (!hp.exists || ::lstat(hp.host.c_str(), &st) != 0) return ERROR_FILE_NOT_FOUND;
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return ERROR_ACCESS_DENIED;
  if (OpenAnywhere(st.st_dev, st.st_ino)) return ERROR_SHARING_VIOLATION;
  if (::unlink(hp.host.c_str()) != 0) return ErrorFromErrno(errno);
  return NO_ERROR;
}

APIRET APIENTRY DosMove(PCSZ pszOld, PCSZ pszNew) {
  OS2_ENTER();
  if (!pszOld || !pszNew) return ERROR_INVALID_PARAMETER;
  HostPath from, to;
  if (APIRET rc = ResolvePath(pszOld, &from)) return rc;
  if (!from.exists) return ERROR_FILE_NOT_FOUND;
  if (APIRET rc = ResolvePath(pszNew, &to)) return rc;
  if (from.drive != to.drive) return ERROR_NOT_SAME_DEVICE;
  if (from.leaf.empty() || to.leaf.empty()) return ERROR_ACCESS_DENIED;
  // A folder moved takes the files waiting below it along only once named.
  NameWaitingFilesBelow(from.host);
  // The new name may be the old one in another case; anything else that
  // exists is not replaced.
  if (to.exists) {
    if (to.st.st_ino != from.st.st_ino || to.st.st_dev != from.st.st_dev) return ERROR_ACCESS_DENIED;
    std::string_view written = pszNew;
    size_t cut = written.find_last_of("\\/:");
    to.host = ParentOf(to.host) + "/" + std::string(cut == std::string_view::npos ? written : written.substr(cut + 1));
  }
  struct stat st;
  if (::stat(from.host.c_str(), &st) == 0 && OpenAnywhere(st.st_dev, st.st_ino)) return ERROR_SHARING_VIOLATION;
  if (::rename(from.host.c_str(), to.host.c_str()) != 0)
    return errno == EXDEV ? ERROR_NOT_SAME_DEVICE : ErrorFromErrno(errno);
  return NO_ERROR;
}

// The new file's data reach the disk before its name replaces the target's,
// and the folder's entry after, so that a power cut leaves the old file or
// the whole new one under the target's name.
APIRET APIENTRY Os2ReplaceFile(PCSZ pszNewFile, PCSZ pszTarget) {
  OS2_ENTER();
  if (!pszNewFile || !pszTarget) return ERROR_INVALID_PARAMETER;
  HostPath from, to;
  if (APIRET rc = ResolvePath(pszNewFile, &from)) return rc;
  if (!from.exists) return ERROR_FILE_NOT_FOUND;
  if (APIRET rc = ResolvePath(pszTarget, &to)) return rc;
  if (from.drive != to.drive) return ERROR_NOT_SAME_DEVICE;
  if (from.leaf.empty() || to.leaf.empty() || !S_ISREG(from.st.st_mode)) return ERROR_ACCESS_DENIED;
  if (OpenAnywhere(from.st.st_dev, from.st.st_ino)) return ERROR_SHARING_VIOLATION;
  if (to.exists) {
    // What DosDelete would refuse to remove is not replaced either.
    if (!S_ISREG(to.st.st_mode) || !(to.st.st_mode & S_IWUSR)) return ERROR_ACCESS_DENIED;
    if (OpenAnywhere(to.st.st_dev, to.st.st_ino)) return ERROR_SHARING_VIOLATION;
  }
  int fd = ::open(from.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno);
  if (to.exists) {
    // The file written over keeps who may read and write it: a replacement
    // changes the bytes, not the access. A new owner that the host refuses
    // to give (not privileged) stays the writer's, as any file it makes.
    if (::fchmod(fd, to.st.st_mode & 07777) != 0) {
      const int modeError = errno;
      ::close(fd);
      return ErrorFromErrno(modeError);
    }
    if (::fchown(fd, to.st.st_uid, to.st.st_gid) != 0 && errno != EPERM) {
      const int ownerError = errno;
      ::close(fd);
      return ErrorFromErrno(ownerError);
    }
  }
  const int synced = ::fsync(fd);
  const int syncError = errno;
  ::close(fd);
  if (synced != 0) return ErrorFromErrno(syncError, ERROR_WRITE_FAULT);
  if (::rename(from.host.c_str(), to.host.c_str()) != 0)
    return errno == EXDEV ? ERROR_NOT_SAME_DEVICE : ErrorFromErrno(errno);
  // A file system that cannot flush a folder (EINVAL) keeps its entries by
  // other means; any other failure is one.
  int folder = ::open(ParentOf(to.host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return ErrorFromErrno(errno);
  const int folderSynced = ::fsync(folder);
  const int folderError = errno;
  ::close(folder);
  if (folderSynced != 0 && folderError != EINVAL) return ErrorFromErrno(folderError, ERROR_WRITE_FAULT);
  return NO_ERROR;
}

APIRET APIENTRY DosCreateDir(PCSZ pszDirName, PVOID peaop2) {
  OS2_ENTER();
  if (!pszDirName) return ERROR_INVALID_PARAMETER;
  HostPath hp;
  if (APIRET rc = ResolvePath(pszDirName, &hp)) return rc;
  if (hp.exists || hp.leaf.empty()) return ERROR_ACCESS_DENIED;
  if (::mkdir(hp.host.c_str(), 0777) != 0) return ErrorFromErrno(errno);
  return NO_ERROR;
}

APIRET APIENTRY DosDeleteDir(PCSZ pszDir) {
  OS2_ENTER();
  if (!pszDir) return ERROR_INVALID_PARAMETER;
  HostPath hp;
  if (APIRET rc = ResolvePath(pszDir, &hp)) return rc;
  struct stat st;
  if (!hp.exists || ::lstat(hp.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  if (hp.leaf.empty()) return ERROR_ACCESS_DENIED;
  {
    // No drive's current directory may go.
    std::lock_guard lock(MachineLock());
    Drive* d = FindDrive(hp.drive);
    std::string_view below = std::string_view(hp.platform).substr(3);
    if (d && platform::StartsWithIgnoreCase(d->currentDir, below) &&
        (d->currentDir.size() == below.size() || d->currentDir[below.size()] == '\\'))
      return ERROR_CURRENT_DIRECTORY;
  }
  if (::rmdir(hp.host.c_str()) != 0) return errno == ENOTEMPTY || errno == EEXIST ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno);
  return NO_ERROR;
}

}  // extern "C"
