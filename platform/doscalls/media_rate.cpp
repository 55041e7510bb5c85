// Media read at a chosen rate: OS2_MEDIA_RATE=40K (bytes per second; K and
// M for 1024 and 1024 * 1024) makes what is read from a medium of a
// removable drive (A:, B:) arrive no faster, as emulators of old machines
// pace their diskettes, so the work of a program that reads from one can be
// watched. Reads and copies of every thread share the one rate, as they
// would share one drive. The wait is a layer wait: a thread held or ended
// meanwhile stops there at once.
#include "doscalls_internal.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace doscalls {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes per second; 0 for full speed, -1 for a setting that is not a rate.
long long ParseRate(const char* text) {
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (end == text || *text == '-') return -1;
  unsigned long long scale = 1;
  if (*end == 'K' || *end == 'k') scale = 1024, ++end;
  else if (*end == 'M' || *end == 'm') scale = 1024 * 1024, ++end;
  if (*end == 'B' || *end == 'b') ++end;  // "40KB" as well
  if (*end || n > (1ull << 40)) return -1;
  return (long long)(n * scale);
}

// The rate of now, read again whenever the setting changes.
long long Rate() {
  static std::mutex lock;
  static std::string seen;
  static long long rate = 0;
  // Every DosRead asks: while the setting has never been given, the answer
  // is full speed without the lock or a copy of the setting.
  static std::atomic<bool> everSet{false};
  const char* setting = std::getenv("OS2_MEDIA_RATE");
  if ((!setting || !*setting) && !everSet.load(std::memory_order_acquire)) return 0;
  const std::string now = setting ? setting : "";
  std::lock_guard guard(lock);
  if (now != seen) {
    seen = now;
    if (!now.empty()) everSet.store(true, std::memory_order_release);
    rate = now.empty() ? 0 : ParseRate(now.c_str());
    if (rate < 0) {
      std::fprintf(stderr,
                   "doscalls: OS2_MEDIA_RATE=%s is not a rate (bytes per second, K or M after "
                   "the number); media are read at full speed\n",
                   now.c_str());
      rate = 0;
    }
  }
  return rate;
}

bool Within(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() &&
         path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Whether an open file lies on a medium of a removable drive: any of its
// media, so a file opened before a disk change stays paced.
bool OnRemovableMedium(int fd) {
  char link[64], path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  const std::string file(path, (size_t)n);
  EnsureMachine();
  std::lock_guard lock(MachineLock());
  for (char letter : {'A', 'B'}) {
    const Drive* d = FindDrive(letter);
    if (!d) continue;
    for (const std::string& medium : d->media) {
      char real[PATH_MAX];
      if (::realpath(medium.c_str(), real) && Within(file, real)) return true;
    }
  }
  return false;
}

std::mutex g_driveLock;
Clock::time_point g_driveBusyUntil;  // when the drive has delivered what was read

}  // namespace

void PaceMediaRead(int fd, long long bytes) {
  if (bytes <= 0) return;
  const long long rate = Rate();
  if (rate == 0 || !OnRemovableMedium(fd)) return;
  Clock::time_point until;
  {
    std::lock_guard guard(g_driveLock);
    const auto start = std::max(g_driveBusyUntil, Clock::now());
    g_driveBusyUntil = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>((double)bytes / (double)rate));
    until = g_driveBusyUntil;
  }
  std::unique_lock lock(WaitLock());
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    // Nothing ends the wait but its time, which the loop counts itself.
    (void)LayerWait(lock, (ULONG)std::max<long long>(1, left), nullptr, [] { return false; });
  }
}

}  // namespace doscalls
