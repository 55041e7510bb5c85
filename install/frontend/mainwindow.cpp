// The program's start and end, the main window's dispatch and its system
// menu.
#include <cstring>
#include <initializer_list>

#include "Ascii.h"
#include "CenterWindow.h"
#include "MessageLoop.h"
#include "frontend/frontend.h"
#include "configsys/configsys.h"
#include "profile/service.h"
#include "resources.h"

InstallControl Control;
HAB habInstall;
HWND hwndMain;

namespace {

CHAR controlPath[CCHMAXPATH];
// Whether the control file's drive and directory became current. The
// product's source paths are relative to them, so when they could not be
// made current the product is not loaded: installing would copy from
// wherever the process happened to stand.
BOOL controlPlaceCurrent = TRUE;

constexpr char kUsage[] =
    "Usage: install [CONTROL-FILE]\n"
    "Installs the product that the installation control file describes\n"
    "(CONTROL.ICF in the current directory by default), in the terminal, or\n"
    "unattended with an input script of keys (OS2_INPUT=FILE).\n"
    "\n"
    "Exit codes:\n"
    "  0  installed, or left without installing\n"
    "  1  the installation was not successful, the installer could not start, or\n"
    "     its window system failed\n"
    "  2  no terminal and no input script: nothing could answer the windows\n"
    "  3  an input script's wait or a message box went unanswered\n";

constexpr char kNoWindow[] = "install: the main window could not be created\n";

constexpr char kLoopFailed[] =
    "install: the window system failed to hand on the main window's messages\n"
    "(WinGetMsg); the installer stopped before it was left\n";

constexpr char kNoInput[] =
    "install: no terminal and no input script (OS2_INPUT): nothing could answer the\n"
    "installer's windows. Run it in a terminal, or give it a script of keys as\n"
    "demo/*.keys are (install --help).\n";

void WriteText(HFILE file, PCSZ text) {
  ULONG written = 0;
  // A standard stream that cannot be written leaves no other way to say it.
  (void)DosWrite(file, text, static_cast<ULONG>(std::strlen(text)), &written);
}

BOOL AsksForHelp(int argc, char** argv) {
  return argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

}  // namespace

// The control file's directory becomes current, so that the product's
// relative source paths start where the control file lies.
void SetControlFilePath(PCSZ pszArgument) {
  controlPath[0] = '\0';
  controlPlaceCurrent = TRUE;
  const size_t length = std::strlen(pszArgument);
  // A path too long for the work buffer names no file we could open.
  if (length >= sizeof controlPath) return;
  std::memcpy(controlPath, pszArgument, length + 1);

  CHAR upper[CCHMAXPATH];
  std::memcpy(upper, pszArgument, length + 1);
  AsciiStrToUpper(upper);
  PCSZ name = upper;
  for (PCSZ p = upper; *p; ++p)
    if (*p == '\\' || *p == '/' || (*p == ':' && p == upper + 1)) name = p + 1;

  APIRET drive = NO_ERROR;
  PCSZ directory = upper;
  if (upper[0] >= 'A' && upper[0] <= 'Z' && upper[1] == ':') {
    drive = DosSetDefaultDisk(static_cast<ULONG>(upper[0] - 'A' + 1));
    directory = upper + 2;
  } else if (upper[0] == '/') {
    // A host path lies on drive Z:, which must then be the current drive.
    drive = DosSetDefaultDisk(26);
  }
  if (name == directory) {  // no directory part
    controlPlaceCurrent = drive == NO_ERROR;
    return;
  }
  CHAR dirPart[CCHMAXPATH];
  const size_t dirLength = static_cast<size_t>(name - directory);
  std::memcpy(dirPart, directory, dirLength);
  dirPart[dirLength] = '\0';
  // The directory is given with its trailing backslash, as it was split;
  // once it is current, the file is found by its name alone. A failed
  // change leaves the path as typed.
  const APIRET directoryRc = DosSetCurrentDir(dirPart);
  if (directoryRc == NO_ERROR && drive == NO_ERROR)
    std::memmove(controlPath, controlPath + (name - upper), length - (name - upper) + 1);
  controlPlaceCurrent = directoryRc == NO_ERROR && drive == NO_ERROR;
}

PCSZ ControlFilePath(void) { return controlPath; }
BOOL ControlFilePlaceCurrent(void) { return controlPlaceCurrent; }

void EditSystemMenu(HWND hwnd) {
  const HWND sysMenu = WinWindowFromID(hwnd, FID_SYSMENU);
  if (!sysMenu) return;
  for (USHORT id : {SC_RESTORE, SC_HIDE, SC_SIZE, SC_MAXIMIZE})
    WinSendMsg(sysMenu, MM_DELETEITEM, MPFROM2SHORT(id, TRUE), MPVOID);

  const USHORT pullDownId =
      SHORT1FROMMR(WinSendMsg(sysMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID));
  MENUITEM item = {};
  if (!WinSendMsg(sysMenu, MM_QUERYITEM, MPFROM2SHORT(pullDownId, FALSE), MPFROMP(&item)) ||
      !item.hwndSubMenu)
    return;
  MENUITEM separator = {MIT_END, MIS_SEPARATOR, 0, 0xFFFF, NULLHANDLE, 0};
  WinSendMsg(item.hwndSubMenu, MM_INSERTITEM, MPFROMP(&separator), MPVOID);
  MENUITEM productInfo = {MIT_END, MIS_TEXT, 0, IDM_PRODUCTINFO, NULLHANDLE, 0};
  WinSendMsg(item.hwndSubMenu, MM_INSERTITEM, MPFROMP(&productInfo),
             MPFROMP("Product Information"));
}

int InstallMain(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    WriteText(1, kUsage);
    return 0;
  }
  SetControlFilePath(argc > 1 ? argv[1] : CONTROL_FILE_DEFAULT);

  habInstall = WinInitialize(0);
  // Without a person or a script the windows would wait for an answer
  // that never comes.
  if (habInstall && !Os2PmHasInput()) {
    WriteText(2, kNoInput);
    WinTerminate(habInstall);
    return 2;
  }
  const HMQ hmq = habInstall ? WinCreateMsgQueue(habInstall, 0) : NULLHANDLE;
  const HWND frame = hmq ? WinLoadSecondaryWindow(HWND_DESKTOP, HWND_DESKTOP, DialogWndProc,
                                                  NULLHANDLE, IDD_MAIN, nullptr)
                         : NULLHANDLE;
  if (!frame) {
    // Nothing was installed: a calling script must not take this for success.
    WriteText(2, kNoWindow);
    if (hmq) WinDestroyMsgQueue(hmq);
    if (habInstall) WinTerminate(habInstall);
    return 1;
  }
  CenterWindow(frame, HWND_DESKTOP);
  EditSystemMenu(frame);
  WinShowWindow(frame, TRUE);

  // The installer posts WM_QUIT itself when it is left and after an
  // installation; a loop that ends otherwise did not end as the user asked.
  const BOOL left = RunMessageLoop(habInstall);

  WinDestroySecondaryWindow(frame);
  WinDestroyMsgQueue(hmq);
  WinTerminate(habInstall);
  if (!left) {
    WriteText(2, kLoopFailed);
    return 1;
  }
  return InstallExitCode();
}

extern "C" OS2_EXPORT MRESULT EXPENTRY DialogWndProc(HWND hwnd, ULONG msg, MPARAM mp1,
                                                     MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      hwndMain = hwnd;
      InitMainWindow(hwnd);
      if (const HPOINTER icon = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, IDP_INSTALL))
        WinDefSecondaryWindowProc(hwnd, WM_SETICON, MPFROMLONG(icon), MPVOID);
      return WinDefSecondaryWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_COMMAND:
      if (HandleCommand(hwnd, SHORT1FROMMP(mp1))) return MRFROMLONG(0);
      break;
    case WM_CONTROL:
      if (HandleControl(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), HWNDFROMMP(mp2)))
        return MRFROMLONG(0);
      break;
    case WM_DESTROY:
      ConfigSysServiceEnd();
      break;
    default:
      if (msg >= ISM_CONFIG_FIND && msg <= ISM_CONFIG_CHANGED) return ConfigSysService(msg, mp1);
      if (msg >= ISM_PROFILE_OPEN && msg <= ISM_PROFILE_CLOSE) return ProfileService(msg, mp1);
      break;
  }
  return WinDefSecondaryWindowProc(hwnd, msg, mp1, mp2);
}
