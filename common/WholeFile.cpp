/* WriteFileWhole and CopyFileWhole: a scratch file beside the target,
 * flushed, then moved or copied over the target, and the move flushed. */
#include "WholeFile.h"

#include <cstring>

namespace {

/* The target's name with its last character made '~' (CONFIG.SY~): beside
 * it, so that the move stays on its drive. */
[[nodiscard]] APIRET ScratchNameOf(PCSZ pszTarget, PCHAR pszScratch) {
  const size_t length = std::strlen(pszTarget);
  if (length == 0 || length >= CCHMAXPATH) return ERROR_FILENAME_EXCED_RANGE;
  const char last = pszTarget[length - 1];
  if (last == '\\' || last == '/' || last == ':') return ERROR_INVALID_NAME;
  std::memcpy(pszScratch, pszTarget, length + 1);
  pszScratch[length - 1] = '~';
  return NO_ERROR;
}

[[nodiscard]] APIRET FlushFile(PCSZ pszPath) {
  HFILE file = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(pszPath, &file, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_NOINHERIT, nullptr);
  if (rc != NO_ERROR) return rc;
  rc = DosResetBuffer(file);
  const APIRET closed = DosClose(file);
  return rc != NO_ERROR ? rc : closed;
}

/* The flushed scratch file takes the target's place. A new target is the
 * scratch file renamed; an existing one is replaced by the base services'
 * copy, which puts it in place only when it is whole and on disk (their
 * move never replaces a file). */
[[nodiscard]] APIRET PlaceScratch(PCSZ pszScratch, PCSZ pszTarget) {
  APIRET rc = DosMove(pszScratch, pszTarget);
  if (rc == NO_ERROR) return DosResetBuffer(DRB_ALL_FILES);
  if (rc == ERROR_ACCESS_DENIED) rc = DosCopy(pszScratch, pszTarget, DCPY_EXISTING);
  // A scratch file left behind harms nothing: the next write replaces it.
  (void)DosDelete(pszScratch);
  return rc;
}

}  // namespace

APIRET WriteFileWhole(PCSZ pszTarget, const void* pBytes, ULONG cbBytes) {
  CHAR scratch[CCHMAXPATH];
  APIRET rc = ScratchNameOf(pszTarget, scratch);
  if (rc != NO_ERROR) return rc;
  HFILE file = 0;
  ULONG action = 0;
  rc = DosOpen(scratch, &file, &action, 0, FILE_NORMAL,
               OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
               OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE | OPEN_FLAGS_NOINHERIT, nullptr);
  if (rc != NO_ERROR) return rc;
  ULONG written = 0;
  rc = cbBytes ? DosWrite(file, pBytes, cbBytes, &written) : NO_ERROR;
  if (rc == NO_ERROR && written != cbBytes) rc = ERROR_DISK_FULL;
  if (rc == NO_ERROR) rc = DosResetBuffer(file);
  const APIRET closed = DosClose(file);
  if (rc == NO_ERROR) rc = closed;
  if (rc != NO_ERROR) {
    (void)DosDelete(scratch);  // the failure is the answer; a scratch file harms nothing
    return rc;
  }
  return PlaceScratch(scratch, pszTarget);
}

APIRET CopyFileWhole(PCSZ pszSource, PCSZ pszTarget) {
  CHAR scratch[CCHMAXPATH];
  APIRET rc = ScratchNameOf(pszTarget, scratch);
  if (rc != NO_ERROR) return rc;
  // The copy leaves no part of a file under the scratch name either.
  rc = DosCopy(pszSource, scratch, DCPY_EXISTING);
  if (rc == NO_ERROR) rc = FlushFile(scratch);
  if (rc != NO_ERROR) {
    (void)DosDelete(scratch);  // the failure is the answer; a scratch file harms nothing
    return rc;
  }
  return PlaceScratch(scratch, pszTarget);
}
