// The installation control file: any text loaded as one. Whatever it holds,
// the model's texts end inside their fields, its counts stay within its room,
// and a file that did not load leaves no buffer behind.
#include "profile/control.h"
#include "text_input.h"

#include <os2/pmwin.h>

#include <fstream>

extern "C" ULONG APIENTRY WinMessageBox(HWND, HWND, PCSZ text, PCSZ title, ULONG, ULONG) {
  CHECK(strcmp(text, CONTROL_ERROR_TEXT) == 0 && strcmp(title, REPORT_ERROR_TITLE) == 0);
  return MBID_OK;
}

template <size_t N>
static void CheckField(const CHAR (&field)[N]) {
  CHECK(memchr(field, '\0', N) != nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string host = FuzzMachine() + "/CONTROL.ICF";
  std::ofstream(host, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  InstallControl* control = new InstallControl{};
  ULONG loaded = LoadControlFile(control, "C:\\CONTROL.ICF");
  if (loaded) {
    CHECK(control->controlBuffer.text != nullptr);
    CHECK(control->groupCount <= CONTROL_MAX_GROUPS && control->diskCount <= CONTROL_MAX_DISKS);
    CheckField(control->title);
    CheckField(control->baseDirectory);
    CheckField(control->baseDirectoryVariable);
    CheckField(control->targetDrive);
    for (int i = 0; i <= control->groupCount; ++i) {
      CheckField(control->groups[i].sectionName);
      CheckField(control->groups[i].title);
    }
    for (int i = 1; i <= control->diskCount; ++i) CheckField(control->disks[i].label);
    // Read only: the close releases, and nothing is lost if it fails.
    (void)ProfileClose(control->controlBuffer.handle, control->controlBuffer.text);
  } else {
    CHECK(control->controlBuffer.text == nullptr);
    CHECK(control->controlBuffer.handle == PROFILE_NO_HANDLE);
  }
  delete control;
  return 0;
}
