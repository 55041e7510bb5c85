// PROBE.DLL: an installation DLL as an outside author writes one, from the
// platform's headers alone and the installer's documented messages. Its
// entry sends every CONFIG.SYS and profile service request to the window it
// is given and writes each answer, one line each, to the file that the
// environment variable PROBE_LOG names.
//
// For the kill harness, which judges what the installer made of the
// requests a failing window system never handed on: PROBE_SENDS_LOG names
// a file where each request is written down as it is sent ("send N MSG")
// and answered ("answer N RESULT"), so that a kill inside the N-th send
// shows; PROBE_SENDS=K sends the first K requests only, the rest answering
// 0 unsent, as a failed send does.
#include <os2.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The installer window's messages and request records, as documented.
constexpr ULONG kConfigFind = 0x1001, kConfigGet = 0x1002, kConfigReplace = 0x1003,
                kConfigInsert = 0x1004, kConfigMerge = 0x1005, kConfigDelete = 0x1006,
                kConfigComment = 0x1007, kConfigChanged = 0x1008;
constexpr ULONG kProfileOpen = 0x1064, kProfileQuery = 0x1065, kProfileSet = 0x1066,
                kProfileDelete = 0x1067, kProfileReserved = 0x1068, kProfileListKeys = 0x106A,
                kProfileWrite = 0x106B, kProfileClose = 0x106C;

struct ConfigRequest {
  LONG line;
  ULONG size;
  PSZ text;
  LONG length;
};

// Every profile record: six slots, pointers and handles at the host's width.
struct ProfileRequest {
  ULONG_PTR slot[6];
};

HWND installer;
HFILE logFile;
HFILE sendsFile;  // 0: the sends are not written down
ULONG sends;      // made so far
ULONG sendLimit = 0xFFFFFFFFul;

void WriteLine(HFILE file, const char* format, va_list args) {
  char line[600];
  // A line longer than the buffer is written cut short, never read past it.
  int n = std::vsnprintf(line, sizeof line - 1, format, args);
  if (n < 0) return;
  if (n > static_cast<int>(sizeof line) - 2) n = sizeof line - 2;
  line[n] = '\n';
  ULONG written = 0;
  DosWrite(file, line, static_cast<ULONG>(n) + 1, &written);
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(logFile, format, args);
  va_end(args);
}

void LogSend(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogSend(const char* format, ...) {
  if (!sendsFile) return;
  va_list args;
  va_start(args, format);
  WriteLine(sendsFile, format, args);
  va_end(args);
}

ULONG Send(ULONG msg, void* request) {
  if (sends >= sendLimit) return 0;
  const ULONG n = ++sends;
  LogSend("send %lu 0x%lx", (unsigned long)n, (unsigned long)msg);
  const ULONG answer = LONGFROMMR(WinSendMsg(installer, msg, MPFROMP(request), MPVOID));
  LogSend("answer %lu %lu", (unsigned long)n, (unsigned long)answer);
  return answer;
}

ULONG Config(ULONG msg, ConfigRequest* request) { return Send(msg, request); }
ULONG Profile(ULONG msg, ProfileRequest* request) { return Send(msg, request); }

HFILE OpenLog(PCSZ path) {
  HFILE file = 0;
  ULONG action = 0;
  if (DosOpen(path, &file, &action, 0, FILE_NORMAL,
              OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
              OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, nullptr) != NO_ERROR)
    return 0;
  return file;
}

ULONG_PTR P(const void* p) { return reinterpret_cast<ULONG_PTR>(p); }

void ProbeConfigSys(void) {
  Log("changed-first %lu", (unsigned long)Config(kConfigChanged, nullptr));
  char key[] = "libpath";
  ConfigRequest find = {-7, 0, key, 0};
  Log("find %lu", (unsigned long)Config(kConfigFind, &find));
  Log("find-line-found %d", find.line > 0);
  char buffer[512] = {};
  ConfigRequest get = {find.line, sizeof buffer, buffer, 0};
  const ULONG got = Config(kConfigGet, &get);
  Log("get %lu %s length-matches %d", (unsigned long)got, buffer,
      get.length == static_cast<LONG>(std::strlen(buffer)));
  char element[] = "C:\\PROBE\\DLL";
  ConfigRequest merge = {find.line, 0, element, 0};
  Log("merge %lu", (unsigned long)Config(kConfigMerge, &merge));
  std::memset(buffer, 0, sizeof buffer);
  Config(kConfigGet, &get);
  Log("merged %s", buffer);

  char added[] = "SET PROBE=C:\\PROBE";
  ConfigRequest append = {-1, 0, added, 0};
  Log("insert-end %lu", (unsigned long)Config(kConfigInsert, &append));
  char first[] = "REM probe was here";
  ConfigRequest front = {0, 0, first, 0};
  Log("insert-first %lu", (unsigned long)Config(kConfigInsert, &front));
  char probeKey[] = "set probe";
  ConfigRequest findProbe = {0, 0, probeKey, 0};
  Config(kConfigFind, &findProbe);
  char replaced[] = "SET PROBE=D:\\PROBE";
  ConfigRequest replace = {findProbe.line, 0, replaced, 0};
  Log("replace %lu", (unsigned long)Config(kConfigReplace, &replace));
  char device[] = "DEVICE=C:\\PROBE\\PROBE.SYS";
  ConfigRequest deviceLine = {-1, 0, device, 0};
  Config(kConfigInsert, &deviceLine);
  char deviceKey[] = "probe.sys";
  ConfigRequest findDevice = {0, 0, deviceKey, 0};
  Config(kConfigFind, &findDevice);
  Log("comment %lu", (unsigned long)Config(kConfigComment, &findDevice));
  char doomed[] = "SET DOOMED=1";
  ConfigRequest doomedLine = {-1, 0, doomed, 0};
  Config(kConfigInsert, &doomedLine);
  char doomedKey[] = "DOOMED";
  ConfigRequest findDoomed = {0, 0, doomedKey, 0};
  Config(kConfigFind, &findDoomed);
  Log("delete %lu", (unsigned long)Config(kConfigDelete, &findDoomed));
  ConfigRequest gone = {0, 0, doomedKey, 0};
  Config(kConfigFind, &gone);
  Log("deleted-length %ld", (long)gone.length);
  ConfigRequest beyond = {100000, 0, replaced, 0};
  Log("replace-beyond %lu", (unsigned long)Config(kConfigReplace, &beyond));
  Log("changed-last %lu", (unsigned long)Config(kConfigChanged, nullptr));
}

void ProbeProfiles(PCSZ iniPath) {
  ProfileRequest open = {{P("C:\\NOSUCH.INI"), 0, 0, 0, 0, 0}};
  Log("open-missing %lu", (unsigned long)Profile(kProfileOpen, &open));

  open = {{P(iniPath), 0, 0, 0, 0, 0}};
  const ULONG opened = Profile(kProfileOpen, &open);
  Log("open %lu size %lu", (unsigned long)opened, (unsigned long)(ULONG)open.slot[3]);
  const ULONG_PTR handle = open.slot[1];
  const ULONG_PTR text = open.slot[2];

  char value[256] = "untouched";
  ProfileRequest query = {{0, text, P("Colours"), P("sky"), P(value), 0}};
  const ULONG queried = Profile(kProfileQuery, &query);
  Log("query %lu %s line-set %d", (unsigned long)queried, value, query.slot[5] != 0);
  std::strcpy(value, "untouched");
  ProfileRequest missing = {{0, text, P("Colours"), P("sea"), P(value), 1}};
  const ULONG notFound = Profile(kProfileQuery, &missing);
  Log("query-missing %lu %s line %lu", (unsigned long)notFound, value,
      (unsigned long)missing.slot[5]);

  ProfileRequest set = {{0, text, P("Colours"), P("sky"), P("grey"), 0}};
  Log("set %lu", (unsigned long)Profile(kProfileSet, &set));
  ProfileRequest setNew = {{0, text, P("Probe"), P("Added"), P("yes"), 0}};
  Log("set-new %lu", (unsigned long)Profile(kProfileSet, &setNew));
  ProfileRequest removeKey = {{0, text, P("Colours"), P("grass"), 0, 0}};
  Log("delete-key %lu", (unsigned long)Profile(kProfileDelete, &removeKey));
  ProfileRequest removeSection = {{0, text, P("Obsolete"), 0, 0, 0}};
  Log("delete-section %lu", (unsigned long)Profile(kProfileDelete, &removeSection));

  char list[64] = "";
  ProfileRequest keys = {{0, text, P("Colours"), P(list), sizeof list, 0}};
  const ULONG listed = Profile(kProfileListKeys, &keys);
  Log("list %lu [%s]", (unsigned long)listed, list);
  ProfileRequest reserved = {{0, 0, 0, 0, 0, 0}};
  Log("reserved %lu", (unsigned long)Profile(kProfileReserved, &reserved));

  ProfileRequest file = {{0, handle, text, 0, 0, 0}};
  Log("write %lu", (unsigned long)Profile(kProfileWrite, &file));
  Log("close %lu", (unsigned long)Profile(kProfileClose, &file));
}

}  // namespace

extern "C" OS2_EXPORT ULONG APIENTRY ProbeInstall(HWND hwndParent, PSZ pszSource, PSZ pszTarget,
                                                 HWND hwndInstaller) {
  PCSZ logPath = nullptr;
  if (DosScanEnv("PROBE_LOG", &logPath) != NO_ERROR) return 1;
  if (!(logFile = OpenLog(logPath))) return 1;
  // A DLL loaded again in the same process may keep its data.
  sends = 0;
  sendLimit = 0xFFFFFFFFul;
  sendsFile = 0;
  PCSZ setting = nullptr;
  if (DosScanEnv("PROBE_SENDS_LOG", &setting) == NO_ERROR) sendsFile = OpenLog(setting);
  if (DosScanEnv("PROBE_SENDS", &setting) == NO_ERROR) sendLimit = std::strtoul(setting, nullptr, 10);
  installer = hwndInstaller;
  Log("args %lu %s %s installer-set %d", (unsigned long)hwndParent, pszSource, pszTarget,
      hwndInstaller != NULLHANDLE);
  PCSZ mode = nullptr;
  if (DosScanEnv("PROBE_MODE", &mode) != NO_ERROR) mode = "all";
  if (std::strcmp(mode, "profile") != 0) ProbeConfigSys();
  PCSZ iniPath = nullptr;
  if (DosScanEnv("PROBE_INI", &iniPath) == NO_ERROR) ProbeProfiles(iniPath);
  if (sendsFile) DosClose(sendsFile);
  DosClose(logFile);
  return 0;
}
