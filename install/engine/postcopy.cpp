// After a successful copy: the chosen groups' installation DLLs are called,
// then the platform's multimedia installer is started if a group asked.
#include <cstdio>
#include <cstring>

#include "Ascii.h"
#include "engine/engine_internal.h"
#include "engine/macros/macros.h"
#include "frontend/frontend.h"

namespace {

[[nodiscard]] BOOL Lookup(PCSZ section, PCSZ key, PSZ value, ULONG* result = nullptr) {
  value[0] = '\0';
  PCSZ line = nullptr;
  const ULONG rc = ProfileGetString(Control.controlBuffer.text, section, key, &line, value);
  if (result) *result = rc;
  return rc == PROFILE_FOUND;
}

// A DLL that cannot be called leaves its part of the installation undone:
// the user is told which, and why. Answers rc.
APIRET ReportUnloadedDll(PCSZ pszModule, APIRET rc) {
  CHAR message[2 * CCHMAXPATH];
  std::snprintf(message, sizeof message, "Cannot load the installation DLL %s: %s (error %lu)",
                pszModule, ErrorReason(rc), static_cast<unsigned long>(rc));
  ReportError(message);
  return rc;
}

}  // namespace

APIRET CallInstallDll(PCSZ pszModule, PCSZ pszEntry, PSZ pszSource, PSZ pszTarget) {
  CHAR module[CCHMAXPATH];
  if (std::strlen(pszModule) >= sizeof module)
    return ReportUnloadedDll(pszModule, ERROR_FILENAME_EXCED_RANGE);
  std::strcpy(module, pszModule);
  CHAR failing[50];
  HMODULE hmod = NULLHANDLE;
  const APIRET loaded = DosLoadModule(failing, sizeof failing, module, &hmod);
  if (loaded != NO_ERROR) return ReportUnloadedDll(module, loaded);
  PFN entry = nullptr;
  const APIRET found = DosQueryProcAddr(hmod, 0, pszEntry, &entry);
  if (found != NO_ERROR) {
    CHAR message[2 * CCHMAXPATH];
    std::snprintf(message, sizeof message, "The installation DLL %s has no entry %s (error %lu)", module,
                  pszEntry, static_cast<unsigned long>(found));
    ReportError(message);
  }
  // The DLL sends its service requests to the window DialogWndProc serves.
  if (found == NO_ERROR)
    reinterpret_cast<PFNINSTALLDLL>(reinterpret_cast<void (*)(void)>(entry))(HWND_DESKTOP, pszSource, pszTarget, hwndMain);
  (void)DosFreeModule(hmod);  // its work is done, whether or not it goes
  return found;
}

APIRET RunInstallDlls(void) {
  // The pass starts from the disk the worker left in the drive.
  USHORT disk = InstallRun.lastDisk;
  APIRET result = NO_ERROR;
  CHAR name[PROFILE_VALUE_SIZE], entry[PROFILE_VALUE_SIZE], expanded[MACRO_VALUE_SIZE];
  for (USHORT i = 0; i <= Control.groupCount && result == NO_ERROR; ++i) {
    const FeatureGroup& group = Control.groups[i];
    if (!group.selected || group.size == 0) continue;
    if (!Lookup(group.sectionName, "DLLName", name)) continue;
    // Without an entry name there is nothing to call.
    if (!Lookup(group.sectionName, "DLLEntryPoint", entry)) continue;
    // Only a group that has a DLL to call needs its disk in the drive.
    if (!EnsureDisk(group.sectionName, &disk)) continue;
    // A name whose expansion does not fit names no module: told as the
    // control file writes it.
    if (!ExpandMacros(&Control, expanded, sizeof expanded, name)) {
      result = ReportUnloadedDll(name, ERROR_FILENAME_EXCED_RANGE);
      break;
    }
    result = CallInstallDll(expanded, entry, Control.sourcePath, Control.targetPath);
  }
  return result;
}

APIRET StartMinstall(void) {
  if (!InstallRun.runMinstall) return NO_ERROR;
  CHAR value[PROFILE_VALUE_SIZE], directory[MACRO_VALUE_SIZE];
  ULONG missing = 0;
  if (!Lookup("Minstall", "Directory", value, &missing)) return missing;
  if (!ExpandMacros(&Control, directory, sizeof directory, value)) return ERROR_FILENAME_EXCED_RANGE;
  AsciiStrToUpper(directory);
  // The platform installer works on what it finds in the directory it is
  // started in: one that cannot be made current is not taken for another,
  // and nothing is started.
  if (directory[0] >= 'A' && directory[0] <= 'Z') {
    const APIRET rc = DosSetDefaultDisk(static_cast<ULONG>(directory[0] - '@'));
    if (rc != NO_ERROR) return rc;
  }
  if (const APIRET rc = DosSetCurrentDir(directory); rc != NO_ERROR) return rc;

  CHAR program[256];
  const APIRET found = DosSearchPath(DSP_PATHREF | DSP_IGNORENETERR, "MMBASE", "MINSTALL.EXE",
                                     reinterpret_cast<PBYTE>(program), sizeof program);
  if (found != NO_ERROR) return found;

  ConfigSysServiceFlush();
  STARTDATA start = {};
  start.Length = 30;
  start.Related = SSF_RELATED_INDEPENDENT;
  start.FgBg = SSF_FGBG_FORE;
  start.TraceOpt = SSF_TRACEOPT_NONE;
  start.PgmName = program;
  start.InheritOpt = SSF_INHERTOPT_PARENT;
  ULONG session = 0;
  PID pid = 0;
  return DosStartSession(&start, &session, &pid);
}
