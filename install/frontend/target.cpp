// The target directory: checked, confirmed when it exists, created when it
// does not.
#include "frontend/frontend.h"
#include "engine/engine.h"

namespace {

constexpr PCSZ kInvalidTarget =
    "Invalid target path name specified! Include drive and directory in path name";
constexpr PCSZ kTargetInSource =
    "Invalid target path name specified! The target lies inside a source directory";

ULONG GroupCountOf(const USHORT* groups) {
  ULONG count = 0;
  while (count < MAX_GROUP_SLOTS && groups[count]) ++count;
  return count;
}

}  // namespace

// A drive letter, ':', '\' and a non-empty rest. Wildcards would copy to no
// real directory, and ',' and ';' separate the items of the control file's
// lists, where the target path is expanded.
BOOL TargetPathWellFormed(PCSZ pszPath) {
  if (!(pszPath[0] >= 'A' && pszPath[0] <= 'Z') || pszPath[1] != ':' || pszPath[2] != '\\' ||
      !pszPath[3])
    return FALSE;
  for (PCSZ p = pszPath + 3; *p; ++p)
    if (*p == '*' || *p == '?' || *p == ',' || *p == ';') return FALSE;
  return TRUE;
}

ULONG ValidateTargetPath(PSZ pszPath) {
  if (!TargetPathWellFormed(pszPath) || !(DriveMap & (1UL << (pszPath[0] - 'A')))) {
    ReportError(kInvalidTarget);
    return 0;
  }
  // Copying a tree into itself would never end and could overwrite the
  // very files it reads.
  if (CheckCopyPairs(SelectedGroups, GroupCountOf(SelectedGroups)) != NO_ERROR) {
    ReportError(kTargetInSource);
    return 0;
  }

  HDIR search = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  const APIRET rc = DosFindFirst(pszPath, &search, MUST_HAVE_DIRECTORY | FILE_DIRECTORY, &found,
                                 sizeof found, &count, FIL_STANDARD);
  if (rc == NO_ERROR) (void)DosFindClose(search);  // releases only
  if (rc == NO_ERROR && count > 0) {
    const ULONG answer = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP,
                                       "Files would be installed to existing directory!",
                                       "Installation Warning", 0, MB_OKCANCEL | MB_MOVEABLE);
    return answer == MBID_OK;
  }
  if (DosCreateDir(pszPath, nullptr) == NO_ERROR) return 1;
  ReportError(kInvalidTarget);
  return 0;
}
