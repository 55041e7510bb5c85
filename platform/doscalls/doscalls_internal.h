// What the areas of DOSCALLS share among themselves: the machine and its
// drives, path resolution, the thread records behind every layer wait, the
// fault hook and the errno mapping. Nothing here is part of the platform's
// interface; that is common/os2/doscalls.h.
//
// The areas' tables (open files, searches, modules, memory blocks, threads,
// semaphores) are allocated once and never destroyed, so that calls made
// while the process ends, from other libraries' destructors, still find them.
#ifndef DOSCALLS_INTERNAL_H
#define DOSCALLS_INTERNAL_H

#include <os2/doscalls.h>

#include "call_entry.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace doscalls {

// ---- Errors (errors.cpp) -------------------------------------------------
// The platform's code for a host errno; fallback is what an unknown errno
// answers in the calling context.
[[nodiscard]] APIRET ErrorFromErrno(int err, APIRET fallback = ERROR_ACCESS_DENIED);

// ---- Fault hook (faults.cpp) ---------------------------------------------
// The code OS2_FAULT makes this use of the call answer, or 0.
[[nodiscard]] APIRET FaultFor(const char* call);
void LoadFaults();

// ---- The machine (machine.cpp) -------------------------------------------
struct Drive {
  char letter = 0;
  std::vector<std::string> media;  // host folders; one unless removable
  size_t medium = 0;               // which of media is inserted
  bool mapped = false;             // named by OS2_DRIVES rather than found
  std::string currentDir;          // below the root, '\' between names, no leading '\'
};

// The lock over the drive table and the current directories.
std::mutex& MachineLock();
// Makes sure the machine is set up (lazily, on first use of any call).
void EnsureMachine();
// The drive for a letter (upper case), or null when it does not exist.
// A drive once found is remembered; verify looks at its folder again.
// Call with MachineLock held.
Drive* FindDrive(char letter, bool verify = false);
char CurrentDrive();  // with MachineLock held
// The host folder of the drive's inserted medium; empty when the drive has
// no medium in it.
std::string DriveRoot(const Drive& d);
char BootDrive();
ULONG DriveMap();
// The platform's current drive and directories are the layer's own; the
// host process's current directory stays where the program started, so
// that host paths given to the program keep their meaning.
void SetCurrentDrive(char letter);  // with MachineLock held

// ---- Paths (paths.cpp) ---------------------------------------------------
struct HostPath {
  char drive = 0;            // the platform drive letter
  std::string host;          // the host path
  size_t rootLength = 0;     // host[0, rootLength) is the drive's root folder
  std::string platform;      // fully qualified platform path "C:\A\B"
  bool exists = false;       // the leaf exists (after case lookup)
  struct stat st = {};       // the leaf's status, when it exists
  std::string leaf;          // the last name as resolved (empty at the root)
};

// Lexical resolution: drive, current directory, '.', '..', limits. No file
// system access beyond the drive table. Answers 0, 3 (an empty path), 15,
// 21 (a removable drive without its medium) or 206.
[[nodiscard]] APIRET ParsePath(std::string_view path, HostPath* out);
// Full resolution: ParsePath, then the names of existing files and folders
// matched without regard to case. Answers 3 when a folder on the way does
// not exist; a missing leaf is not an error (out->exists tells). A caller
// that expects a new name (a copy's target) says likelyNew: the folder's
// listing is asked first, which spares a look at the name itself.
[[nodiscard]] APIRET ResolvePath(std::string_view path, HostPath* out, bool likelyNew = false);
// Looks a name up in a host folder without regard to case: the name as it
// is on disk (its status in *st), or empty. folderStat is the folder's own
// status, taken by the caller.
std::string LookupName(const std::string& folder, const struct stat& folderStat, std::string_view name,
                       struct stat* st);
std::string LookupName(const std::string& folder, std::string_view name);
std::string ParentOf(const std::string& hostPath);
// The first limit bytes of a host file (all of it by default), read with
// plain calls; false when it cannot be opened or read. The library keeps
// clear of C++ streams: they bring the runtime's locale with them, whose
// code, relocations and set-up every program of the platform paid at start.
bool ReadHostFile(const std::string& path, std::string* text, size_t limit = SIZE_MAX);
// Symbolic links on a medium: a folder named through links is not one of
// its own ancestors, and, when withinMedium, what a path names lies on the
// same medium (below the drive's root). Answers 0, 17 (the link leaves the
// medium) or 161 (the links loop). A path that names nothing answers 0: the
// caller finds that out itself.
[[nodiscard]] APIRET CheckLinks(const HostPath& hp, bool withinMedium);
// The platform path that names a host path (the drive whose root holds it
// most closely, Z: otherwise), or empty when no drive holds it.
std::string PlatformPathOf(const std::string& hostPath);

// ---- Files (files.cpp) ---------------------------------------------------
// The attribute bits of a host file, as searches and queries report them.
ULONG AttributesOf(const struct stat& st, std::string_view name);
void FillTimes(const struct stat& st, FDATE* cdate, FTIME* ctime, FDATE* adate, FTIME* atime,
               FDATE* wdate, FTIME* wtime);
// Whether some open handle of this process holds the file with a share
// mode that forbids writing or deleting it.
bool OpenDeniesWrite(dev_t dev, ino_t ino);
// Called by a copy for the bytes it has just written to the open file
// written, whose name is name: once a batch of them is written, a thread of the
// layer's own starts flushing their file system while the copying goes on.
// An error of that flush is answered by the next DosResetBuffer of all files.
void WriteBackSoon(int written, const std::string& name, long long bytes);

// ---- Copies named in batches (copy_batch.cpp) -----------------------------
// A whole new file a copy wrote without a name, waiting for one.
struct NamelessCopy {
  int fd = -1;          // the file, owned by the batch from here on
  std::string target;   // the host path it is to be named by
  struct stat from;     // its source's status
  ULONG option = 0;     // the copy's DCPY_ options
};
// Whether this thread's copies name their new files in batches.
bool CopiesNamedInBatches();
// Hands a whole file on to be named with its batch.
void NameInBatch(NamelessCopy copy);
// The copy's own naming of a file whose bytes are on disk (copy.cpp): its
// name, or, should a file have taken that name meanwhile, that file
// replaced where the copy's options allow it.
[[nodiscard]] APIRET NameDurableCopy(const NamelessCopy& copy);
// Before a call looks at a host path: the waiting files are named when the
// path is one of their names or the folder that holds one of them ...
void NameWaitingFilesAt(const std::string& host);
// ... or any folder above one of them (a folder moved or copied whole) ...
void NameWaitingFilesBelow(const std::string& host);
// ... or all of them, wherever they are (the caller leaves the layer).
void NameAllWaitingFiles();
// The thread goes to sleep (held, or waiting): when it copies in batches,
// the waiting files are named soon, by the layer's own thread.
void NameWaitingFilesSoon();
// The thread ends: what its copies left waiting is named now.
void EndCopyBatchesOfThisThread();
// The first failure to name a file since the last answer, and that file's
// host path; the waiting files are named first.
[[nodiscard]] APIRET TakeNamingFailure(std::string* failed);

// ---- Media rate (media_rate.cpp) ------------------------------------------
// Called where bytes are read from an open file: when they came from a
// medium of a removable drive and OS2_MEDIA_RATE is set, waits (a safe
// point) until the drive would have delivered them.
void PaceMediaRead(int fd, long long bytes);

// ---- Environment (environment.cpp) ---------------------------------------
// The value of a SET line of the boot drive's CONFIG.SYS, or false.
[[nodiscard]] bool ConfigSysSet(std::string_view name, std::string* value);
// The boot drive's LIBPATH entries.
std::vector<std::string> ConfigSysLibpath();

// ---- Threads (threads.cpp) -----------------------------------------------
struct ThreadRecord {
  TID tid = 0;
  bool created = false;              // by DosCreateThread, so it can be waited for
  std::atomic<bool> attention{false};  // held or killed: the safe point must look
  std::condition_variable cv;  // every layer wait of this thread sleeps here
  int suspendCount = 0;        // under WaitLock
  bool killRequested = false;  // under WaitLock
  bool ended = false;          // under WaitLock
};

// The one lock under which every semaphore, the critical section and the
// thread states change.
std::mutex& WaitLock();
ThreadRecord* CurrentThread();
ThreadRecord* CurrentThreadLocked();  // with WaitLock held
// A layer wait: sleeps until ready() holds (true) or the deadline passes
// (false); meanwhile a suspension holds the thread and a kill ends it.
// timeoutMs is SEM_INDEFINITE_WAIT for no deadline.
// While it sleeps the thread is listed in waiters (when given), whom a
// post wakes.
[[nodiscard]] bool LayerWait(std::unique_lock<std::mutex>& lock, ULONG timeoutMs,
               std::vector<ThreadRecord*>* waiters, const std::function<bool()>& ready);
void WakeAll(std::vector<ThreadRecord*>& waiters);  // with WaitLock held
void Wake(ThreadRecord* t);  // with WaitLock held
// Called by a thread as it ends (with WaitLock held): mutexes it owns are
// released as abandoned.
void ReleaseOwnedMutexes(ThreadRecord* t);
// Ends the calling thread (the process, for thread 1).
[[noreturn]] void ExitThisThread(ULONG result);

// ---- Modules (modules.cpp) -----------------------------------------------
// At the end of the process: the termination entries of the modules still
// loaded.
void TerminateModules();
// A symbol that the module itself defines (not one of the libraries it
// uses); NULLHANDLE is the program. Answers 6 for a module handle that is
// not loaded, 127 for a name the module does not export.
[[nodiscard]] APIRET ModuleSymbol(HMODULE hmod, const char* name, void** symbol);

}  // namespace doscalls

#endif
