// Threads and semaphores: stacks, held starts, suspension and killing at
// safe points (also inside layer waits), thread waits, the critical section,
// event and mutex semaphores.
#include <os2/doscalls.h>

#include <gtest/gtest.h>
#include <pthread.h>

#include "eventually.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform_testing::Eventually;
using platform_testing::Pause;

// What a test and its thread share. Its address travels as the thread's ULONG_PTR argument, so the
// thread must have ended or been killed before the object leaves scope. The flags are atomic
// because both sides use them at once; hev is plain and is set before the thread is created.
struct Shared {
  std::atomic<long> counter{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> after{false};
  std::atomic<bool> unwound{false};
  std::atomic<size_t> stack{0};
  HEV hev = 0;
};

// Runs until stop is set or the thread is killed. With one safe point after each count, a thread
// that is being suspended can add at most one more, which is the bound the suspension test uses.
void Counting(ULONG_PTR p) {
  Shared* s = (Shared*)p;
  while (!s->stop) {
    ++s->counter;
    Os2SafePoint();
  }
}

TEST(Threads, StackIsWhatWasAskedForWithAFloorOf256KiB) {
  struct Case {
    ULONG asked;
    size_t atLeast;
  };
  // Requests of 16 KiB and of 0 are both raised to 256 KiB, while 4 MiB is above the floor and
  // must be honoured. The check is "at least", so a stack rounded up passes.
  const Case cases[] = {{0x4000, 256u << 10}, {0, 256u << 10}, {4u << 20, 4u << 20}};
  for (const Case& c : cases) {
    Shared s;
    TID tid;
    // The thread measures its own stack from inside, so the result is what it really runs on and
    // not what was asked for.
    ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR p) {
                pthread_attr_t attr;
                size_t size = 0;
                pthread_getattr_np(pthread_self(), &attr);
                pthread_attr_getstacksize(&attr, &size);
                pthread_attr_destroy(&attr);
                ((Shared*)p)->stack = size;
              }, (ULONG_PTR)&s, CREATE_READY, c.asked), 0u);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), 0u);
    EXPECT_GE(s.stack.load(), c.atLeast) << c.asked;
  }
}

TEST(Threads, ACreatedSuspendedThreadRunsWhenResumed) {
  Shared s;
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR p) { ((Shared*)p)->after = true; }, (ULONG_PTR)&s, CREATE_SUSPENDED, 0), 0u);
  EXPECT_NE(tid, 0u);
  // Long enough for a thread that started by mistake to give itself away.
  Pause(50ms);
  EXPECT_FALSE(s.after);
  ASSERT_EQ(DosResumeThread(tid), 0u);
  ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), 0u);
  EXPECT_TRUE(s.after);
}

TEST(Threads, SuspensionHoldsAThreadAtItsNextSafePoint) {
  Shared s;
  TID tid;
  ASSERT_EQ(DosCreateThread(&tid, Counting, (ULONG_PTR)&s, CREATE_READY, 0), 0u);
  // Proves that the thread is running before it is suspended; otherwise a counter standing still
  // would show nothing.
  ASSERT_TRUE(Eventually([&] { return s.counter > 100; }));
  ASSERT_EQ(DosSuspendThread(tid), 0u);
  // The suspension does not wait for the hold: a thread past its safe point
  // counts once more before the next one holds it, however late it runs.
  const long atSuspension = s.counter;
  Pause(80ms);
  EXPECT_LE(s.counter, atSuspension + 1);
  // Suspensions are counted.
  ASSERT_EQ(DosSuspendThread(tid), 0u);
  // Two suspensions are now outstanding, so this resumption leaves one and the thread must stay
  // held.
  ASSERT_EQ(DosResumeThread(tid), 0u);
  Pause(30ms);
  const long held = s.counter;
  EXPECT_LE(held, atSuspension + 1) << "one resumption of two let it go";
  ASSERT_EQ(DosResumeThread(tid), 0u);
  EXPECT_TRUE(Eventually([&] { return s.counter > held + 100; }));
  // Both suspensions are used up and the thread runs, so there is nothing left to resume.
  EXPECT_EQ(DosResumeThread(tid), (APIRET)ERROR_NOT_FROZEN);
  s.stop = true;
  ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), 0u);
  // Once the thread has ended and been waited for, its identifier no longer names a thread.
  EXPECT_EQ(DosSuspendThread(tid), (APIRET)ERROR_INVALID_THREADID);
}

// Each kind of layer wait can be held and ended from outside.
// A kill ends a thread held in a layer wait at once; one that waited for
// the wait to end would take the sleep's 600 s. The bound lies far below
// that and far above what a loaded two-core machine adds to "at once".
constexpr auto kKilledAtOnce = 10s;

TEST(Threads, AThreadInALayerWaitIsHeldAndKilled) {
  struct Case {
    const char* what;
    PFNTHREAD body;
  };
  // Each body sets after only if its wait returns, so after tells whether the thread got past the
  // wait.
  const Case cases[] = {
      {"DosWaitEventSem",
       [](ULONG_PTR p) {
         Shared* s = (Shared*)p;
         DosWaitEventSem(s->hev, SEM_INDEFINITE_WAIT);
         s->after = true;
       }},
      {"DosSleep",
       [](ULONG_PTR p) {
         DosSleep(600000);
         ((Shared*)p)->after = true;
       }},
  };
  for (const Case& c : cases) {
    Shared s;
    ASSERT_EQ(DosCreateEventSem(nullptr, &s.hev, 0, FALSE), 0u);
    TID tid;
    ASSERT_EQ(DosCreateThread(&tid, c.body, (ULONG_PTR)&s, CREATE_READY, 0), 0u);
    // Gives the thread time to enter its wait before it is suspended there.
    Pause(30ms);
    EXPECT_EQ(DosSuspendThread(tid), 0u) << c.what;
    // The event wait is now satisfied, but a suspended thread must not return from it. For the
    // sleeping body the post has no effect.
    DosPostEventSem(s.hev);
    Pause(30ms);
    EXPECT_FALSE(s.after) << c.what << ": held, it does not go on";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DosKillThread(tid), 0u) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, kKilledAtOnce) << c.what;
    Pause(30ms);
    EXPECT_FALSE(s.after) << c.what << ": killed, it did nothing more";
    // The kill has already finished with the thread, so a second one finds no such identifier.
    EXPECT_EQ(DosKillThread(tid), (APIRET)ERROR_INVALID_THREADID);
    DosCloseEventSem(s.hev);
  }
}

TEST(Threads, KillReturnsOnceTheThreadHasStopped) {
  Shared s;
  TID tid;
  ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR p) {
              Shared* s = (Shared*)p;
              // Its destructor runs when the kill unwinds the thread's stack. The 100 ms delay
              // makes an early return visible: a kill that did not wait for the unwinding would
              // come back while unwound is still false.
              struct Unwinding {
                Shared* s;
                ~Unwinding() {
                  std::this_thread::sleep_for(100ms);
                  s->unwound = true;
                }
              } guard{s};
              Counting(p);
            }, (ULONG_PTR)&s, CREATE_READY, 0), 0u);
  ASSERT_TRUE(Eventually([&] { return s.counter > 10; }));
  ASSERT_EQ(DosKillThread(tid), 0u);
  EXPECT_TRUE(s.unwound);
  // The counter must stand still from here on, which shows that the thread is really gone and not
  // merely marked as killed.
  long last = s.counter;
  Pause(30ms);
  EXPECT_EQ(s.counter, last);
}

TEST(Threads, AThreadKilledBeforeItStartedNeverRuns) {
  Shared s;
  TID tid;
  ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR p) { ((Shared*)p)->after = true; }, (ULONG_PTR)&s, CREATE_SUSPENDED, 0), 0u);
  // The thread is still held at its start, so the kill must end it without letting the body run,
  // not even once on the way out.
  ASSERT_EQ(DosKillThread(tid), 0u);
  Pause(20ms);
  EXPECT_FALSE(s.after);
}

TEST(Threads, WaitForAnyOrOneThread) {
  // Identifier 0 means any thread, so a leftover could be returned in place of b below. The wait
  // writes the ended thread's identifier into any, which is why each round sets it back to 0.
  for (TID any = 0; DosWaitThread(&any, DCWW_NOWAIT) == NO_ERROR; any = 0) {
    // threads of earlier tests that ended unwaited for
  }
  Shared s;
  TID a, b;
  ASSERT_EQ(DosCreateThread(&a, Counting, (ULONG_PTR)&s, CREATE_READY, 0), 0u);
  ASSERT_EQ(DosCreateThread(&b, [](ULONG_PTR) {}, 0, CREATE_READY, 0), 0u);
  // The first thread counts until stop is set, so asking for it without waiting has to report that
  // it has not ended.
  TID which = a;
  EXPECT_EQ(DosWaitThread(&which, DCWW_NOWAIT), (APIRET)ERROR_THREAD_NOT_TERMINATED);
  which = 0;
  ASSERT_EQ(DosWaitThread(&which, DCWW_WAIT), 0u);
  // Only b can have ended, since the other thread is still counting; the wait reports which one it
  // was through its argument.
  EXPECT_EQ(which, b);
  s.stop = true;
  which = a;
  ASSERT_EQ(DosWaitThread(&which, DCWW_WAIT), 0u);
  which = 424242;
  EXPECT_EQ(DosWaitThread(&which, DCWW_WAIT), (APIRET)ERROR_INVALID_THREADID);
}

TEST(CriticalSection, IsOneRecursiveLockForTheProcess) {
  ASSERT_EQ(DosEnterCritSec(), 0u);
  // The same thread enters again without blocking itself, and each entry needs its own exit.
  ASSERT_EQ(DosEnterCritSec(), 0u);
  Shared s;
  TID tid;
  ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR p) {
              DosEnterCritSec();
              ((Shared*)p)->after = true;
              DosExitCritSec();
            }, (ULONG_PTR)&s, CREATE_READY, 0), 0u);
  Pause(40ms);
  EXPECT_FALSE(s.after);
  // One of two entries is given back, so the other thread must still be kept out.
  ASSERT_EQ(DosExitCritSec(), 0u);
  Pause(20ms);
  EXPECT_FALSE(s.after);
  ASSERT_EQ(DosExitCritSec(), 0u);
  ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), 0u);
  EXPECT_TRUE(s.after);
  // The thread holds no entry any more, so one exit too many is reported and does not go below
  // zero.
  EXPECT_EQ(DosExitCritSec(), (APIRET)ERROR_CRITSEC_UNDERFLOW);
}

TEST(CriticalSection, AThreadThatEndsInsideItLeavesIt) {
  TID tid;
  ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR) { DosEnterCritSec(); }, 0, CREATE_READY, 0), 0u);
  ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), 0u);
  // If the lock had stayed with the ended thread, this call would never return.
  ASSERT_EQ(DosEnterCritSec(), 0u);
  ASSERT_EQ(DosExitCritSec(), 0u);
}

TEST(EventSem, PostResetAndWaitAnswerThePlatformsCodes) {
  HEV hev;
  ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), 0u);
  // The semaphore was created reset, so an immediate wait times out at once and the 40 ms wait
  // lasts its full time.
  EXPECT_EQ(DosWaitEventSem(hev, SEM_IMMEDIATE_RETURN), (APIRET)ERROR_TIMEOUT);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DosWaitEventSem(hev, 40), (APIRET)ERROR_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
  ULONG count;
  EXPECT_EQ(DosResetEventSem(hev, &count), (APIRET)ERROR_ALREADY_RESET);
  EXPECT_EQ(DosPostEventSem(hev), 0u);
  // A second post is answered with a code of its own but is still counted, so the reset below
  // reports 2.
  EXPECT_EQ(DosPostEventSem(hev), (APIRET)ERROR_ALREADY_POSTED);
  // Waiting does not reset the semaphore: the next reset still finds it posted.
  EXPECT_EQ(DosWaitEventSem(hev, SEM_INDEFINITE_WAIT), 0u);
  EXPECT_EQ(DosResetEventSem(hev, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(DosCloseEventSem(hev), 0u);
  EXPECT_EQ(DosPostEventSem(hev), (APIRET)ERROR_INVALID_HANDLE);
  HEV named, again;
  // Created posted, which is why the wait with timeout 0 further down succeeds.
  ASSERT_EQ(DosCreateEventSem("\\SEM32\\KELTEST", &named, 0, TRUE), 0u);
  EXPECT_EQ(DosCreateEventSem("\\sem32\\keltest", &again, 0, FALSE), (APIRET)ERROR_DUPLICATE_NAME);
  EXPECT_EQ(DosCreateEventSem("KELTEST", &again, 0, FALSE), (APIRET)ERROR_INVALID_NAME);
  EXPECT_EQ(DosWaitEventSem(named, 0), 0u);
  DosCloseEventSem(named);
}

// A post releases the thread that waits even when the poster resets the
// semaphore at once, and a post made before the wait is not lost.
TEST(EventSem, APostIsNeverLost) {
  struct Waiter {
    HEV hev = 0;
    // 99 marks a wait that has not returned yet.
    std::atomic<APIRET> rc{99};
  } w;
  // Close answers busy only while a thread waits. A thread that reaches its
  // wait after the close finds the handle gone and ends; another is started,
  // and given twice the time, up to a second.
  TID tid = 0;
  bool waiting = false;
  std::chrono::milliseconds given = 30ms;
  // The pauses run 30, 60, 120, 240, 480, 960 and then 1000 ms. Each try needs a new semaphore,
  // because a close that did not find a waiter has destroyed the old one.
  for (int tries = 0; tries < 20 && !waiting; ++tries, given = std::min(given * 2, 1000ms)) {
    ASSERT_EQ(DosCreateEventSem(nullptr, &w.hev, 0, FALSE), 0u);
    ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR p) {
                Waiter* w = (Waiter*)p;
                w->rc = DosWaitEventSem(w->hev, SEM_INDEFINITE_WAIT);
              }, (ULONG_PTR)&w, CREATE_READY, 0), 0u);
    Pause(given);
    const APIRET closed = DosCloseEventSem(w.hev);
    waiting = closed == ERROR_SEM_BUSY;
    if (!waiting) {
      ASSERT_EQ(closed, 0u);
      ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), 0u);
      ASSERT_EQ(w.rc, (APIRET)ERROR_INVALID_HANDLE) << "the thread waited on a closed semaphore";
    }
  }
  ASSERT_TRUE(waiting) << "a close never found the thread waiting";
  ULONG count;
  // The waiter is known to be inside its wait. The reset follows at once, so the thread may wake
  // only after the semaphore is reset again, and must still return 0 rather than go back to
  // waiting.
  ASSERT_EQ(DosPostEventSem(w.hev), 0u);
  ASSERT_EQ(DosResetEventSem(w.hev, &count), 0u);
  ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), 0u);
  EXPECT_EQ(w.rc, 0u);
  DosCloseEventSem(w.hev);
}

TEST(MutexSem, OwnershipRecursionAndAbandonment) {
  HMTX m;
  // Created already owned by this thread; the request below makes it owned twice, so two releases
  // are needed.
  ASSERT_EQ(DosCreateMutexSem(nullptr, &m, 0, TRUE), 0u);
  ASSERT_EQ(DosRequestMutexSem(m, SEM_INDEFINITE_WAIT), 0u);
  struct Ctx {
    HMTX m;
    std::atomic<APIRET> rc{99};
  } ctx{m};
  TID tid;
  ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR p) {
              Ctx* c = (Ctx*)p;
              // Being able to name the mutex is not enough: only the owning thread may release it.
              EXPECT_EQ(DosReleaseMutexSem(c->m), (APIRET)ERROR_NOT_OWNER);
              c->rc = DosRequestMutexSem(c->m, SEM_INDEFINITE_WAIT);
              // Ends owning it.
            }, (ULONG_PTR)&ctx, CREATE_READY, 0), 0u);
  Pause(30ms);
  EXPECT_EQ(ctx.rc, 99u);
  ASSERT_EQ(DosReleaseMutexSem(m), 0u);
  Pause(20ms);
  EXPECT_EQ(ctx.rc, 99u);  // still held once
  ASSERT_EQ(DosReleaseMutexSem(m), 0u);
  ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), 0u);
  EXPECT_EQ(ctx.rc, 0u);
  // The other thread ended as owner. The request reports that but also hands over the mutex, so it
  // must be released before the close can succeed, as the next three calls show.
  EXPECT_EQ(DosRequestMutexSem(m, 100), (APIRET)ERROR_SEM_OWNER_DIED);
  EXPECT_EQ(DosCloseMutexSem(m), (APIRET)ERROR_SEM_BUSY);
  ASSERT_EQ(DosReleaseMutexSem(m), 0u);
  EXPECT_EQ(DosCloseMutexSem(m), 0u);
  EXPECT_EQ(DosRequestMutexSem(m, 0), (APIRET)ERROR_INVALID_HANDLE);
}

TEST(MutexSem, ARequestTimesOut) {
  HMTX m;
  ASSERT_EQ(DosCreateMutexSem(nullptr, &m, 0, FALSE), 0u);
  // The other thread holds the mutex until the request has timed out.
  std::atomic<bool> owned{false};
  // Keeps the other thread inside the mutex until this thread lets it go, so the timeout does not
  // depend on how long a sleep happens to take.
  std::promise<void> tried;
  std::thread other([&] {
    DosRequestMutexSem(m, SEM_INDEFINITE_WAIT);
    owned = true;
    tried.get_future().wait();
    DosReleaseMutexSem(m);
  });
  // Without this wait the request below could get in first and take the free mutex.
  EXPECT_TRUE(Eventually([&] { return owned.load(); }));
  EXPECT_EQ(DosRequestMutexSem(m, 20), (APIRET)ERROR_TIMEOUT);
  tried.set_value();
  other.join();
  // After the join the mutex is certainly released, so even a request that does not wait gets it.
  // The earlier timeout left no claim behind.
  EXPECT_EQ(DosRequestMutexSem(m, 0), 0u);
  DosReleaseMutexSem(m);
  DosCloseMutexSem(m);
}

}  // namespace
