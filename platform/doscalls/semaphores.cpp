// Event and mutex semaphores. Their waits are layer waits: a thread that
// waits can be held and killed.
#include "doscalls_internal.h"
#include "ascii.h"

#include <map>

namespace doscalls {
namespace {

// A post sets posted and leaves it set, so later waits pass at once until DosResetEventSem clears
// it.
struct EventSem {
  bool posted = false;
  // Counts the posts since the last reset, including those answered with ERROR_ALREADY_POSTED; a
  // semaphore created posted starts at 0.
  ULONG postCount = 0;
  unsigned long long posts = 0;  // a post frees those waiting then, even if reset at once
  std::vector<ThreadRecord*> waiters;
  std::string name;
};

// A null owner means the mutex is free, and depth is then 0; the owner needs one release for each
// request it was granted.
struct MutexSem {
  ThreadRecord* owner = nullptr;
  ULONG depth = 0;
  bool ownerDied = false;
  std::vector<ThreadRecord*> waiters;
  std::string name;
};

// Under WaitLock. Handles are never reused, so a closed one stays invalid.
struct Semaphores {
  // Shared pointers, so that a caller keeps its semaphore alive for the length of its call
  // whatever happens to the map entry.
  std::map<LHANDLE, std::shared_ptr<EventSem>> events;
  std::map<LHANDLE, std::shared_ptr<MutexSem>> mutexes;
  // One counter serves both maps, so an event's handle is never found among the mutexes, nor the
  // other way round.
  LHANDLE next = 0x10000;
};

Semaphores& S() {
  static Semaphores* s = new Semaphores;
  return *s;
}

// Events and mutexes share one set of names, compared without regard to case; unnamed semaphores
// never clash.
bool NameTaken(const std::string& name) {
  if (name.empty()) return false;
  for (auto& [h, e] : S().events)
    if (platform::EqualsIgnoreCase(e->name, name)) return true;
  for (auto& [h, m] : S().mutexes)
    if (platform::EqualsIgnoreCase(m->name, name)) return true;
  return false;
}

// A null name leaves *name empty, which makes the semaphore unnamed. The caller must hold WaitLock
// until the semaphore is in its map, or two creators could both find the same name free.
[[nodiscard]] APIRET CheckName(PCSZ pszName, std::string* name) {
  if (!pszName) return NO_ERROR;
  *name = pszName;
  if (!platform::StartsWithIgnoreCase(*name, "\\SEM32\\")) return ERROR_INVALID_NAME;
  if (NameTaken(*name)) return ERROR_DUPLICATE_NAME;
  return NO_ERROR;
}

std::shared_ptr<EventSem> Event(HEV h) {
  auto it = S().events.find(h);
  return it == S().events.end() ? nullptr : it->second;
}

std::shared_ptr<MutexSem> Mutex(HMTX h) {
  auto it = S().mutexes.find(h);
  return it == S().mutexes.end() ? nullptr : it->second;
}

}  // namespace

// Takes no lock itself, so the caller must hold WaitLock. Each mutex of the thread is freed
// whatever its depth, and ownerDied stays set for the next thread that acquires it.
void ReleaseOwnedMutexes(ThreadRecord* t) {
  for (auto& [h, m] : S().mutexes)
    if (m->owner == t) {
      m->owner = nullptr;
      m->depth = 0;
      m->ownerDied = true;
      WakeAll(m->waiters);
    }
}

}  // namespace doscalls

using namespace doscalls;

extern "C" {

APIRET APIENTRY DosCreateEventSem(PCSZ pszName, PHEV phev, ULONG flAttr, BOOL fState) {
  OS2_ENTER();
  if (!phev) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(WaitLock());
  auto sem = std::make_shared<EventSem>();
  if (APIRET rc = CheckName(pszName, &sem->name)) return rc;
  sem->posted = fState != 0;
  LHANDLE h = S().next++;
  S().events[h] = sem;
  *phev = h;
  return NO_ERROR;
}

APIRET APIENTRY DosPostEventSem(HEV hev) {
  OS2_ENTER();
  std::lock_guard lock(WaitLock());
  auto sem = Event(hev);
  if (!sem) return ERROR_INVALID_HANDLE;
  // Counted before the test below: three posts after a reset give a count of 3, though the last
  // two are refused.
  ++sem->postCount;
  if (sem->posted) return ERROR_ALREADY_POSTED;
  sem->posted = true;
  ++sem->posts;
  WakeAll(sem->waiters);
  return NO_ERROR;
}

APIRET APIENTRY DosResetEventSem(HEV hev, PULONG pulPostCt) {
  OS2_ENTER();
  if (!pulPostCt) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(WaitLock());
  auto sem = Event(hev);
  if (!sem) return ERROR_INVALID_HANDLE;
  *pulPostCt = sem->postCount;
  // The count has been handed out by now, so the caller gets it with this error too; it is then 0,
  // since a post that counts also leaves the event posted.
  if (!sem->posted) return ERROR_ALREADY_RESET;
  sem->posted = false;
  sem->postCount = 0;
  return NO_ERROR;
}

APIRET APIENTRY DosWaitEventSem(HEV hev, ULONG ulTimeout) {
  OS2_ENTER();
  std::unique_lock lock(WaitLock());
  auto sem = Event(hev);
  if (!sem) return ERROR_INVALID_HANDLE;
  // Read under the lock before waiting. If posts goes from 4 to 5 and a reset clears posted before
  // this thread runs, 5 != 4 still ends the wait.
  unsigned long long seen = sem->posts;
  if (!LayerWait(lock, ulTimeout, &sem->waiters, [&] { return sem->posted || sem->posts != seen; }))
    return ERROR_TIMEOUT;
  return NO_ERROR;
}

APIRET APIENTRY DosCloseEventSem(HEV hev) {
  OS2_ENTER();
  std::lock_guard lock(WaitLock());
  auto sem = Event(hev);
  if (!sem) return ERROR_INVALID_HANDLE;
  if (!sem->waiters.empty()) return ERROR_SEM_BUSY;
  S().events.erase(hev);
  return NO_ERROR;
}

APIRET APIENTRY DosCreateMutexSem(PCSZ pszName, PHMTX phmtx, ULONG flAttr, BOOL fState) {
  OS2_ENTER();
  if (!phmtx) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(WaitLock());
  auto sem = std::make_shared<MutexSem>();
  if (APIRET rc = CheckName(pszName, &sem->name)) return rc;
  if (fState) {
    sem->owner = CurrentThreadLocked();
    sem->depth = 1;
  }
  LHANDLE h = S().next++;
  S().mutexes[h] = sem;
  *phmtx = h;
  return NO_ERROR;
}

APIRET APIENTRY DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout) {
  OS2_ENTER();
  std::unique_lock lock(WaitLock());
  ThreadRecord* self = CurrentThreadLocked();
  auto sem = Mutex(hmtx);
  if (!sem) return ERROR_INVALID_HANDLE;
  // Must come before the wait: the owner would otherwise wait for itself to let go.
  if (sem->owner == self) {
    ++sem->depth;
    return NO_ERROR;
  }
  // The claim below relies on the lock being held when the wait succeeds, so that no other woken
  // thread can take the mutex in between.
  if (!LayerWait(lock, ulTimeout, &sem->waiters, [&] { return sem->owner == nullptr; })) return ERROR_TIMEOUT;
  sem->owner = self;
  sem->depth = 1;
  if (sem->ownerDied) {
    // The one who takes over an abandoned mutex learns of it, once.
    sem->ownerDied = false;
    return ERROR_SEM_OWNER_DIED;
  }
  return NO_ERROR;
}

APIRET APIENTRY DosReleaseMutexSem(HMTX hmtx) {
  OS2_ENTER();
  std::lock_guard lock(WaitLock());
  auto sem = Mutex(hmtx);
  if (!sem) return ERROR_INVALID_HANDLE;
  if (sem->owner != CurrentThreadLocked()) return ERROR_NOT_OWNER;
  if (--sem->depth == 0) {
    sem->owner = nullptr;
    WakeAll(sem->waiters);
  }
  return NO_ERROR;
}

APIRET APIENTRY DosCloseMutexSem(HMTX hmtx) {
  OS2_ENTER();
  std::lock_guard lock(WaitLock());
  auto sem = Mutex(hmtx);
  if (!sem) return ERROR_INVALID_HANDLE;
  // An owned mutex cannot be closed, not even by its owner; it must be released first.
  if (sem->owner || !sem->waiters.empty()) return ERROR_SEM_BUSY;
  S().mutexes.erase(hmtx);
  return NO_ERROR;
}

}  // extern "C"
