// Host-side waits for the platform libraries' tests of threads: a pause, and
// a wait for a condition that another thread makes true.
#ifndef PLATFORM_TESTING_EVENTUALLY_H
#define PLATFORM_TESTING_EVENTUALLY_H

#include <chrono>
#include <thread>

namespace platform_testing {

using namespace std::chrono_literals;

inline void Pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

// Waits (on the host) until a condition holds, for at most ten seconds: a
// loaded machine may leave the thread that makes it true unscheduled for
// long, and a condition that holds ends the wait at once.
template <typename F>
bool Eventually(F f) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (f()) return true;
    Pause(5ms);
  }
  return f();
}

}  // namespace platform_testing

#endif  // PLATFORM_TESTING_EVENTUALLY_H
