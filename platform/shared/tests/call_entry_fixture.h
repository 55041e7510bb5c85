// What the tests of the call entry share: a thread that makes one call over
// and over, held by DosSuspendThread and resumed.
#ifndef PLATFORM_SHARED_TESTS_CALL_ENTRY_FIXTURE_H
#define PLATFORM_SHARED_TESTS_CALL_ENTRY_FIXTURE_H

#include <os2/doscalls.h>

#include <gtest/gtest.h>

#include "eventually.h"

#include <atomic>
#include <functional>

namespace call_entry {

using namespace std::chrono_literals;
using platform_testing::Eventually;
using platform_testing::Pause;

// A thread that makes nothing but this call stops in it while it is held
// and goes on when resumed. The suspension does not wait for the hold: the
// call the thread was in may still end, and the next one holds it, so its
// count moves at most once after DosSuspendThread returns, however late the
// thread runs again.
inline void ExpectHeldAtTheCall(std::function<void()> call) {
  struct Spin {
    std::function<void()> call;
    std::atomic<long> count{0};
    std::atomic<bool> stop{false};
  } s;
  s.call = std::move(call);
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR p) {
              Spin* s = (Spin*)p;
              while (!s->stop) {
                s->call();
                ++s->count;
              }
            }, (ULONG_PTR)&s, CREATE_READY, 0), 0u);
  ASSERT_TRUE(Eventually([&] { return s.count > 100; }));
  ASSERT_EQ(DosSuspendThread(tid), 0u);
  const long atSuspension = s.count;
  Pause(80ms);
  const long held = s.count;
  EXPECT_LE(held, atSuspension + 1) << "the thread went on making the call";
  ASSERT_EQ(DosResumeThread(tid), 0u);
  EXPECT_TRUE(Eventually([&] { return s.count > held + 100; }));
  s.stop = true;
  ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), 0u);
}

}  // namespace call_entry

#endif  // PLATFORM_SHARED_TESTS_CALL_ENTRY_FIXTURE_H
