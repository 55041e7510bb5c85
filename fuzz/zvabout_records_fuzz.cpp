// The about box's RCDATA records: any bytes as the resource, shown and
// closed with Escape.
#include <os2.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
std::vector<uint8_t> gRecords;
constexpr POINTERINFO kIcon = {"icon", "*"};
}  // namespace

// The program's resources; the first entry takes each input in turn.
extern "C" {
OS2_EXPORT RESOURCE _DLL_Resources[] = {
    {RT_RCDATA, 1, 0, nullptr},
    {RT_POINTER, 99, sizeof kIcon, &kIcon},
    {0, 0, 0, nullptr},
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("OS2_HEADLESS", "1", 1);
    HAB hab = WinInitialize(0);
    return WinCreateMsgQueue(hab, 0) != NULLHANDLE;
  }();
  if (!ready) abort();
  // A copy of its own, so that reading past the end is caught.
  gRecords.assign(data, data + size);
  _DLL_Resources[0].cb = (ULONG)size;
  _DLL_Resources[0].pData = gRecords.data();
  Os2PmFeedKeys("Escape");
  zvLoadAboutBox(1, HWND_DESKTOP, "About", 0, 1, 1);
  Os2PmResetTest();
  return 0;
}
