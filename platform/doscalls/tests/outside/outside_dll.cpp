// A DLL as an author outside the system writes it: the platform's headers,
// nothing else. Its initialisation and termination entry writes a log
// through the platform's file calls.
#include <os2.h>

#include <string.h>

static ULONG g_inits = 0;

static void Log(const char* text) {
  PCSZ path;
  if (DosScanEnv("OUTSIDE_LOG", &path) != NO_ERROR) return;
  HFILE h;
  ULONG action, written;
  if (DosOpen(path, &h, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
              OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE, NULL) != NO_ERROR)
    return;
  ULONG end;
  DosSetFilePtr(h, 0, FILE_END, &end);
  DosWrite(h, text, (ULONG)strlen(text), &written);
  DosClose(h);
}

extern "C" {

OS2_EXPORT ULONG APIENTRY _DLL_InitTerm(HMODULE hmod, ULONG flag) {
  if (flag == 0) {
    ++g_inits;
    Log("init\r\n");
  } else {
    Log("term\r\n");
  }
  return 1;
}

OS2_EXPORT ULONG APIENTRY OutsideInits(void) { return g_inits; }
OS2_EXPORT LONG APIENTRY OutsideAdd(LONG a, LONG b) { return a + b; }

extern "C" OS2_EXPORT const ORDINAL _DLL_Ordinals[] = {{1, "OutsideAdd"}, {2, "OutsideInits"}, {0, NULL}};

static const BYTE kGreeting[] = {'h', 'e', 'l', 'l', 'o', 0};
extern "C" OS2_EXPORT const RESOURCE _DLL_Resources[] = {{RT_RCDATA, 100, sizeof kGreeting, kGreeting}, {0, 0, 0, NULL}};

}  // extern "C"
