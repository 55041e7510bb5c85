// Errors and signals to the user: host errno values as the platform's codes,
// DosError, DosBeep, DosExit.
#include "doscalls_internal.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace doscalls {

APIRET ErrorFromErrno(int err, APIRET fallback) {
  switch (err) {
    case 0: return NO_ERROR;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_ACCESS_DENIED;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return ERROR_NOT_READY;
    case EIO: return fallback == ERROR_WRITE_FAULT ? ERROR_WRITE_FAULT : ERROR_READ_FAULT;
    default: return fallback;
  }
}

}  // namespace doscalls

namespace {

std::atomic<ULONG> g_beeps{0};
std::atomic<ULONG> g_hardErrors{FERR_ENABLEHARDERR};

}  // namespace

using namespace doscalls;

extern "C" {

APIRET APIENTRY DosError(ULONG error) {
  OS2_ENTER();
  if (error & ~(ULONG)(FERR_ENABLEHARDERR | FERR_DISABLEEXCEPTION)) return ERROR_INVALID_PARAMETER;
  // There are no hard-error pop-ups on this host; the setting is kept.
  g_hardErrors = error;
  return NO_ERROR;
}

APIRET APIENTRY DosBeep(ULONG freq, ULONG dur) {
  OS2_ENTER();
  if (freq < 0x25 || freq > 0x7FFF) return ERROR_INVALID_FREQUENCY;
  ++g_beeps;
  // The terminal's bell knows no pitch; a person hears one ring per beep,
  // spaced by its duration. Without a terminal the beep is only counted.
  if (::isatty(STDOUT_FILENO)) {
    (void)!::write(STDOUT_FILENO, "\a", 1);
    (void)DosSleep(dur > 1000 ? 1000 : dur);  // a sleep always runs out
  }
  return NO_ERROR;
}

ULONG APIENTRY Os2QueryBeepCount(void) {
  Os2SafePoint();
  return g_beeps;
}

void APIENTRY DosExit(ULONG action, ULONG result) {
  Os2SafePoint();
  if (action == EXIT_THREAD) ExitThisThread(result);
  TerminateModules();
  std::fflush(nullptr);
  std::exit((int)result);
}

}  // extern "C"
