// A program as an author outside the system writes it: it loads its DLL
// with DosLoadModule, calls an entry by name and one by ordinal, checks
// that the DLL's initialisation and termination ran, and reads an RCDATA
// resource. Exit code 0 when everything held; each failure is printed.
#include <os2.h>

#include <stdio.h>
#include <string.h>

static int g_failures = 0;

static void Check(bool ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++g_failures;
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    printf("usage: outside DLL-PATH LOG-PATH\n");
    return 2;
  }
  char failed[50] = "";
  HMODULE hmod = NULLHANDLE;
  APIRET rc = DosLoadModule(failed, sizeof failed, argv[1], &hmod);
  Check(rc == NO_ERROR, "DosLoadModule");
  if (rc != NO_ERROR) {
    printf("DosLoadModule answered %u for %s\n", rc, failed);
    return 1;
  }

  PFN inits = NULL, add = NULL;
  Check(DosQueryProcAddr(hmod, 0, "OutsideInits", &inits) == NO_ERROR, "entry by name");
  Check(DosQueryProcAddr(hmod, 1, NULL, &add) == NO_ERROR, "entry by ordinal");
  if (inits) Check(((ULONG(APIENTRY*)(void))inits)() == 1, "initialisation ran once");
  if (add) Check(((LONG(APIENTRY*)(LONG, LONG))add)(40, 2) == 42, "entry by ordinal answers");

  PVOID data = NULL;
  Check(DosGetResource(hmod, RT_RCDATA, 100, &data) == NO_ERROR, "DosGetResource");
  if (data) Check(strcmp((const char*)data, "hello") == 0, "RCDATA bytes");
  ULONG size = 0;
  Check(DosQueryResourceSize(hmod, RT_RCDATA, 100, &size) == NO_ERROR && size == 6, "resource size");
  if (data) Check(DosFreeResource(data) == NO_ERROR, "DosFreeResource");

  Check(DosFreeModule(hmod) == NO_ERROR, "DosFreeModule");

  char log[64] = "";
  HFILE h;
  ULONG action, got = 0;
  if (DosOpen(argv[2], &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
              OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, NULL) == NO_ERROR) {
    DosRead(h, log, sizeof log - 1, &got);
    DosClose(h);
  }
  log[got] = 0;
  Check(strcmp(log, "init\r\nterm\r\n") == 0, "initialisation and termination logged");
  if (g_failures) printf("log: [%s]\n", log);
  return g_failures ? 1 : 0;
}
