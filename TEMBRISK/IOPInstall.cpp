/* IOPInstall: backs up the MMIO registry MMPMMMIO.INI of the multimedia
 * base directory and registers the PCX and GIF I/O procedures in it,
 * telling the user how it went in dialogs 4000, 6000 and 7000. */
#include "TEMBRISK.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "CenterWindow.h"
#include "WholeFile.h"
#include "os2/mmio.h"
#include "registry_paths.h"

namespace {

// The module handle, kept by the module entry: the resource module of the
// dialogs. Nothing else lives between calls.
HMODULE hmodTembrisk = NULLHANDLE;

constexpr PCSZ kErrorTitle = "INSTALLATION ERROR MESSAGE :";

// The procedures registered, in this order; the first failure ends the list.
struct Registration {
  FOURCC fccIOProc;
  PCSZ pszDLLName;
  PCSZ pszProcName;
};
constexpr Registration kRegistrations[] = {
    {mmioFOURCC('P', 'C', 'X', ' '), "MOLVENA", "PCX_IOProc_Entry"},
    {mmioFOURCC('G', 'I', 'F', ' '), "QUARDEN", "GIF_IOProc_Entry"},
};

struct ErrorText {
  ULONG code;
  PCSZ text;
};
constexpr ErrorText kErrorTexts[] = {
    {MMIOERR_INVALID_PARAMETER, "Invalid Parameter in this install program"},
    {MMIOERR_INTERNAL_SYSTEM, "OS/2 MMPM/2 Internal System Error"},
    {MMIOERR_OUTOFMEMORY, "Unable to allocate enough memory"},
    {MMIOERR_INI_OPEN, "Unable to open MMPMMMIO.INI file"},
    {MMIOERR_INVALID_DLLNAME, "Unable to validate the DLL name"},
    {MMIOERR_INVALID_PROCEDURENAME, "Unable to validate the I/O Procedure name"},
    {MMIOERR_IOPROC_NOT_FOUND, "Unable to find the I/O Procedure"},
};

// MMBASE's first directory gives the registry and its backup.
[[nodiscard]] APIRET QueryRegistryPaths(RegistryPaths* paths) {
  PCSZ pszMmbase = nullptr;
  APIRET rc = DosScanEnv("MMBASE", &pszMmbase);
  if (rc != NO_ERROR) return rc;
  return RegistryPathsOf(pszMmbase, paths);
}

// The backup keeps the registry as it was before this product first
// changed it: an existing MMPMMMIO.$$$ is that original and is never
// replaced. It is made whole and on disk before the registry changes, or
// not at all, so a backup cut short is never taken for the original. A
// system without a registry yet (nor, perhaps, its directory) has nothing
// to keep; the registration then tells what is missing. A check that
// cannot tell whether a file is there stops the registration.
[[nodiscard]] APIRET BackUpRegistry(const RegistryPaths* paths) {
  auto missing = [](APIRET rc) { return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND; };
  FILESTATUS3 status;
  APIRET rc = DosQueryPathInfo(paths->szBackup, FIL_STANDARD, &status, sizeof status);
  if (rc == NO_ERROR) return NO_ERROR;
  if (!missing(rc)) return rc;
  rc = DosQueryPathInfo(paths->szRegistry, FIL_STANDARD, &status, sizeof status);
  if (missing(rc)) return NO_ERROR;
  if (rc != NO_ERROR) return rc;
  return CopyFileWhole(paths->szRegistry, paths->szBackup);
}

[[nodiscard]] ULONG RegisterIOProcs() {
  MMINIFILEINFO info;
  ULONG rc = MMIO_SUCCESS;
  for (const Registration& entry : kRegistrations) {
    std::memset(&info, 0, sizeof info);
    info.fccIOProc = entry.fccIOProc;
    std::strcpy(info.szDLLName, entry.pszDLLName);
    std::strcpy(info.szProcName, entry.pszProcName);
    info.ulFlags = 0;
    info.ulExtendLen = 16;
    info.ulMediaType = MMIO_MEDIATYPE_IMAGE;
    info.ulIOProcType = MMIO_IOPROC_FILEFORMAT;
    rc = mmioIniFileHandler(&info, MMIO_INSTALLPROC);
    if (rc != MMIO_SUCCESS) break;
  }
  return rc;
}

// A text for the code: the table's, else one that names the code, since
// the registry answers codes the table does not list.
void RegistrationErrorText(ULONG code, PCHAR pszText, size_t cbText) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) {
      std::strncpy(pszText, entry.text, cbText - 1);
      pszText[cbText - 1] = '\0';
      return;
    }
  }
  constexpr std::string_view prefix = "MMIO error ";
  std::memcpy(pszText, prefix.data(), prefix.size());
  PCHAR end = std::to_chars(pszText + prefix.size(), pszText + cbText - 1, code).ptr;
  *end = '\0';
}

void BackupErrorText(APIRET rc, PCHAR pszText, size_t cbText) {
  constexpr std::string_view prefix = "Unable to back up MMPMMMIO.INI to MMPMMMIO.$$$ (error ";
  std::memcpy(pszText, prefix.data(), prefix.size());
  PCHAR end = std::to_chars(pszText + prefix.size(), pszText + cbText - 2, rc).ptr;
  end[0] = ')';
  end[1] = '\0';
}

void ShowError(HWND hwndOwner, PCSZ pszText) {
  // The tones only go before the box: the box says what failed.
  (void)DosBeep(500, 200);
  (void)DosBeep(1000, 200);
  WinMessageBox(HWND_DESKTOP, hwndOwner, pszText, kErrorTitle, 0, MB_OK | MB_CRITICAL);
}

// A dialog of this module, centred on the desktop and shown; NULLHANDLE
// when it cannot be loaded, and then it is left out.
HWND ShowDialog(HWND hwndParent, HWND hwndOwner, ULONG idDlg) {
  HWND hwnd = WinLoadDlg(hwndParent, hwndOwner, WinDefDlgProc, hmodTembrisk, idDlg, nullptr);
  if (hwnd == NULLHANDLE) return NULLHANDLE;
  CenterWindow(hwnd, HWND_DESKTOP);
  WinShowWindow(hwnd, TRUE);
  return hwnd;
}

}  // namespace

ULONG APIENTRY IOPInstall(HWND hwndParent, PSZ, PSZ, HWND hwndOwner) {
  RegistryPaths paths;
  APIRET rc = QueryRegistryPaths(&paths);
  if (rc != NO_ERROR) return rc;

  CHAR szError[CCHMAXPATH];
  ULONG outcome = NO_ERROR;
  rc = BackUpRegistry(&paths);
  if (rc != NO_ERROR) {
    // Without the backup the user could not go back: nothing is registered.
    BackupErrorText(rc, szError, sizeof szError);
    outcome = rc;
  } else {
    HWND hwndUpdating = ShowDialog(hwndParent, hwndOwner, IDD_UPDATING);
    // The dialog has no message loop while the registry is updated; it is
    // painted now so that it is seen at all.
    if (hwndUpdating != NULLHANDLE) WinUpdateWindow(hwndUpdating);
    outcome = RegisterIOProcs();
    if (hwndUpdating != NULLHANDLE) WinDestroyWindow(hwndUpdating);
    if (outcome != MMIO_SUCCESS) RegistrationErrorText(outcome, szError, sizeof szError);
  }
  if (outcome != NO_ERROR) ShowError(hwndOwner, szError);

  HWND hwndFinal =
      ShowDialog(hwndParent, hwndOwner, outcome == NO_ERROR ? IDD_SUCCESS : IDD_FAILURE);
  if (hwndFinal == NULLHANDLE) return FALSE;
  WinProcessDlg(hwndFinal);
  return WinDestroyWindow(hwndFinal);
}

ULONG _DLL_InitTerm(HMODULE hmod, ULONG ulFlag) {
  // The host's loader has run the runtime library's initialisers (and runs
  // its finalisers) around this entry, so there is nothing here that fails.
  switch (ulFlag) {
    case 0:
      hmodTembrisk = hmod;
      return 1;
    case 1:
      return 1;
    default:
      return 0;
  }
}
