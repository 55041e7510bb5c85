// The worker thread: the chosen groups' trees copied disk by disk, the
// progress and status line kept moving, the post-copy actions noted, the
// desktop objects created.
#include <cstdio>
#include <cstring>
#include <memory>

#include "Ascii.h"
#include "engine/engine_internal.h"
#include "engine/macros/macros.h"
#include "frontend/frontend.h"

COPYOPS CopyOps = {DosFindFirst, DosFindNext, DosFindClose, DosCreateDir, DosCopy, DosResetBuffer};
thread_local BOOL OnInstallWorker;

namespace {

[[nodiscard]] BOOL Lookup(PCSZ section, PCSZ key, PSZ value) {
  value[0] = '\0';  // a missing key never leaves the previous value behind
  PCSZ line = nullptr;
  return ProfileGetString(Control.controlBuffer.text, section, key, &line, value) == PROFILE_FOUND;
}

// a + separator + b into a buffer of size bytes; FALSE when it does not fit.
[[nodiscard]] BOOL JoinPath(PSZ target, size_t size, PCSZ a, PCSZ separator, PCSZ b) {
  const int n = std::snprintf(target, size, "%s%s%s", a, separator, b);
  return n >= 0 && static_cast<size_t>(n) < size;
}

// The working state of one level of a tree, kept off the worker's stack so
// that a deep tree cannot exhaust it.
struct TreeLevel {
  FILEFINDBUF3 found;
  CHAR pattern[CCHMAXPATH];
  CHAR source[CCHMAXPATH];
  CHAR target[CCHMAXPATH];
};

BOOL DirectoryExists(PCSZ path) {
  HDIR search = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  const APIRET rc = CopyOps.findFirst(path, &search, MUST_HAVE_DIRECTORY | FILE_DIRECTORY, &found,
                                      sizeof found, &count, FIL_STANDARD);
  if (rc == NO_ERROR) (void)CopyOps.findClose(search);  // releases only
  return rc == NO_ERROR && count > 0;
}

void PostToStatus(ULONG msg, MPARAM mp1) { WinPostMsg(InstallRun.statusWindow, msg, mp1, MPVOID); }

// Names the files of the group's batch that wait for it; a file that could
// not be named after all is not installed, and the failure names it.
BOOL GroupFilesNamed(void) {
  CHAR unnamed[CCHMAXPATH] = "";
  const APIRET rc = Os2EndCopyBatch(unnamed, sizeof unnamed);
  if (rc == NO_ERROR) return TRUE;
  if (unnamed[0]) RecordFailure("Cannot write file", unnamed, rc);
  else RecordFailure("Cannot write the installed files to", Control.targetPath, rc);
  return FALSE;
}

}  // namespace

// What stopped the copy, kept for the message that ends the installation:
// the first failure only, whichever thread met it, as the others may be no
// more than its consequences. It answers rc for a caller to pass on; one
// that has it already may drop it.
APIRET RecordFailure(PCSZ what, PCSZ path, APIRET rc) {
  std::lock_guard hold(InstallRun.failLock);
  if (InstallRun.failCode != NO_ERROR) return rc;
  std::snprintf(InstallRun.failText, sizeof InstallRun.failText, "%s %s: %s (error %lu)", what,
                path, ErrorReason(rc), static_cast<unsigned long>(rc));
  InstallRun.failCode = rc;
  return rc;
}

PCSZ ErrorReason(APIRET rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_PATH_NOT_FOUND: return "path not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_NOT_READY: return "drive not ready";
    case ERROR_SHARING_VIOLATION: return "file in use";
    case ERROR_DISK_FULL: return "disk full";
    case ERROR_WRITE_FAULT: return "write fault";
    case ERROR_READ_FAULT: return "read fault";
    case ERROR_FILENAME_EXCED_RANGE: return "name too long";
    case ERROR_CURRENT_DIRECTORY: return "target inside its source";
    case ERROR_NOT_SAME_DEVICE: return "a link to outside the source medium";
    case ERROR_BAD_PATHNAME: return "a link that loops";
    case ERROR_MOD_NOT_FOUND: return "module not found";
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_INVALID_EXE_SIGNATURE: return "not a module";
    case ERROR_INIT_ROUTINE_FAILED: return "its initialisation failed";
    default: return "error";
  }
}

PCSZ NextListItem(PCSZ pszList, PSZ pszItem, ULONG cbItem) {
  pszItem[0] = '\0';
  if (!pszList) return nullptr;
  while (*pszList == ';' || *pszList == ',') ++pszList;
  if (!*pszList) return nullptr;
  ULONG length = 0;
  while (pszList[length] && pszList[length] != ';' && pszList[length] != ',') ++length;
  const ULONG copied = length < cbItem ? length : cbItem - 1;
  std::memcpy(pszItem, pszList, copied);
  pszItem[copied] = '\0';
  return pszList + length;
}

BOOL PathWithin(PCSZ pszInner, PCSZ pszOuter) {
  size_t outer = std::strlen(pszOuter);
  while (outer > 0 && FoldPathChar(pszOuter[outer - 1]) == '\\') --outer;
  if (outer == 0) return FALSE;
  for (size_t i = 0; i < outer; ++i)
    if (FoldPathChar(pszInner[i]) != FoldPathChar(pszOuter[i])) return FALSE;
  return pszInner[outer] == '\0' || FoldPathChar(pszInner[outer]) == '\\';
}

BOOL ReadGroupDirs(PCSZ pszSection, PSZ pszSources, PSZ pszTargets) {
  CHAR value[PROFILE_VALUE_SIZE];
  pszSources[0] = pszTargets[0] = '\0';
  // A group without both lists has nothing to copy.
  if (!Lookup(pszSection, "SourceDir", value)) return TRUE;
  if (!ExpandMacros(&Control, pszSources, MACRO_VALUE_SIZE, value)) return FALSE;
  if (!Lookup(pszSection, "TargetDir", value)) {
    pszSources[0] = '\0';
    return TRUE;
  }
  return ExpandMacros(&Control, pszTargets, MACRO_VALUE_SIZE, value) != 0;
}

APIRET CheckCopyPairs(const USHORT* groups, ULONG count) {
  CHAR sources[MACRO_VALUE_SIZE], targets[MACRO_VALUE_SIZE];
  CHAR source[MACRO_VALUE_SIZE], target[MACRO_VALUE_SIZE];
  for (ULONG k = 0; k <= count; ++k) {
    const FeatureGroup& group = Control.groups[k == 0 ? 0 : groups[k - 1]];
    if (group.size == 0 || !ReadGroupDirs(group.sectionName, sources, targets)) continue;
    PCSZ nextSource = sources;
    PCSZ nextTarget = targets;
    while ((nextSource = NextListItem(nextSource, source, sizeof source)) &&
           (nextTarget = NextListItem(nextTarget, target, sizeof target)))
      if (PathWithin(target, source)) return ERROR_CURRENT_DIRECTORY;
  }
  return NO_ERROR;
}

// The bar moves a few times a second, as a person sees it move; more often,
// its repaints would only hold the copy up. A step not drawn now is drawn
// with the next one, from the latest value.
// Of the worker and the copiers asking at one moment, one is let post.
BOOL WorkerMayPost(std::atomic<ULONG>* last, BOOL force) {
  constexpr ULONG kInterval = 50;  // ms
  ULONG now = 0;
  // A failed query counts as 0 ms: only the pacing of the bar is off.
  (void)DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &now, sizeof now);
  ULONG seen = *last;
  if (force) {
    *last = now;
    return TRUE;
  }
  return now - seen >= kInterval && last->compare_exchange_strong(seen, now);
}

// The status line always gets the latest text, so a long copy shows its own
// file; a text written while the last one is on its way goes with it.
void WriteStatusText(PCSZ pszText) {
  std::lock_guard lock(InstallRun.statusLock);
  std::snprintf(InstallRun.statusText, sizeof InstallRun.statusText, "%s", pszText);
}

void PostWrittenStatusText(void) {
  if (!InstallRun.statusPosted.exchange(1))
    PostToStatus(SDM_STATUSTEXT, MPFROMP(InstallRun.statusText));
}

void PostStatusText(PCSZ pszText) {
  WriteStatusText(pszText);
  PostWrittenStatusText();
}

APIRET CopyTree(PCSZ pszSource, PCSZ pszTarget) {
  if (PathWithin(pszTarget, pszSource))
    return RecordFailure("Cannot copy", pszSource, ERROR_CURRENT_DIRECTORY);
  if (!DirectoryExists(pszTarget)) {
    const APIRET rc = CopyOps.createDir(pszTarget, nullptr);
    if (rc != NO_ERROR && !DirectoryExists(pszTarget))
      return RecordFailure("Cannot create directory", pszTarget, rc);
  }

  auto level = std::make_unique<TreeLevel>();
  if (!JoinPath(level->pattern, sizeof level->pattern, pszSource, "\\", "*.*"))
    return RecordFailure("Cannot read directory", pszSource, ERROR_FILENAME_EXCED_RANGE);
  HDIR search = HDIR_CREATE;
  ULONG count = 1;
  APIRET rc = CopyOps.findFirst(level->pattern, &search,
                                FILE_ARCHIVED | FILE_DIRECTORY | FILE_READONLY, &level->found,
                                sizeof level->found, &count, FIL_STANDARD);
  if (rc != NO_ERROR) {
    // An empty source directory has nothing to copy; a missing one, or one
    // that cannot be read, would leave its files uninstalled unsaid.
    if (rc == ERROR_NO_MORE_FILES || rc == ERROR_FILE_NOT_FOUND) return NO_ERROR;
    return RecordFailure("Cannot read directory", pszSource, rc);
  }
  // A path of CCHMAXPATH characters holds at most half as many levels.
  if (InstallRun.openSearches >= sizeof InstallRun.searches / sizeof InstallRun.searches[0]) {
    (void)CopyOps.findClose(search);  // the depth is the error answered
    return RecordFailure("Cannot read directory", pszSource, ERROR_FILENAME_EXCED_RANGE);
  }
  InstallRun.searches[InstallRun.openSearches++] = search;

  APIRET result = NO_ERROR;
  while (rc == NO_ERROR && count > 0 && result == NO_ERROR) {
    PCSZ name = level->found.achName;
    const BOOL dots = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    if (!dots) {
      if (!JoinPath(level->source, sizeof level->source, pszSource, "\\", name) ||
          !JoinPath(level->target, sizeof level->target, pszTarget, "\\", name)) {
        result = RecordFailure("Cannot copy", level->source[0] ? level->source : name,
                               ERROR_FILENAME_EXCED_RANGE);
        break;
      }
      if (level->found.attrFile & FILE_DIRECTORY) {
        result = CopyTree(level->source, level->target);
      } else {
        // A copy that failed in the crew is recorded there; its code ends the walk.
        result = CrewCopy(level->source, level->target, level->found.cbFile / 1024);
      }
    }
    count = 1;
    rc = CopyOps.findNext(search, &level->found, sizeof level->found, &count);
    // Only "no more files" ends a listing: any other answer would leave
    // the rest of the folder uncopied and the installation called a success.
    if (rc != NO_ERROR && rc != ERROR_NO_MORE_FILES && result == NO_ERROR)
      result = RecordFailure("Cannot read directory", pszSource, rc);
  }
  --InstallRun.openSearches;
  (void)CopyOps.findClose(search);  // releases only: the listing's own answer is above
  return result;
}

namespace {

// The crew has finished every file it started before the dialog hears how
// the run ended, and then ends.
void EndRun(ULONG msg, MPARAM mp1) {
  CrewDismiss();
  PostToStatus(msg, mp1);
}

}  // namespace

void APIENTRY InstallWorker(ULONG_PTR) {
  OnInstallWorker = TRUE;
  USHORT disk = 1;
  ULONG total = 0;
  CHAR value[PROFILE_VALUE_SIZE];
  CHAR sources[MACRO_VALUE_SIZE], targets[MACRO_VALUE_SIZE];
  CHAR source[MACRO_VALUE_SIZE], target[MACRO_VALUE_SIZE];

  for (USHORT i = 0; i <= Control.groupCount; ++i) {
    const FeatureGroup& group = Control.groups[i];
    if (!group.selected || group.size == 0) continue;
    if (!EnsureDisk(group.sectionName, &disk)) {
      InstallRun.lastDisk = disk;
      EndRun(WM_COMMAND, MPFROMSHORT(DID_CANCEL));
      return;
    }
    InstallRun.lastDisk = disk;
    if (!ReadGroupDirs(group.sectionName, sources, targets)) {
      RecordFailure("Cannot expand the directories of", group.sectionName,
                    ERROR_FILENAME_EXCED_RANGE);
      EndRun(SDM_FAILED, MPVOID);
      return;
    }
    // The crew copies the files; each pair of folders is finished before
    // the next is listed, as a later pair may copy what an earlier one
    // installed.
    PCSZ nextSource = sources;
    PCSZ nextTarget = targets;
    while ((nextSource = NextListItem(nextSource, source, sizeof source)) &&
           (nextTarget = NextListItem(nextTarget, target, sizeof target))) {
      if (CopyTree(source, target) != NO_ERROR || CrewFinished() != NO_ERROR) {
        EndRun(SDM_FAILED, MPVOID);
        return;
      }
    }
    // Whatever follows (the next disk's prompt, the next group, the end)
    // finds every file of the group under its name: the crew's copies get
    // their names a batch at a time once their bytes are on disk, and the
    // last batches here.
    if (!GroupFilesNamed()) {
      EndRun(SDM_FAILED, MPVOID);
      return;
    }
    total += group.size;
    ProgressDraw(total);

    if (Lookup(group.sectionName, "Minstall", value) && EqualsIgnoreCase(value, "TRUE"))
      InstallRun.runMinstall = 1;
    if (i > 0) {
      if (Lookup(group.sectionName, "WPObject", value)) InstallRun.createObjects = 1;
    } else if (Lookup(group.sectionName, "ForceWorkplace", value) &&
               EqualsIgnoreCase(value, "TRUE")) {
      InstallRun.createObjects = 1;
    }
  }

  if (InstallRun.createObjects) {
    PostStatusText("Creating desktop folder....");
    for (USHORT j = 0; j <= Control.groupCount; ++j) {
      const FeatureGroup& group = Control.groups[j];
      if (!group.selected || !Lookup(group.sectionName, "WPObject", value)) continue;
      StripDelimiters(value);
      CreateDesktopObjects(value);
    }
  }
  // The installed files are on disk before the installation says it
  // succeeded: one flush of everything written, which also answers a write
  // the disk could not take after all.
  if (const APIRET rc = CopyOps.flush(DRB_ALL_FILES); rc != NO_ERROR) {
    RecordFailure("Cannot write the installed files to", Control.targetPath, rc);
    EndRun(SDM_FAILED, MPVOID);
    return;
  }
  EndRun(SDM_DONE, MPVOID);
}
