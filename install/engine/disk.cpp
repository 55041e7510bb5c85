// The source disks: each group's disk asked for and its volume label
// checked, unless the product is installed from a fixed disk.
#include <cstdio>
#include <cstring>

#include "Ascii.h"
#include "engine/engine_internal.h"
#include "frontend/frontend.h"

namespace {

// The worker hands the question to the status dialog and waits for its
// answer; the event is reset before the question goes out, so an answer
// that comes before the wait begins is not lost. After the status dialog
// has closed (the installation DLLs' pass), the main thread asks itself.
[[nodiscard]] ULONG AskForDisk(USHORT disk) {
  if (!OnInstallWorker) {
    CHAR text[128];
    FormatDiskPrompt(text, sizeof text, disk);
    return WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "Alert", 0, kDiskPromptStyle);
  }
  ULONG posts = 0;
  (void)DosResetEventSem(hevDiskReleased, &posts);  // "already reset" is as good
  WinPostMsg(InstallRun.statusWindow, SDM_ASKDISK, MPFROMSHORT(disk), MPVOID);
  // A wait without a time limit ends only when the dialog has answered. One
  // that fails (a handle gone bad) has no answer to give: the last one, or
  // none, would let a disk pass unchecked, so it is a Cancel.
  if (DosWaitEventSem(hevDiskReleased, SEM_INDEFINITE_WAIT) != NO_ERROR) return MBID_CANCEL;
  return InstallRun.diskAnswer;
}

}  // namespace

void FormatDiskPrompt(PSZ text, ULONG size, USHORT disk) {
  std::snprintf(text, size,
                "Please insert disk %u in drive %s and press Ok to continue or Cancel to abort",
                static_cast<unsigned>(disk), Control.sourceDrive);
}

BOOL EnsureDisk(PCSZ pszSection, USHORT* pusDisk) {
  if (Control.sourceOnFixedDisk) return TRUE;
  CHAR value[PROFILE_VALUE_SIZE] = {};
  PCSZ line = nullptr;
  // A missing key leaves the value empty, which names no disk.
  (void)ProfileGetString(Control.controlBuffer.text, pszSection, "DiskNumber", &line, value);
  const USHORT disk = static_cast<USHORT>(DigitValue(value));
  if (disk == *pusDisk) return InstallRun.diskAnswer == 0;
  // A disk the control file does not describe has no label to check.
  if (disk < 1 || disk > Control.diskCount) return FALSE;

  const ULONG drive = static_cast<ULONG>(Control.sourceDrive[0] - '@');
  for (;;) {
    const ULONG answer = AskForDisk(disk);
    InstallRun.diskAnswer = answer;
    if (answer != MBID_OK) break;
    BYTE info[40] = {};
    const APIRET rc = DosQueryFSInfo(drive, FSIL_VOLSER, info, sizeof info);
    InstallRun.diskAnswer = rc;
    if (rc != NO_ERROR) continue;
    // Serial number, label length, label: the label is bounded by the buffer.
    CHAR label[sizeof info - 4];
    const ULONG length = info[4] < sizeof label - 1 ? info[4] : sizeof label - 1;
    std::memcpy(label, info + 5, length);
    label[length] = '\0';
    if (EqualsIgnoreCase(label, Control.disks[disk].label)) break;
  }
  if (InstallRun.diskAnswer == 0) *pusDisk = disk;
  return InstallRun.diskAnswer == 0;
}
