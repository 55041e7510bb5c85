// System values: DosQuerySysInfo.
#include "doscalls_internal.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace doscalls {
namespace {

using Bytes = unsigned long long;
// The largest value stands for "no limit", so std::min drops it whenever a real figure is known.
constexpr Bytes kUnlimited = std::numeric_limits<Bytes>::max();

// The text of one of the kernel's small files; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  (void)ReadHostFile(path, &text);
  return text;
}

// The number a file begins with, after blanks; "max" and a missing or
// empty file are no limit.
Bytes ReadNumber(const std::string& path) {
  const std::string text = ReadSmallFile(path);
  const size_t at = text.find_first_not_of(" \t\n");
  // A file holding just "max" and a blank one both end here, before strtoull could turn them into
  // 0.
  if (at == std::string::npos || text.compare(at, 3, "max") == 0) return kUnlimited;
  return std::strtoull(text.c_str() + at, nullptr, 10);
}

// The kernel gives this figure in kB after the 13 characters of the key: "MemAvailable: 2048 kB"
// becomes 2097152 bytes. Without that line, free memory is used instead.
Bytes MemAvailable() {
  const std::string text = ReadSmallFile("/proc/meminfo");
  const size_t key = text.find("MemAvailable:");
  if (key != std::string::npos) return std::strtoull(text.c_str() + key + 13, nullptr, 10) * 1024;
  struct sysinfo si;
  if (::sysinfo(&si) == 0) return (Bytes)si.freeram * si.mem_unit;
  return kUnlimited;
}

// What the control group of the process (and those above it) still allows.
Bytes CgroupRoom() {
  const std::string text = ReadSmallFile("/proc/self/cgroup");
  std::string path;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // The unified hierarchy's entry begins with "0::", so "0::/a/b" yields "/a/b"; without such an
    // entry the path stays empty and no limit applies.
    if (text.compare(at, 3, "0::") == 0) path = text.substr(at + 3, end - at - 3);
    at = end + 1;
  }
  Bytes room = kUnlimited;
  if (path.empty()) return room;
  // Goes from the group up to the root, as in /a/b, /a, /, because a limit on any level binds the
  // groups below it; the smallest room wins.
  for (;;) {
    std::string dir = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    Bytes max = ReadNumber(dir + "/memory.max");
    if (max != kUnlimited) {
      Bytes used = ReadNumber(dir + "/memory.current");
      // Usage that cannot be read counts as no room, and usage above the limit must not reach the
      // unsigned subtraction, where it would wrap to a huge number.
      room = std::min(room, used == kUnlimited || used > max ? 0 : max - used);
    }
    if (path == "/" || path.empty()) break;
    size_t slash = path.find_last_of('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return room;
}

// What the address-space limit still allows.
Bytes AddressSpaceRoom() {
  struct rlimit rl;
  if (::getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return kUnlimited;
  // The first field of statm is the size of the whole address space in pages, the quantity
  // RLIMIT_AS bounds.
  const Bytes pages = std::strtoull(ReadSmallFile("/proc/self/statm").c_str(), nullptr, 10);
  Bytes used = pages * (Bytes)::sysconf(_SC_PAGESIZE);
  return used >= rl.rlim_cur ? 0 : rl.rlim_cur - used;
}

// A non-empty OS2_TOTAVAILMEM replaces the measurement. Base 0 accepts hexadecimal too, so
// 0x100000 means 1048576 bytes; text that is no number gives 0.
ULONG TotalAvailableMemory() {
  if (const char* v = std::getenv("OS2_TOTAVAILMEM"); v && *v) {
    Bytes n = std::strtoull(v, nullptr, 0);
    return (ULONG)std::min<Bytes>(n, 0xFFFFFFFFull);
  }
  // The tightest of the three bounds counts, capped to what 32 bits hold: 6 GB of room is reported
  // as 4294967295.
  Bytes room = std::min({MemAvailable(), CgroupRoom(), AddressSpaceRoom()});
  return (ULONG)std::min<Bytes>(room, 0xFFFFFFFFull);
}

// An index without a case gives 0, which the caller cannot tell from a true 0.
ULONG Value(ULONG index) {
  switch (index) {
    case QSV_MAX_PATH_LENGTH: return CCHMAXPATH;
    case QSV_MAX_TEXT_SESSIONS: return 16;
    case QSV_MAX_PM_SESSIONS: return 16;
    case QSV_MAX_VDM_SESSIONS: return 0;
    // Drives are numbered from 1 for A, so 'C' gives 3.
    case QSV_BOOT_DRIVE: return (ULONG)(BootDrive() - 'A' + 1);
    case QSV_DYN_PRI_VARIATION: return 1;
    case QSV_MAX_WAIT: return 3;
    case QSV_MIN_SLICE: return 32;
    case QSV_MAX_SLICE: return 248;
    case QSV_PAGE_SIZE: return 4096;
    case QSV_VERSION_MAJOR: return 20;
    case QSV_VERSION_MINOR: return 30;
    case QSV_VERSION_REVISION: return 0;
    case QSV_MS_COUNT: {
      struct timespec ts;
      ::clock_gettime(CLOCK_MONOTONIC, &ts);
      // Only the low 32 bits are kept, so the count wraps to 0 after about 49.7 days.
      return (ULONG)((unsigned long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
    }
    case QSV_TIME_LOW: return (ULONG)((unsigned long long)::time(nullptr) & 0xFFFFFFFFu);
    case QSV_TIME_HIGH: return (ULONG)((unsigned long long)::time(nullptr) >> 32);
    case QSV_TOTPHYSMEM:
    case QSV_TOTRESMEM: {
      struct sysinfo si;
      if (::sysinfo(&si) != 0) return 0;
      return (ULONG)std::min<Bytes>((Bytes)si.totalram * si.mem_unit, 0xFFFFFFFFull);
    }
    case QSV_TOTAVAILMEM:
    case QSV_MAXPRMEM:
    case QSV_MAXSHMEM: return TotalAvailableMemory();
    case QSV_TIMER_INTERVAL: return 310;  // tenths of a millisecond, as the platform counts
    case QSV_MAX_COMP_LENGTH: return CCHMAXPATHCOMP - 1;
  }
  return 0;
}

}  // namespace
}  // namespace doscalls

using namespace doscalls;

// Both ends of the range count: iStart 5 and iLast 7 store three ULONGs, in index order. A buffer
// too small for all of them is left untouched.
extern "C" APIRET APIENTRY DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf) {
  OS2_ENTER();
  // With iStart <= iLast <= QSV_MAX assured here, the count below can neither wrap nor be 0.
  if (!pBuf || iStart < 1 || iLast > QSV_MAX || iStart > iLast) return ERROR_INVALID_PARAMETER;
  ULONG count = iLast - iStart + 1;
  if (cbBuf < count * sizeof(ULONG)) return ERROR_BUFFER_OVERFLOW;
  for (ULONG i = 0; i < count; ++i) {
    ULONG v = Value(iStart + i);
    // Copied bytewise, so pBuf need not be aligned for a ULONG.
    std::memcpy((BYTE*)pBuf + i * sizeof(ULONG), &v, sizeof v);
  }
  return NO_ERROR;
}
