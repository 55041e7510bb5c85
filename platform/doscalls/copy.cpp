// DosCopy: a file or a whole tree, with the kernel's copy calls. A new file
// is written without a name (O_TMPFILE) and linked under its own when it is
// whole; a file written over is written the same way, flushed, linked under
// a temporary name beside its target and renamed over it. So a copy that
// fails half-way (a full disk, an unreadable file), a thread held or ended
// between chunks and a process killed at any moment leave no truncated file
// under the final name, and a file written over is the old one or the new
// one even after a power cut. New files reach the disk with the next
// DosResetBuffer of all files, or sooner: the layer starts flushing them a
// batch at a time while the copying goes on (WriteBackSoon). A thread that
// asked for batches (copy_batch.cpp) leaves its new files nameless until
// their batch is on disk.
#include "doscalls_internal.h"
#include "ascii.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace doscalls {
namespace {

// Between chunks a long copy passes a safe point, so that a held or killed
// thread stops within a chunk's time.
constexpr size_t kChunk = 4u << 20;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// A file of the copy's own that is removed unless it was put in place.
struct TemporaryName {
  std::string path;
  bool kept = false;
  ~TemporaryName() {
    if (!path.empty() && !kept) ::unlink(path.c_str());
  }
};

// A replacement's temporary name, .~copy-PID-N beside its target. Its file
// is held under an exclusive lock by the process that made it for as long
// as it has that name, so that a leftover (the process was killed between
// the temporary's link and its rename) tells itself from a replacement
// under way in another process, even one whose process id is not ours to see.
constexpr std::string_view kTemporaryPrefix = ".~copy-";

std::string TemporaryFor(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  std::string parent = ParentOf(target);
  return parent + "/" + std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
         std::to_string(counter++);
}

// The process id in a temporary's name, or 0 for any other name.
pid_t MakerOfTemporary(std::string_view name) {
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return 0;
  name.remove_prefix(kTemporaryPrefix.size());
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return 0;
  long long pid = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == dash) continue;
    if (name[i] < '0' || name[i] > '9') return 0;
    if (i < dash && (pid = pid * 10 + (name[i] - '0')) > 0x7FFFFFFF) return 0;
  }
  return (pid_t)pid;
}

// Removes the temporaries in a folder that processes now gone left behind:
// the first copy into each folder does it, once in a process. A temporary
// stays when its maker may still live (its id names a process) or its lock
// is held (its maker lives where our ids do not reach).
void RemoveLeftoversIn(const std::string& folder) {
  // A walk copies folder by folder: the thread's last one needs no lock.
  thread_local std::string last;
  if (folder == last) return;
  last = folder;
  static std::mutex lock;
  static std::unordered_set<std::string> swept;
  {
    std::lock_guard hold(lock);
    if (swept.size() >= 4096) swept.clear();
    if (!swept.insert(folder).second) return;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (struct dirent* e = ::readdir(dir)) {
    const pid_t maker = MakerOfTemporary(e->d_name);
    if (maker == 0 || maker == ::getpid() || ::kill(maker, 0) == 0 || errno != ESRCH) continue;
    Fd leftover(::openat(dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened, named;
    if (leftover.get() >= 0 && ::flock(leftover.get(), LOCK_EX | LOCK_NB) == 0 &&
        ::fstat(leftover.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::fstatat(dirfd(dir), e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev)
      ::unlinkat(dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

// Copies len bytes (fewer when the source ends first) from in to out at
// their current offsets: copy_file_range, else sendfile, else read and
// write, passing a safe point before each chunk.
[[nodiscard]] APIRET CopyBytes(int in, int out, long long len) {
  bool rangeWorks = true, sendfileWorks = true;
  std::vector<char> buffer;
  long long left = len;
  while (left > 0) {
    Os2SafePoint();
    // A point before each chunk, the target open, where a test may end the
    // process: before a file's first byte, or in its middle. The point is
    // all it is: a chunk answers no code of its own.
    (void)FaultFor("DosCopy.chunk");
    size_t want = (size_t)std::min<long long>(left, kChunk);
    ssize_t n = -1;
    if (rangeWorks) {
      n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF)) {
        rangeWorks = false;
        continue;
      }
    } else if (sendfileWorks) {
      n = ::sendfile(out, in, nullptr, want);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        sendfileWorks = false;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(1u << 20);
      n = ::read(in, buffer.data(), std::min(want, buffer.size()));
      if (n > 0) {
        for (ssize_t done = 0; done < n;) {
          ssize_t w = ::write(out, buffer.data() + done, (size_t)(n - done));
          if (w < 0) {
            if (errno == EINTR) continue;
            return ErrorFromErrno(errno, ERROR_WRITE_FAULT);
          }
          done += w;
        }
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno, ERROR_WRITE_FAULT);
    }
    if (n == 0) break;
    left -= n;
  }
  return NO_ERROR;
}

// Whether a file may be written under no name at all (O_TMPFILE) and named
// when it is whole: the kernel names such a file by its descriptor, or,
// for a process without the right to do so, through /proc.
bool NamelessFilesWork() {
  static const bool works = ::access("/proc/self/fd", X_OK) == 0;
  return works;
}

// Gives a nameless file a name; false with errno set.
bool LinkNameless(int fd, const std::string& name) {
  static std::atomic<bool> byDescriptor{true};
  if (byDescriptor) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    // ENOENT here is the kernel refusing AT_EMPTY_PATH, unless the folder
    // itself went: /proc tells which.
    byDescriptor = false;
  }
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A rename is on disk once the folder that holds it is flushed.
void FlushFolderOf(const std::string& path) {
  Fd folder(::open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
}

// A whole file, already on disk, takes the old one's place; the rename is
// on disk once its folder is.
[[nodiscard]] APIRET RenameInPlace(const std::string& from, const std::string& to) {
  // A point where a test may end the process with the new file whole under
  // its temporary name; the point is all it is.
  (void)FaultFor("DosCopy.rename");
  if (::rename(from.c_str(), to.c_str()) != 0) return ErrorFromErrno(errno);
  FlushFolderOf(to);
  return NO_ERROR;
}

// Why an existing target may not be written over, or 0.
[[nodiscard]] APIRET RefusedTarget(const struct stat& from, const struct stat& to, ULONG option) {
  if (S_ISDIR(to.st_mode)) return ERROR_ACCESS_DENIED;
  if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) return ERROR_SHARING_VIOLATION;
  if (OpenDeniesWrite(to.st_dev, to.st_ino)) return ERROR_SHARING_VIOLATION;
  if (!(option & (DCPY_EXISTING | DCPY_APPEND))) return ERROR_ACCESS_DENIED;
  if (!(to.st_mode & S_IWUSR)) return ERROR_ACCESS_DENIED;
  return NO_ERROR;
}

// Why a target that appeared while the copy was under way (someone made it
// meanwhile: it is an existing one after all) may not be written over, or 0.
[[nodiscard]] APIRET RefusedLateTarget(const struct stat& from, const std::string& target, ULONG option) {
  struct stat to;
  if (::stat(target.c_str(), &to) != 0) return ErrorFromErrno(errno);
  return RefusedTarget(from, to, option);
}

// The copy keeps the source's permissions (its read-only attribute) and its
// time of last write.
[[nodiscard]] APIRET FillCopy(int in, int out, const struct stat& from) {
  if (APIRET rc = CopyBytes(in, out, from.st_size)) return rc;
  struct timespec times[2] = {from.st_atim, from.st_mtim};
  ::futimens(out, times);
  return NO_ERROR;
}

// Writes the copy under a temporary name beside the target and renames it
// over the target when it is whole and on disk: whatever happens, the
// target is the old file or the new one.
[[nodiscard]] APIRET CopyReplacing(int in, const struct stat& from, const std::string& target) {
  TemporaryName temporary;
  temporary.path = TemporaryFor(target);
  Fd out(::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, from.st_mode & 0777));
  if (out.get() < 0) return ErrorFromErrno(errno);
  // Just made, so no one else holds it; where locks are not to be had, the
  // process id in its name still keeps it from being taken for a leftover.
  (void)::flock(out.get(), LOCK_EX);
  if (APIRET rc = FillCopy(in, out.get(), from)) return rc;
  if (::fdatasync(out.get()) != 0) return ErrorFromErrno(errno, ERROR_WRITE_FAULT);
  if (APIRET rc = RenameInPlace(temporary.path, target)) return rc;
  temporary.kept = true;
  return NO_ERROR;
}

// A nameless file, whole and on disk, takes the target's place through a
// temporary name beside it.
[[nodiscard]] APIRET ReplaceWithNameless(int fd, const std::string& target) {
  TemporaryName temporary;
  temporary.path = TemporaryFor(target);
  (void)::flock(fd, LOCK_EX);  // nameless until now: as in CopyReplacing
  if (!LinkNameless(fd, temporary.path)) return ErrorFromErrno(errno);
  if (APIRET rc = RenameInPlace(temporary.path, target)) return rc;
  temporary.kept = true;
  return NO_ERROR;
}

// One file from an open source (from: its status) to a host path whose
// folder exists; existing is the target's status when it exists, else null.
[[nodiscard]] APIRET CopyFile(int in, const struct stat& from, const std::string& target, const struct stat* existing,
                ULONG option) {
  PaceMediaRead(in, from.st_size);  // before the target exists: a hold there leaves nothing
  const std::string folder = ParentOf(target);
  RemoveLeftoversIn(folder);
  if (existing) {
    if (APIRET rc = RefusedTarget(from, *existing, option)) return rc;
    if (option & DCPY_APPEND) {
      // Appending: a failure cuts the target back to what it was.
      Fd out(::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
      if (out.get() < 0) return ErrorFromErrno(errno);
      APIRET rc = CopyBytes(in, out.get(), from.st_size);
      if (rc != NO_ERROR) (void)!::ftruncate(out.get(), existing->st_size);
      return rc;
    }
  }
  // The copy is written without a name and named when it is whole: a new
  // file under its own name, nothing to remove after a failure or a kill; a
  // file written over is flushed first and put in its place by a rename.
  Fd out(NamelessFilesWork() ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, from.st_mode & 0777)
                             : -1);
  if (out.get() < 0) return CopyReplacing(in, from, target);  // a file system without nameless files
  if (APIRET rc = FillCopy(in, out.get(), from)) return rc;
  if (!existing) {
    if (CopiesNamedInBatches()) {
      NameInBatch({out.release(), target, from, option});
      return NO_ERROR;
    }
    if (LinkNameless(out.get(), target)) {
      WriteBackSoon(out.get(), target, from.st_size);
      return NO_ERROR;
    }
    if (errno != EEXIST) return ErrorFromErrno(errno);
    if (APIRET rc = RefusedLateTarget(from, target, option)) return rc;
  }
  // On disk before it has any name, so that a kill leaves no temporary.
  if (::fdatasync(out.get()) != 0) return ErrorFromErrno(errno, ERROR_WRITE_FAULT);
  return ReplaceWithNameless(out.get(), target);
}

HostPath OnMedium(const std::string& host, size_t rootLength) {
  HostPath hp;
  hp.host = host;
  hp.rootLength = rootLength;
  hp.leaf = host.size() > rootLength ? host.substr(host.find_last_of('/') + 1) : std::string();
  return hp;
}

// Whether the folder of a copy's source lies on its medium, links followed.
// The last folder found so is remembered, as a tree's files come folder by
// folder.
[[nodiscard]] APIRET SourceFolderRefused(const std::string& host, size_t rootLength) {
  static std::mutex lock;
  static std::string lastOnMedium;
  std::string folder = ParentOf(host);
  if (folder.size() < rootLength) return NO_ERROR;
  {
    std::lock_guard hold(lock);
    if (folder == lastOnMedium) return NO_ERROR;
  }
  if (APIRET rc = CheckLinks(OnMedium(folder, rootLength), /*withinMedium=*/true)) return rc;
  std::lock_guard hold(lock);
  lastOnMedium = folder;
  return NO_ERROR;
}

// Opens a copy's source. A link, in its name or in its folder's, is
// followed only to what lies on its own medium; *refused then says why not.
int OpenSource(const std::string& host, size_t rootLength, APIRET* refused) {
  if ((*refused = SourceFolderRefused(host, rootLength)) != NO_ERROR) return -1;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0 || errno != ELOOP) return fd;
  if ((*refused = CheckLinks(OnMedium(host, rootLength), /*withinMedium=*/true)) != NO_ERROR) return -1;
  return ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
}

// One file by host paths, as a tree copy meets it; the target may exist
// only when mayExist (the tree copy has just listed the target folder).
[[nodiscard]] APIRET CopyFile(const std::string& source, size_t rootLength, const std::string& target, ULONG option,
                bool mayExist) {
  APIRET refused;
  Fd in(OpenSource(source, rootLength, &refused));
  if (refused) return refused;
  if (in.get() < 0) return ErrorFromErrno(errno, ERROR_FILE_NOT_FOUND);
  struct stat from, to;
  if (::fstat(in.get(), &from) != 0) return ErrorFromErrno(errno);
  bool exists = mayExist && ::stat(target.c_str(), &to) == 0;
  return CopyFile(in.get(), from, target, exists ? &to : nullptr, option);
}

// A tree, host paths: the target folder is made when missing and the
// source's entries are merged into it, depth first. rootLength is that of
// the source's medium, within which its links must stay.
[[nodiscard]] APIRET CopyTree(const std::string& source, size_t rootLength, const std::string& target, ULONG option) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) {
    if (::mkdir(target.c_str(), 0777) != 0) return ErrorFromErrno(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    return ERROR_ACCESS_DENIED;
  }
  // The target's names as they are before the copy, so that an existing
  // entry in another case is the one written.
  std::unordered_map<std::string, std::string> existing;
  if (DIR* there = ::opendir(target.c_str())) {
    while (struct dirent* e = ::readdir(there))
      existing.emplace(platform::AsciiStrToLower(e->d_name), e->d_name);
    ::closedir(there);
  }
  DIR* dir = ::opendir(source.c_str());
  if (!dir) return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
  std::vector<std::pair<std::string, bool>> entries;
  APIRET listing = NO_ERROR;
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) {
      if (errno) listing = ErrorFromErrno(errno, ERROR_READ_FAULT);
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat es;
    if (::fstatat(dirfd(dir), name.c_str(), &es, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (S_ISLNK(es.st_mode)) {
      if (APIRET rc = CheckLinks(OnMedium(source + "/" + name, rootLength), /*withinMedium=*/true)) {
        listing = rc;
        break;
      }
      if (::fstatat(dirfd(dir), name.c_str(), &es, 0) != 0) continue;  // a link to nothing
    }
    entries.emplace_back(name, S_ISDIR(es.st_mode));
  }
  ::closedir(dir);
  if (listing != NO_ERROR) return listing;
  for (const auto& [name, isDir] : entries) {
    auto same = existing.find(platform::AsciiStrToLower(name));
    std::string from = source + "/" + name, to = target + "/" + (same == existing.end() ? name : same->second);
    APIRET rc = isDir ? CopyTree(from, rootLength, to, option)
                      : CopyFile(from, rootLength, to, option, same != existing.end());
    if (rc != NO_ERROR) return rc;
  }
  return NO_ERROR;
}

}  // namespace

APIRET NameDurableCopy(const NamelessCopy& copy) {
  if (LinkNameless(copy.fd, copy.target)) return NO_ERROR;
  if (errno != EEXIST) return ErrorFromErrno(errno);
  if (APIRET rc = RefusedLateTarget(copy.from, copy.target, copy.option)) return rc;
  return ReplaceWithNameless(copy.fd, copy.target);
}

}  // namespace doscalls

using namespace doscalls;

extern "C" APIRET APIENTRY DosCopy(PCSZ pszSource, PCSZ pszTarget, ULONG option) {
  OS2_ENTER();
  if (!pszSource || !pszTarget) return ERROR_INVALID_PARAMETER;
  if (option & ~(ULONG)(DCPY_EXISTING | DCPY_APPEND | DCPY_FAILEAS)) return ERROR_INVALID_PARAMETER;
  // A source named as it is on disk opens at once; only a miss pays for the
  // lookup without regard to case.
  HostPath from, to;
  if (APIRET rc = ParsePath(pszSource, &from)) return rc;
  APIRET refused;
  Fd in(OpenSource(from.host, from.rootLength, &refused));
  if (in.get() < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    if (APIRET rc = ResolvePath(pszSource, &from)) return rc;
    if (!from.exists) return ERROR_FILE_NOT_FOUND;
    in.reset(OpenSource(from.host, from.rootLength, &refused));
  }
  if (refused) return refused;
  bool opened = in.get() >= 0;
  int openError = errno;
  if (opened ? ::fstat(in.get(), &from.st) != 0 : ::stat(from.host.c_str(), &from.st) != 0)
    return ErrorFromErrno(errno, ERROR_FILE_NOT_FOUND);
  if (APIRET rc = ResolvePath(pszTarget, &to, true)) return rc;
  if (S_ISDIR(from.st.st_mode)) {
    if (option & DCPY_APPEND) return ERROR_INVALID_PARAMETER;
    // A tree is never copied into itself.
    if (to.host.size() > from.host.size() && to.host.compare(0, from.host.size(), from.host) == 0 &&
        to.host[from.host.size()] == '/')
      return ERROR_ACCESS_DENIED;
    if (APIRET rc = CheckLinks(from, /*withinMedium=*/true)) return rc;
    // A tree copy reads the folders on either side with host calls.
    NameWaitingFilesBelow(from.host);
    NameWaitingFilesBelow(to.host);
    return CopyTree(from.host, from.rootLength, to.host, option);
  }
  if (to.leaf.empty()) return ERROR_ACCESS_DENIED;
  if (!opened) return ErrorFromErrno(openError, ERROR_FILE_NOT_FOUND);
  return CopyFile(in.get(), from.st, to.host, to.exists ? &to.st : nullptr, option);
}
