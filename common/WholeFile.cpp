/* WholeFileWrite and WholeFilePlace: a scratch file beside the target, then
 * Os2ReplaceFile, which makes its data durable, renames it over the target
 * and makes the folder durable. */
#include "WholeFile.h"

#include <cstring>

namespace {

/* The target's name with its last character made '~' (CONFIG.SY~), or '$'
 * where it is '~' already, so that the scratch file is never the target
 * itself; beside it, so that the replacement stays on its drive. */
[[nodiscard]] APIRET ScratchNameOf(PCSZ pszTarget, WHOLEFILE* pwf) {
  const size_t length = std::strlen(pszTarget);
  if (length == 0 || length >= CCHMAXPATH) return ERROR_FILENAME_EXCED_RANGE;
  const char last = pszTarget[length - 1];
  if (last == '\\' || last == '/' || last == ':') return ERROR_INVALID_NAME;
  std::memcpy(pwf->szTarget, pszTarget, length + 1);
  std::memcpy(pwf->szScratch, pszTarget, length + 1);
  pwf->szScratch[length - 1] = last == '~' ? '$' : '~';
  return NO_ERROR;
}

[[nodiscard]] APIRET WritePieces(HFILE file, const FILEPIECE* pPieces, ULONG cPieces) {
  for (ULONG i = 0; i < cPieces; ++i) {
    if (pPieces[i].cbBytes == 0) continue;
    ULONG written = 0;
    const APIRET rc = DosWrite(file, pPieces[i].pBytes, pPieces[i].cbBytes, &written);
    if (rc != NO_ERROR) return rc;
    if (written != pPieces[i].cbBytes) return ERROR_DISK_FULL;
  }
  return NO_ERROR;
}

}  // namespace

APIRET WholeFileWrite(WHOLEFILE* pwf, PCSZ pszTarget, const FILEPIECE* pPieces, ULONG cPieces) {
  APIRET rc = ScratchNameOf(pszTarget, pwf);
  if (rc != NO_ERROR) return rc;
  HFILE file = 0;
  ULONG action = 0;
  rc = DosOpen(pwf->szScratch, &file, &action, 0, FILE_NORMAL,
               OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
               OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE | OPEN_FLAGS_NOINHERIT, nullptr);
  if (rc != NO_ERROR) return rc;
  rc = WritePieces(file, pPieces, cPieces);
  const APIRET closed = DosClose(file);
  if (rc == NO_ERROR) rc = closed;
  if (rc != NO_ERROR) WholeFileDrop(pwf);
  return rc;
}

APIRET WholeFilePlace(WHOLEFILE* pwf) {
  const APIRET rc = Os2ReplaceFile(pwf->szScratch, pwf->szTarget);
  if (rc != NO_ERROR) WholeFileDrop(pwf);
  return rc;
}

void WholeFileDrop(WHOLEFILE* pwf) {
  // A scratch file that will not go harms nothing: the next write replaces
  // it, and the failure that dropped it is the caller's answer.
  (void)DosDelete(pwf->szScratch);
}

APIRET WriteFileWhole(PCSZ pszTarget, const void* pBytes, ULONG cbBytes) {
  WHOLEFILE whole;
  const FILEPIECE piece = {pBytes, cbBytes};
  const APIRET rc = WholeFileWrite(&whole, pszTarget, &piece, 1);
  return rc != NO_ERROR ? rc : WholeFilePlace(&whole);
}

APIRET CopyFileWhole(PCSZ pszSource, PCSZ pszTarget) {
  WHOLEFILE whole;
  APIRET rc = ScratchNameOf(pszTarget, &whole);
  if (rc != NO_ERROR) return rc;
  // The copy leaves no part of a file under the scratch name either.
  rc = DosCopy(pszSource, whole.szScratch, DCPY_EXISTING);
  if (rc != NO_ERROR) {
    WholeFileDrop(&whole);  // one an earlier run left
    return rc;
  }
  return WholeFilePlace(&whole);
}
