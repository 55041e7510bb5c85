// Host-side waits for the platform libraries' tests of threads: a pause, and
// a wait for a condition that another thread makes true.
#ifndef PLATFORM_TESTING_EVENTUALLY_H
#define PLATFORM_TESTING_EVENTUALLY_H

#include <chrono>
#include <thread>

namespace platform_testing {

using namespace std::chrono_literals;

inline void Pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

// Waits (on the host) until a condition holds, for at most two seconds.
template <typename F>
bool Eventually(F f) {
  for (int i = 0; i < 400; ++i) {
    if (f()) return true;
    Pause(5ms);
  }
  return f();
}

}  // namespace platform_testing

#endif  // PLATFORM_TESTING_EVENTUALLY_H
