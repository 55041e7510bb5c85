// The main window's contents: the two feature lists, the space fields, the
// target directory, the buttons and the Install sequence.
#include <cstdio>
#include <cstring>

#include "Ascii.h"
#include "frontend/frontend.h"
#include "engine/engine.h"
#include "resources.h"

USHORT AvailableGroups[MAX_GROUP_SLOTS];
USHORT SelectedGroups[MAX_GROUP_SLOTS];
ULONG RequiredSpace;
ULONG FreeSpace;
ULONG DriveMap;

namespace {

// Set while the Install sequence runs: its boxes leave the main window
// usable, and a second press must not start a second installation.
BOOL installing;
// Set when the installation was not successful, for the exit code.
BOOL installFailed;

constexpr ULONG kInfoBoxStyle = MB_OK | MB_INFORMATION | MB_MOVEABLE;  // 0x4030

ULONG GroupCount(const USHORT* groups) {
  ULONG count = 0;
  while (count < MAX_GROUP_SLOTS && groups[count]) ++count;
  return count;
}

USHORT TakeGroup(USHORT* groups, ULONG index) {
  const USHORT group = groups[index];
  for (ULONG i = index; i + 1 < MAX_GROUP_SLOTS; ++i) groups[i] = groups[i + 1];
  groups[MAX_GROUP_SLOTS - 1] = 0;
  return group;
}

void AppendGroup(USHORT* groups, USHORT group) {
  const ULONG count = GroupCount(groups);
  if (count < MAX_GROUP_SLOTS) groups[count] = group;
}

void ShowKB(HWND hwnd, ULONG id, ULONG kb) {
  CHAR text[16];
  std::snprintf(text, sizeof text, "%luKB", static_cast<unsigned long>(kb));
  WinSetDlgItemText(hwnd, id, text);
}

USHORT* GroupsOf(ULONG listId) { return listId == IDL_AVAILABLE ? AvailableGroups : SelectedGroups; }

ULONG OtherList(ULONG listId) { return listId == IDL_AVAILABLE ? IDL_SELECTED : IDL_AVAILABLE; }

// One group changes lists: its size counts towards the required space while
// it stands in the list of features to be installed.
void MoveGroup(ULONG fromId, ULONG index) {
  USHORT* to = GroupsOf(OtherList(fromId));
  const USHORT group = TakeGroup(GroupsOf(fromId), index);
  AppendGroup(to, group);
  const ULONG size = Control.groups[group].size;
  RequiredSpace = to == SelectedGroups ? RequiredSpace + size : RequiredSpace - size;
}

void ReadItem(HWND hwnd, ULONG listId, SHORT index, CHAR (&text)[256]) {
  WinSendDlgItemMsg(hwnd, listId, LM_QUERYITEMTEXT, MPFROM2SHORT(index, sizeof text),
                    MPFROMP(text));
}

void AppendItem(HWND hwnd, ULONG listId, PCSZ text) {
  WinSendDlgItemMsg(hwnd, listId, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(text));
}

// Add and Remove: the selected items, in ascending order; the items leave
// their list only afterwards, from the highest index down.
void MoveSelectedItems(HWND hwnd, ULONG fromId) {
  SHORT moved[MAX_GROUP_SLOTS];
  ULONG count = 0;
  SHORT index = LIT_FIRST;
  while (count < MAX_GROUP_SLOTS) {
    index = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, fromId, LM_QUERYSELECTION, MPFROMSHORT(index),
                                           MPVOID));
    if (index < 0 || static_cast<ULONG>(index) - count >= GroupCount(GroupsOf(fromId))) break;
    CHAR text[256];
    ReadItem(hwnd, fromId, index, text);
    AppendItem(hwnd, OtherList(fromId), text);
    MoveGroup(fromId, static_cast<ULONG>(index) - count);
    moved[count++] = index;
  }
  while (count > 0)
    WinSendDlgItemMsg(hwnd, fromId, LM_DELETEITEM, MPFROMSHORT(moved[--count]), MPVOID);
}

void MoveAllItems(HWND hwnd, ULONG fromId) {
  const SHORT items =
      SHORT1FROMMR(WinSendDlgItemMsg(hwnd, fromId, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
  for (SHORT index = 0; index < items; ++index) {
    CHAR text[256];
    ReadItem(hwnd, fromId, index, text);
    AppendItem(hwnd, OtherList(fromId), text);
    if (GroupsOf(fromId)[0]) MoveGroup(fromId, 0);
  }
  for (SHORT index = items; index > 0; --index)
    WinSendDlgItemMsg(hwnd, fromId, LM_DELETEITEM, MPFROMSHORT(index - 1), MPVOID);
}

// Double click or Enter: the item under the cursor changes lists. An empty
// list has no cursor item, and then nothing moves.
BOOL MoveCursorItem(HWND hwnd, ULONG fromId) {
  const SHORT index = SHORT1FROMMR(
      WinSendDlgItemMsg(hwnd, fromId, LM_QUERYSELECTION, MPFROMSHORT(LIT_CURSOR), MPVOID));
  if (index < 0 || static_cast<ULONG>(index) >= GroupCount(GroupsOf(fromId))) return FALSE;
  CHAR text[256];
  ReadItem(hwnd, fromId, index, text);
  WinSendDlgItemMsg(hwnd, fromId, LM_DELETEITEM, MPFROMSHORT(index), MPVOID);
  AppendItem(hwnd, OtherList(fromId), text);
  MoveGroup(fromId, static_cast<ULONG>(index));
  return TRUE;
}

// The pair of buttons that move features out of a list: Add and All >>, or
// Remove and << All.
void EnableMovesFrom(HWND hwnd, ULONG listId, BOOL enable) {
  WinEnableControl(hwnd, listId == IDL_AVAILABLE ? IDB_ADD : IDB_REMOVE, enable);
  WinEnableControl(hwnd, listId == IDL_AVAILABLE ? IDB_ADDALL : IDB_REMOVEALL, enable);
}

// After features left list fromId: the buttons that move them back are
// enabled or not as the move decides (offerBack); the buttons that move out
// of fromId are disabled once it is empty, and otherwise stay as they were.
// Then the required space and the Install rule follow.
void AfterMove(HWND hwnd, ULONG fromId, BOOL offerBack) {
  EnableMovesFrom(hwnd, OtherList(fromId), offerBack);
  if (!GroupsOf(fromId)[0]) EnableMovesFrom(hwnd, fromId, FALSE);
  ShowKB(hwnd, IDE_REQUIRED, RequiredSpace);
  ApplyInstallRule(hwnd);
}

BOOL InstallAllowed(void) {
  return RequiredSpace > Control.groups[0].size && FreeSpace > RequiredSpace;
}

void InstallSequence(HWND hwnd) {
  // Without a product there is nothing to install, whatever sent the command.
  if (installing || !Control.controlBuffer.text) return;
  installing = TRUE;
  WinEnableControl(hwnd, IDB_INSTALL, FALSE);

  WinQueryDlgItemText(hwnd, IDE_TARGET, sizeof Control.targetPath, Control.targetPath);
  AsciiStrToUpper(Control.targetPath);

  // The target may have been typed just now, without leaving the field:
  // its drive's free space decides, not that of the target shown before.
  CHAR path[sizeof Control.targetPath];
  std::memcpy(path, Control.targetPath, sizeof path);
  ShowFreeSpace(hwnd, path);
  // Too little room sends the user back to the field; a target the check
  // refuses (no such drive, no directory) is told why.
  const BOOL onDrive = TargetPathWellFormed(Control.targetPath) &&
                       (DriveMap & (1UL << (Control.targetPath[0] - 'A')));
  BOOL go = !onDrive || InstallAllowed();
  // The target drive takes the target's letter before the check, which
  // expands the copy lists with it.
  if (go) {
    Control.targetDrive[0] = Control.targetPath[0];
    go = ValidateTargetPath(Control.targetPath);
  }
  if (!go) {
    installing = FALSE;
    ApplyInstallRule(hwnd);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, IDE_TARGET));
    return;
  }

  const ULONG chosen = GroupCount(SelectedGroups);
  for (ULONG i = 0; i < chosen; ++i) Control.groups[SelectedGroups[i]].selected = 1;

  if (StartInstallation()) {
    // The files are installed either way: a DLL that could not be called
    // has been named to the user, and the platform installer that cannot
    // be started is passed over without a word.
    (void)RunInstallDlls();
    (void)StartMinstall();
  } else {
    installFailed = TRUE;
    WinMessageBox(HWND_DESKTOP, hwndMain, "Installation not successfull!",
                  "Installation Information", 0, kInfoBoxStyle);
  }
  WinPostMsg(hwndMain, WM_QUIT, MPVOID, MPVOID);
}

// A control file that is not there at all gets the same word as one that
// cannot be read: an empty window alone would leave the user guessing.
BOOL ControlFileMissing(void) {
  HDIR search = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  const APIRET rc = DosFindFirst(ControlFilePath(), &search, FILE_ARCHIVED | FILE_READONLY, &found,
                                 sizeof found, &count, FIL_STANDARD);
  if (rc == NO_ERROR) (void)DosFindClose(search);  // releases only
  return rc != NO_ERROR;
}

}  // namespace

int InstallExitCode(void) { return installFailed ? 1 : 0; }

void ApplyInstallRule(HWND hwnd) {
  WinEnableControl(hwnd, IDB_INSTALL, !installing && InstallAllowed());
}

void InitMainWindow(HWND hwnd) {
  installing = FALSE;
  installFailed = FALSE;
  ULONG disk = 0, map = 0;
  // The source drive is the current one: without it there is no source to
  // name (drive "@:"), and the product is not loaded, as when the control
  // file's place could not be made current.
  const BOOL sourceKnown = DosQueryCurrentDisk(&disk, &map) == NO_ERROR;
  Control.sourceDrive[0] = static_cast<CHAR>('@' + disk);
  Control.sourceDrive[1] = ':';
  Control.sourceDrive[2] = '\0';
  Control.sourceOnFixedDisk = disk > 2;

  BYTE directory[257] = {};
  ULONG cb = sizeof directory;
  if (DosQueryCurrentDir(disk, directory, &cb) != NO_ERROR) directory[0] = '\0';
  std::snprintf(Control.sourcePath, sizeof Control.sourcePath, directory[0] ? "%s\\%s" : "%s",
                Control.sourceDrive, reinterpret_cast<PCSZ>(directory));

  if (!sourceKnown || !ControlFilePlaceCurrent()) {
    ReportError(CONTROL_ERROR_TEXT);
    return;
  }
  if (!LoadControlFile(&Control, ControlFilePath())) {
    if (ControlFileMissing()) ReportError(CONTROL_ERROR_TEXT);
    return;
  }

  (void)DosQueryCurrentDisk(&disk, &DriveMap);  // a failed query leaves no drive to install to
  std::memset(SelectedGroups, 0, sizeof SelectedGroups);
  std::memset(AvailableGroups, 0, sizeof AvailableGroups);
  for (USHORT i = 1; i <= Control.groupCount && i <= MAX_GROUP_SLOTS; ++i) {
    WinSendDlgItemMsg(hwnd, IDL_AVAILABLE, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                      MPFROMP(Control.groups[i].title));
    AvailableGroups[i - 1] = i;
  }
  RequiredSpace = Control.groups[0].size;
  ShowKB(hwnd, IDE_REQUIRED, RequiredSpace);
  WinSendDlgItemMsg(hwnd, IDE_TARGET, EM_SETTEXTLIMIT, MPFROMSHORT(257), MPVOID);
  WinSendDlgItemMsg(hwnd, IDE_TITLE, EM_SETTEXTLIMIT, MPFROMSHORT(257), MPVOID);
  WinSetDlgItemText(hwnd, IDE_TITLE, Control.title);

  CHAR target[CCHMAXPATH] = {};
  PCSZ value = nullptr;
  if (Control.baseDirectoryVariable[0] &&
      DosScanEnv(Control.baseDirectoryVariable, &value) == NO_ERROR && value) {
    size_t length = 0;
    while (value[length] && value[length] != ';' && length + 1 < sizeof target) ++length;
    std::memcpy(target, value, length);
  } else {
    std::snprintf(target, sizeof target, "%s", Control.baseDirectory);
  }
  WinSetDlgItemText(hwnd, IDE_TARGET, target);
  ShowFreeSpace(hwnd, target);
}

void ShowFreeSpace(HWND hwnd, PSZ pszPath) {
  AsciiStrToUpper(pszPath);
  ULONG drive = 0;
  if (pszPath[0] >= 'A' && pszPath[0] <= 'Z' && pszPath[1] == ':') {
    drive = static_cast<ULONG>(pszPath[0] - '@');
    if (!(DriveMap & (1UL << (drive - 1)))) drive = 0;
  }
  FreeSpace = 0;
  union {
    FSALLOCATE alloc;
    BYTE bytes[80];
  } info = {};
  if (drive && DosQueryFSInfo(drive, FSIL_ALLOC, &info, sizeof info) == NO_ERROR) {
    // Today's disks hold more than 4 GiB: counted in 64 bits, shown in KB
    // and capped at the largest number the field and the rule compare.
    const unsigned long long kb = static_cast<unsigned long long>(info.alloc.cSectorUnit) *
                                  info.alloc.cUnitAvail * info.alloc.cbSector / 1024;
    FreeSpace = kb > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<ULONG>(kb);
  }
  ShowKB(hwnd, IDE_FREESPACE, FreeSpace);
}

BOOL HandleCommand(HWND hwnd, USHORT command) {
  switch (command) {
    case IDB_INSTALL:
      InstallSequence(hwnd);
      return TRUE;
    case DID_CANCEL:
      WinPostMsg(hwndMain, WM_QUIT, MPVOID, MPVOID);
      return TRUE;
    case IDB_HELP:
      WinMessageBox(HWND_DESKTOP, hwndMain, "Sorry! Feature not implemented yet!",
                    "Installation Information", 0, kInfoBoxStyle);
      return TRUE;
    case IDB_ADD:
      MoveSelectedItems(hwnd, IDL_AVAILABLE);
      // Remove is offered by the space the chosen groups need, not by their
      // number: groups of 0 KB alone leave it disabled (a double click
      // still moves one back).
      AfterMove(hwnd, IDL_AVAILABLE, RequiredSpace > Control.groups[0].size);
      return TRUE;
    case IDB_REMOVE:
      MoveSelectedItems(hwnd, IDL_SELECTED);
      AfterMove(hwnd, IDL_SELECTED, AvailableGroups[0] != 0);  // by number, even of 0 KB
      return TRUE;
    // All >> and << All offer the way back whatever they moved, even in a
    // window whose control file did not load.
    case IDB_ADDALL:
      MoveAllItems(hwnd, IDL_AVAILABLE);
      AfterMove(hwnd, IDL_AVAILABLE, TRUE);
      return TRUE;
    case IDB_REMOVEALL:
      MoveAllItems(hwnd, IDL_SELECTED);
      AfterMove(hwnd, IDL_SELECTED, TRUE);
      return TRUE;
    case IDM_PRODUCTINFO:
      zvLoadAboutBox(1, hwndMain, "Product Information", 0, IDR_ABOUTBOX, 1);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL HandleControl(HWND hwnd, USHORT id, USHORT code, HWND hwndControl) {
  if (id == IDE_TARGET) {
    if (code == EN_KILLFOCUS) {
      CHAR path[256];
      WinQueryDlgItemText(hwnd, IDE_TARGET, sizeof path, path);
      ShowFreeSpace(hwnd, path);
      ApplyInstallRule(hwnd);
    }
    return TRUE;
  }
  if ((id == IDL_AVAILABLE || id == IDL_SELECTED) && code == LN_ENTER) {
    // The item just moved can always go back.
    if (MoveCursorItem(hwnd, id)) AfterMove(hwnd, id, TRUE);
    return TRUE;
  }
  return FALSE;
}
