// A small DLL for the module tests: an initialisation and termination entry
// that reports to the program, an entry by name and by ordinal, a resource.
#include <os2/doscalls.h>

#include <cstdlib>

// The test program's; the DLL finds it in the program when it is loaded.
extern "C" __attribute__((weak)) void TestModuleEvent(const char* what, HMODULE hmod);

extern "C" {

OS2_EXPORT ULONG _DLL_InitTerm(HMODULE hmod, ULONG flag) {
  if (TestModuleEvent) TestModuleEvent(flag == 0 ? "init" : "term", hmod);
  if (flag == 0 && std::getenv("TESTMOD_FAIL_INIT")) return 0;
  return 1;
}

OS2_EXPORT LONG TestEntry(LONG x) { return 2 * x; }

extern "C" OS2_EXPORT const ORDINAL _DLL_Ordinals[] = {{1, "TestEntry"}, {2, "NotThere"}, {0, nullptr}};

static const char kData[] = "dll data";
extern "C" OS2_EXPORT const RESOURCE _DLL_Resources[] = {{RT_RCDATA, 7000, sizeof kData, kData}, {0, 0, 0, nullptr}};

}  // extern "C"
