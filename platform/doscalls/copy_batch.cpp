// Copies in batches (Os2BeginCopyBatch): a new file that a copy has written
// whole waits, without a name, for the rest of its batch; a thread of the
// layer's own flushes the batch's file systems once and then names every
// file of it. So each file's bytes are on disk before its name is, at the
// cost of one flush for many files, and the flush runs while the copying
// goes on. A second thread of the layer hands each file to the disk as it
// comes, also while a batch is flushed and named, so that the disk writes
// steadily beside the copy rather than in a burst at each flush, which held
// up the copy (its folders' blocks locked for writing, the file system's
// write-back work on its processor) and left the disk idle while the names
// were given.
//
// Why the layer does this behind an extension rather than in every DosCopy:
// a file without a name is seen by no one outside the layer. Within the
// process every path the layer is given passes ParsePath, which names the
// waiting files before the call looks at one of them (NameWaitingFilesAt);
// but a program that copies a file and then reads it with host calls, or
// starts another program on it, would not find it. A program that asks for
// batches promises to look only through the layer; the layer names the
// batch whenever it cannot be sure of that (a host path handed out, the
// thread held, waiting or ended, the process ending).
#include "doscalls_internal.h"
#include "ascii.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace doscalls {
namespace {

using Clock = std::chrono::steady_clock;

// A batch is named when it holds this many files or bytes, or when its first
// file has waited this long: a slow copy still names its files soon, and a
// fast one pays one flush for many files.
constexpr size_t kBatchFiles = 512;
constexpr long long kBatchBytes = 32ll << 20;
constexpr auto kBatchAge = std::chrono::milliseconds(500);

// The files that came since the disk was last handed some are handed on
// once they hold this much: the disk gets steady pieces, and the copying
// thread wakes the naming thread a few times a batch, not at every file.
constexpr long long kWriteBackPiece = 4ll << 20;

// Waiting files hold a descriptor each; a copy waits for a batch to be
// named rather than take more than this many (and never more than a
// quarter of what the process may open).
size_t MostWaiting() {
  static const size_t most = [] {
    struct rlimit limit;
    const size_t quarter =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur / 4 : 1024;
    return std::clamp<size_t>(quarter, 16, 1024);
  }();
  return most;
}

struct Waiting {
  NamelessCopy copy;
  std::string key;     // the target's host path in lower case, as names are matched
  std::string folder;  // the key of its folder
};

// How many keys of waiting files and of their folders fall on each slot of
// a hash, changed under the batches' lock and read without it: a path call
// whose key falls on an empty slot looks at no waiting file, and the calls
// of the other copying threads do not queue on the lock for every path.
// A key on a slot in use is looked up under the lock.
class KeySlots {
 public:
  void Add(std::string_view key) { slots_[Slot(key)].fetch_add(1, std::memory_order_relaxed); }
  void Remove(std::string_view key) { slots_[Slot(key)].fetch_sub(1, std::memory_order_relaxed); }
  bool MayHold(std::string_view key) const { return slots_[Slot(key)].load(std::memory_order_relaxed) != 0; }
  void Clear() {
    for (auto& slot : slots_) slot.store(0, std::memory_order_relaxed);
  }

 private:
  static constexpr size_t kSlots = 4096;
  static size_t Slot(std::string_view key) { return std::hash<std::string_view>{}(key) % kSlots; }
  std::atomic<uint32_t> slots_[kSlots] = {};
};

struct Batches {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Waiting> waiting;                    // not yet taken by a naming
  size_t naming = 0;                               // files being named now (their keys still listed)
  std::unordered_multiset<std::string> names;      // keys of the waiting files and those being named
  std::unordered_map<std::string, size_t> folders;  // their folders' keys, with how many each holds
  KeySlots slots;                                  // of the keys of names and folders, each file's twice
  long long bytes = 0;                             // of the waiting files
  size_t handedOn = 0;                             // of those, how many the disk was given
  long long notHandedOn = 0;                       // the bytes of the others
  Clock::time_point firstWaiting;                  // when the first waiting file came
  bool busy = false;                               // a naming is under way
  bool handingOn = false;                          // waiting files are being handed to the disk
  bool soon = false;                               // the next batch is due now
  pid_t namer = 0;                                 // the process whose thread names batches
  APIRET failure = NO_ERROR;                       // the first naming that failed, until answered
  std::string failed;                              // the host path of its file
};

Batches& g_batches = *new Batches;
std::atomic<size_t> g_waitingFiles{0};  // waiting or being named, read without the lock
thread_local bool t_batches = false;

bool Due(const Batches& b) {
  return !b.waiting.empty() && !b.busy &&
         (b.soon || b.waiting.size() >= std::min(kBatchFiles, MostWaiting() / 2) || b.bytes >= kBatchBytes ||
          Clock::now() - b.firstWaiting >= kBatchAge);
}

// Flushes the file systems of the batch, once each, then names its files.
// Answers the first failure, its file's path in *failed.
APIRET Name(std::vector<Waiting>& batch, std::string* failed) {
  APIRET result = NO_ERROR;
  // A point where a test may make a naming fail, or end the process with a
  // batch written and nothing named.
  APIRET rc = FaultFor("DosCopy.name");
  // Files of one folder lie on one file system: one look at a file of each.
  std::unordered_set<std::string_view> folders;
  std::vector<dev_t> flushed;
  for (const Waiting& w : batch) {
    if (rc) break;
    if (!folders.insert(w.folder).second) continue;
    struct stat st;
    if (::fstat(w.copy.fd, &st) != 0 || std::find(flushed.begin(), flushed.end(), st.st_dev) != flushed.end())
      continue;
    if (::syncfs(w.copy.fd) != 0) rc = ErrorFromErrno(errno, ERROR_WRITE_FAULT);
    flushed.push_back(st.st_dev);
  }
  if (rc) {
    // Bytes that may not be on disk get no name: the files go with their
    // descriptors, and the failure is answered for the first of them.
    result = rc;
    *failed = batch.front().copy.target;
  }
  for (Waiting& w : batch) {
    // A file that cannot be named costs the others nothing: their bytes
    // are on disk all the same.
    if (!rc) {
      if (APIRET named = NameDurableCopy(w.copy); named && !result) {
        result = named;
        *failed = w.copy.target;
      }
    }
    ::close(w.copy.fd);
  }
  return result;
}

// Takes the waiting files and names them; with the lock held, none being
// named. The lock is let go meanwhile.
void NameBatch(std::unique_lock<std::mutex>& hold) {
  Batches& b = g_batches;
  b.busy = true;
  // The files being handed to the disk stay open until that is done.
  b.changed.wait(hold, [&] { return !b.handingOn; });
  // The waiting files go on in room of the size the last batch took, so
  // that the copying thread does not grow it again file by file.
  std::vector<Waiting> batch;
  batch.reserve(b.waiting.capacity());
  batch.swap(b.waiting);
  b.bytes = 0;
  b.handedOn = 0;
  b.notHandedOn = 0;
  b.soon = false;
  b.naming = batch.size();
  hold.unlock();
  std::string failed;
  const APIRET rc = Name(batch, &failed);
  hold.lock();
  for (const Waiting& w : batch) {
    b.names.erase(b.names.find(w.key));
    b.slots.Remove(w.key);
    b.slots.Remove(w.folder);
    auto folder = b.folders.find(w.folder);
    if (--folder->second == 0) b.folders.erase(folder);
  }
  g_waitingFiles -= batch.size();
  b.naming = 0;
  b.busy = false;
  if (rc && !b.failure) {
    b.failure = rc;
    b.failed = failed;
  }
  b.changed.notify_all();
}

// Names every file that waits now; with the lock held.
void NameAll(std::unique_lock<std::mutex>& hold) {
  Batches& b = g_batches;
  for (;;) {
    b.changed.wait(hold, [&] { return !b.busy; });
    if (b.waiting.empty()) return;
    NameBatch(hold);
  }
}

// Starts the disk writing the waiting files it was not given yet, without
// waiting for it; with the lock held. The lock is let go meanwhile; no
// batch is taken (and its files closed) until this is done.
void HandOnToDisk(std::unique_lock<std::mutex>& hold) {
  Batches& b = g_batches;
  std::vector<int> files;
  for (size_t i = b.handedOn; i < b.waiting.size(); ++i) files.push_back(b.waiting[i].copy.fd);
  b.handedOn = b.waiting.size();
  b.notHandedOn = 0;
  b.handingOn = true;
  hold.unlock();
  // Only a start: where the call is not to be had, the flush writes them.
  for (int fd : files) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  hold.lock();
  b.handingOn = false;
  b.changed.notify_all();
}

void HandOnWaitingFiles() {
  Batches& b = g_batches;
  std::unique_lock hold(b.lock);
  for (;;) {
    b.changed.wait(hold, [&] { return b.handedOn < b.waiting.size(); });
    HandOnToDisk(hold);
  }
}

// A process's table of descriptors grows by doubling, and each time it does
// while the process has other threads, the thread that needs the larger
// table waits for the kernel's readers of the old one: tens of milliseconds
// each, for a copy that comes to hold a thousand waiting files. The naming
// thread grows it to its full size once, at its start, so the copying
// thread never waits for that.
void GrowDescriptorTable() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = MostWaiting() + 256;  // the process's other files beside the waiting ones
  const int any = ::open(".", O_PATH | O_CLOEXEC);
  if (any < 0) return;
  const int high = ::fcntl(any, F_DUPFD_CLOEXEC, (int)std::min<rlim_t>(wanted, limit.rlim_cur - 1));
  if (high >= 0) ::close(high);
  ::close(any);
}

void NameDueBatches() {
  GrowDescriptorTable();
  Batches& b = g_batches;
  std::unique_lock hold(b.lock);
  for (;;) {
    if (Due(b)) {
      NameBatch(hold);
      continue;
    }
    if (b.waiting.empty() || b.busy) b.changed.wait(hold);
    else b.changed.wait_until(hold, b.firstWaiting + kBatchAge);
  }
}

void NameAllAtExit() { NameAllWaitingFiles(); }

// The layer's thread that names batches, started once in each process that
// asks for batches; false when no thread is to be had.
bool StartNamer() {
  Batches& b = g_batches;
  std::lock_guard hold(b.lock);
  if (b.namer == ::getpid()) return true;
  static std::once_flag once;
  std::call_once(once, [] {
    // A fork while a thread holds the lock would leave it held in the
    // child; the child has its own files to name, none of its parent's.
    ::pthread_atfork([] { g_batches.lock.lock(); }, [] { g_batches.lock.unlock(); },
                     [] {
                       Batches& c = g_batches;
                       for (Waiting& w : c.waiting) ::close(w.copy.fd);
                       c.waiting.clear();
                       c.names.clear();
                       c.folders.clear();
                       c.slots.Clear();
                       c.bytes = 0;
                       c.handedOn = 0;
                       c.notHandedOn = 0;
                       c.naming = 0;
                       c.busy = false;
                       c.handingOn = false;
                       c.soon = false;
                       g_waitingFiles = 0;
                       t_batches = false;  // no thread names batches here until one is asked for
                       c.lock.unlock();
                     });
    std::atexit(NameAllAtExit);
  });
  try {
    std::thread(NameDueBatches).detach();
  } catch (const std::system_error&) {
    return false;
  }
  // Without it, the flushes write the files.
  try {
    std::thread(HandOnWaitingFiles).detach();
  } catch (const std::system_error&) {
  }
  b.namer = ::getpid();
  return true;
}

// Whether a waiting file lies below a folder (keys both).
bool Below(const std::string& file, const std::string& folder) {
  return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
         (folder.back() == '/' || file[folder.size()] == '/');
}

// The key of a host path, as waiting files are matched, made in a buffer of
// the thread's own: every path a call of the layer is given is looked up.
const std::string& KeyOf(std::string_view host) {
  thread_local std::string key;
  key.assign(host);
  for (char& c : key) c = platform::AsciiToLower(c);
  return key;
}

}  // namespace

bool CopiesNamedInBatches() { return t_batches; }

void NameInBatch(NamelessCopy copy) {
  Batches& b = g_batches;
  Waiting w;
  w.key = KeyOf(copy.target);
  w.folder = ParentOf(w.key);  // the key's folder is the folder's key
  const long long bytes = copy.from.st_size;
  w.copy = std::move(copy);
  std::unique_lock hold(b.lock);
  b.changed.wait(hold, [&] { return b.waiting.size() + b.naming < MostWaiting(); });
  const bool first = b.waiting.empty();
  if (first) b.firstWaiting = Clock::now();
  b.names.insert(w.key);
  ++b.folders[w.folder];
  b.slots.Add(w.key);
  b.slots.Add(w.folder);
  b.bytes += bytes;
  b.notHandedOn += bytes;
  b.waiting.push_back(std::move(w));
  ++g_waitingFiles;
  // The naming thread sleeps without a deadline while nothing waits: the
  // first file gives it the batch's age to wait for.
  if (first || Due(b) || b.notHandedOn >= kWriteBackPiece) b.changed.notify_all();
}

void NameWaitingFilesAt(const std::string& host) {
  if (g_waitingFiles.load(std::memory_order_relaxed) == 0) return;
  const std::string& key = KeyOf(host);
  if (!g_batches.slots.MayHold(key)) return;
  std::unique_lock hold(g_batches.lock);
  if (g_batches.names.count(key) || g_batches.folders.count(key)) NameAll(hold);
}

void NameWaitingFilesBelow(const std::string& host) {
  if (g_waitingFiles.load(std::memory_order_relaxed) == 0) return;
  const std::string& key = KeyOf(host);
  std::unique_lock hold(g_batches.lock);
  bool below = g_batches.names.count(key) > 0;
  for (auto it = g_batches.folders.begin(); !below && it != g_batches.folders.end(); ++it)
    below = it->first == key || Below(it->first, key);
  if (below) NameAll(hold);
}

void NameAllWaitingFiles() {
  if (g_waitingFiles.load(std::memory_order_relaxed) == 0) return;
  std::unique_lock hold(g_batches.lock);
  NameAll(hold);
}

void NameWaitingFilesSoon() {
  if (!t_batches || g_waitingFiles.load(std::memory_order_relaxed) == 0) return;
  std::lock_guard hold(g_batches.lock);
  g_batches.soon = true;
  g_batches.changed.notify_all();
}

void EndCopyBatchesOfThisThread() {
  if (!t_batches) return;
  t_batches = false;
  NameAllWaitingFiles();
}

APIRET TakeNamingFailure(std::string* failed) {
  std::unique_lock hold(g_batches.lock);
  NameAll(hold);
  if (failed) *failed = g_batches.failed;
  g_batches.failed.clear();
  return std::exchange(g_batches.failure, (APIRET)NO_ERROR);
}

}  // namespace doscalls

using namespace doscalls;

// Without a thread to name them, a thread's copies name their files each at
// once, as without batches.
extern "C" APIRET APIENTRY Os2BeginCopyBatch(void) {
  OS2_ENTER();
  if (!t_batches) t_batches = StartNamer();
  return NO_ERROR;
}

extern "C" APIRET APIENTRY Os2EndCopyBatch(PCHAR pszFailedFile, ULONG cbFailedFile) {
  OS2_ENTER();
  if (pszFailedFile && cbFailedFile) pszFailedFile[0] = '\0';
  t_batches = false;
  std::string failed;
  const APIRET rc = TakeNamingFailure(&failed);
  if (rc && pszFailedFile && cbFailedFile) {
    std::string platform = PlatformPathOf(failed);
    if (platform.empty()) platform = failed;
    const size_t n = std::min<size_t>(platform.size(), cbFailedFile - 1);
    std::memcpy(pszFailedFile, platform.data(), n);
    pszFailedFile[n] = '\0';
  }
  return rc;
}
