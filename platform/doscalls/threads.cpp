// Threads: creation with a stack of at least 256 KiB, suspension and
// killing at safe points (every call of the layer, every layer wait),
// waiting for a thread's end, and the process-wide critical section.
#include "doscalls_internal.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>

namespace doscalls {
namespace {

// The host's own calls need more stack than the platform's did.
constexpr size_t kMinimumStack = 256u << 10;

// Process-wide state that threads touch as they end, which may be during
// the process's own end: never destroyed.
struct Threads {
  std::map<TID, std::shared_ptr<ThreadRecord>> byTid;
  TID next = 1;
  std::vector<ThreadRecord*> endWaiters;
  ThreadRecord* critOwner = nullptr;
  int critDepth = 0;
  std::vector<ThreadRecord*> critWaiters;
};

Threads& T() {
  static Threads* t = new Threads;
  return *t;
}

void MarkEnded(const std::shared_ptr<ThreadRecord>& rec);

// Holds the calling thread's record; its end marks the thread ended.
struct Holder {
  std::shared_ptr<ThreadRecord> rec;
  ~Holder() {
    // Whoever waits for the end finds the files its copies made.
    EndCopyBatchesOfThisThread();
    if (rec) MarkEnded(rec);
  }
};
thread_local Holder t_self;

void MarkEnded(const std::shared_ptr<ThreadRecord>& rec) {
  std::lock_guard lock(WaitLock());
  Threads& t = T();
  rec->ended = true;
  ReleaseOwnedMutexes(rec.get());
  if (t.critOwner == rec.get()) {
    // A thread that ends inside the critical section leaves it.
    t.critOwner = nullptr;
    t.critDepth = 0;
    WakeAll(t.critWaiters);
  }
  // Only threads of DosCreateThread can be waited for; others are forgotten.
  if (!rec->created) t.byTid.erase(rec->tid);
  WakeAll(t.endWaiters);
}

std::shared_ptr<ThreadRecord> NewRecord(bool created) {
  auto rec = std::make_shared<ThreadRecord>();
  rec->created = created;
  Threads& t = T();
  while (t.byTid.count(t.next) || t.next == 0) ++t.next;
  rec->tid = t.next++;
  t.byTid[rec->tid] = rec;
  return rec;
}

struct StartInfo {
  std::shared_ptr<ThreadRecord> rec;
  PFNTHREAD fn;
  ULONG_PTR param;
};

void* ThreadStart(void* p) {
  std::unique_ptr<StartInfo> info((StartInfo*)p);
  t_self.rec = info->rec;
  // Held here when created suspended; ended here when killed before it ran.
  Os2SafePoint();
  info->fn(info->param);
  return nullptr;
}

std::shared_ptr<ThreadRecord> Find(TID tid) {
  auto it = T().byTid.find(tid);
  return it == T().byTid.end() ? nullptr : it->second;
}

void UpdateAttention(ThreadRecord* r) { r->attention = r->killRequested || r->suspendCount > 0; }

// The thread 1 of a program is the one that loaded the layer.
__attribute__((constructor)) void RegisterFirstThread() { CurrentThread(); }

}  // namespace

std::mutex& WaitLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

ThreadRecord* CurrentThreadLocked() {
  if (!t_self.rec) t_self.rec = NewRecord(false);
  return t_self.rec.get();
}

ThreadRecord* CurrentThread() {
  if (!t_self.rec) {
    std::lock_guard lock(WaitLock());
    CurrentThreadLocked();
  }
  return t_self.rec.get();
}

void Wake(ThreadRecord* t) { t->cv.notify_all(); }

void WakeAll(std::vector<ThreadRecord*>& waiters) {
  for (ThreadRecord* w : waiters) w->cv.notify_all();
}

[[noreturn]] void ExitThisThread(ULONG result) {
  if (CurrentThread()->tid == 1) {
    // The end of thread 1 is the end of the process, as on the platform.
    TerminateModules();
    std::fflush(nullptr);
    std::exit((int)result);
  }
  ::pthread_exit(nullptr);
}

bool LayerWait(std::unique_lock<std::mutex>& lock, ULONG timeoutMs, std::vector<ThreadRecord*>* waiters,
               const std::function<bool()>& ready) {
  ThreadRecord* self = CurrentThreadLocked();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool listed = false;
  auto unlist = [&] {
    if (listed) std::erase(*waiters, self);
    listed = false;
  };
  for (;;) {
    if (self->killRequested) {
      unlist();
      lock.unlock();
      ExitThisThread(0);
    }
    if (self->suspendCount > 0) {
      NameWaitingFilesSoon();  // a held thread's copies are not held with it
      self->cv.wait(lock);
      continue;
    }
    if (ready()) {
      unlist();
      return true;
    }
    if (timeoutMs == 0 || (timeoutMs != SEM_INDEFINITE_WAIT && std::chrono::steady_clock::now() >= deadline)) {
      unlist();
      return false;
    }
    if (waiters && !listed) {
      waiters->push_back(self);
      listed = true;
    }
    NameWaitingFilesSoon();  // the copies wait no longer than the thread
    if (timeoutMs == SEM_INDEFINITE_WAIT) self->cv.wait(lock);
    else self->cv.wait_until(lock, deadline);
  }
}

}  // namespace doscalls

using namespace doscalls;

extern "C" {

void APIENTRY Os2SafePoint(void) {
  ThreadRecord* self = t_self.rec.get();
  if (!self || !self->attention.load(std::memory_order_acquire)) return;
  std::unique_lock lock(WaitLock());
  (void)LayerWait(lock, 0, nullptr, [] { return true; });  // only its hold or end counts
}

APIRET APIENTRY DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG_PTR param, ULONG flag, ULONG cbStack) {
  OS2_ENTER();
  if (!ptid || !pfn) return ERROR_INVALID_PARAMETER;
  size_t page = (size_t)::sysconf(_SC_PAGESIZE);
  size_t stack = std::max<size_t>(cbStack, kMinimumStack);
  stack = (stack + page - 1) / page * page;
  pthread_attr_t attr;
  ::pthread_attr_init(&attr);
  ::pthread_attr_setstacksize(&attr, stack);
  ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  std::unique_lock lock(WaitLock());
  auto rec = NewRecord(true);
  if (flag & CREATE_SUSPENDED) {
    rec->suspendCount = 1;
    UpdateAttention(rec.get());
  }
  // The caller's variable holds the new thread's id before it runs.
  *ptid = rec->tid;
  auto* info = new StartInfo{rec, pfn, param};
  pthread_t thread;
  int err = ::pthread_create(&thread, &attr, ThreadStart, info);
  ::pthread_attr_destroy(&attr);
  if (err != 0) {
    delete info;
    T().byTid.erase(rec->tid);
    *ptid = 0;
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  return NO_ERROR;
}

// Suspensions are counted: each DosSuspendThread needs its DosResumeThread.
APIRET APIENTRY DosSuspendThread(TID tid) {
  OS2_ENTER();
  ThreadRecord* self = CurrentThread();
  {
    std::lock_guard lock(WaitLock());
    auto rec = Find(tid);
    if (!rec || rec->ended) return ERROR_INVALID_THREADID;
    ++rec->suspendCount;
    UpdateAttention(rec.get());
    Wake(rec.get());
    if (rec.get() != self) return NO_ERROR;
  }
  Os2SafePoint();  // a thread that suspends itself is held at once
  return NO_ERROR;
}

APIRET APIENTRY DosResumeThread(TID tid) {
  OS2_ENTER();
  std::lock_guard lock(WaitLock());
  auto rec = Find(tid);
  if (!rec || rec->ended) return ERROR_INVALID_THREADID;
  if (rec->suspendCount == 0) return ERROR_NOT_FROZEN;
  --rec->suspendCount;
  UpdateAttention(rec.get());
  Wake(rec.get());
  return NO_ERROR;
}

APIRET APIENTRY DosKillThread(TID tid) {
  OS2_ENTER();
  ThreadRecord* self = CurrentThread();
  std::unique_lock lock(WaitLock());
  auto rec = Find(tid);
  if (!rec || rec->ended || rec.get() == self) return ERROR_INVALID_THREADID;
  rec->killRequested = true;
  UpdateAttention(rec.get());
  Wake(rec.get());
  // The thread ends at its next safe point; the kill returns once it has.
  (void)LayerWait(lock, SEM_INDEFINITE_WAIT, &T().endWaiters, [&] { return rec->ended; });  // no time-out
  // A killed thread is gone; there is nothing left to wait for.
  T().byTid.erase(tid);
  return NO_ERROR;
}

APIRET APIENTRY DosWaitThread(PTID ptid, ULONG option) {
  OS2_ENTER();
  if (!ptid || option > DCWW_NOWAIT) return ERROR_INVALID_PARAMETER;
  ThreadRecord* self = CurrentThread();
  std::unique_lock lock(WaitLock());
  Threads& t = T();
  std::shared_ptr<ThreadRecord> found;
  auto pick = [&] {
    if (*ptid != 0) {
      found = Find(*ptid);
      return found && found->ended;
    }
    for (auto& [tid, rec] : t.byTid)
      if (rec->created && rec->ended) {
        found = rec;
        return true;
      }
    return false;
  };
  if (*ptid != 0) {
    auto rec = Find(*ptid);
    if (!rec || !rec->created || rec.get() == self) return ERROR_INVALID_THREADID;
  } else {
    bool any = false;
    for (auto& [tid, rec] : t.byTid) any = any || (rec->created && rec.get() != self);
    if (!any) return ERROR_INVALID_THREADID;
  }
  if (!LayerWait(lock, option == DCWW_NOWAIT ? 0 : SEM_INDEFINITE_WAIT, &t.endWaiters, pick))
    return ERROR_THREAD_NOT_TERMINATED;
  *ptid = found->tid;
  t.byTid.erase(found->tid);
  return NO_ERROR;
}

APIRET APIENTRY DosSleep(ULONG msec) {
  OS2_ENTER();
  if (msec == 0) {
    ::sched_yield();
    return NO_ERROR;
  }
  std::unique_lock lock(WaitLock());
  (void)LayerWait(lock, msec, nullptr, [] { return false; });  // a sleep always runs out
  return NO_ERROR;
}

APIRET APIENTRY DosEnterCritSec(void) {
  OS2_ENTER();
  ThreadRecord* self = CurrentThread();
  std::unique_lock lock(WaitLock());
  Threads& t = T();
  if (t.critOwner == self) {
    ++t.critDepth;
    return NO_ERROR;
  }
  (void)LayerWait(lock, SEM_INDEFINITE_WAIT, &t.critWaiters,
                  [&] { return t.critOwner == nullptr; });  // no time-out
  t.critOwner = self;
  t.critDepth = 1;
  return NO_ERROR;
}

APIRET APIENTRY DosExitCritSec(void) {
  OS2_ENTER();
  ThreadRecord* self = CurrentThread();
  std::lock_guard lock(WaitLock());
  Threads& t = T();
  if (t.critOwner != self) return ERROR_CRITSEC_UNDERFLOW;
  if (--t.critDepth == 0) {
    t.critOwner = nullptr;
    WakeAll(t.critWaiters);
  }
  return NO_ERROR;
}

}  // extern "C"
