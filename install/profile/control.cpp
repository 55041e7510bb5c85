// The installation control file: its schema, read into InstallControl.
#include "profile/control.h"

#include <cstdio>
#include <cstring>

#include "Ascii.h"

ULONG DigitValue(PCSZ text) {
  ULONG value = 0, place = 1;
  for (size_t i = strlen(text); i-- > 0;) {
    if (text[i] < '0' || text[i] > '9') continue;
    value += ULONG(text[i] - '0') * place;
    place *= 10;
  }
  return value;
}

void StripDelimiters(PSZ text) {
  size_t n = strlen(text);
  // Fewer than two characters hold no name between delimiters.
  if (n < 2) {
    text[0] = '\0';
    return;
  }
  memmove(text, text + 1, n - 2);
  text[n - 2] = '\0';
}

// Copies value into a field of fieldSize bytes; false when it would not fit.
[[nodiscard]] static bool CopyField(PSZ field, size_t fieldSize, PCSZ value) {
  size_t n = strlen(value);
  if (n >= fieldSize) return false;
  memcpy(field, value, n + 1);
  return true;
}

// Copies value into a field of fieldSize bytes, cut to fit: for texts that
// are only shown.
static void CopyShown(PSZ field, size_t fieldSize, PCSZ value) {
  size_t n = strnlen(value, fieldSize - 1);
  memcpy(field, value, n);
  field[n] = '\0';
}

enum class Loading { Done, MissingKey, OutsideModel };

// A number of the control file as DigitValue reads it, when it fits 32
// bits; one that does not would wrap to some other size or count, so it is
// refused like any value outside the model.
static bool FitsDigitValue(PCSZ text) {
  unsigned long long value = 0;
  for (PCSZ p = text; *p; ++p) {
    if (*p < '0' || *p > '9') continue;
    value = value * 10 + ULONG(*p - '0');
    if (value > 0xFFFFFFFFull) return false;
  }
  return true;
}

static Loading ReadControlKeys(InstallControl* control) {
  PCSZ text = control->controlBuffer.text;
  PCSZ line;
  CHAR value[CONTROL_VALUE_SIZE];
  CHAR key[32];
  auto get = [&](PCSZ section, PCSZ name) {
    return ProfileGetString(text, section, name, &line, value) == PROFILE_FOUND;
  };

  control->title[0] = '\0';
  if (get("System", "Title")) CopyShown(control->title, sizeof control->title, value);

  if (!get("System", "Groups")) return Loading::MissingKey;
  if (!FitsDigitValue(value)) return Loading::OutsideModel;
  ULONG groups = DigitValue(value);
  // A model of more groups or disks than it has room for is refused rather
  // than cut, as a cut model would install something else than the file says.
  if (groups > CONTROL_MAX_GROUPS) return Loading::OutsideModel;
  control->groupCount = USHORT(groups);
  strcpy(control->groups[0].sectionName, "Default");
  control->groups[0].title[0] = '\0';
  for (ULONG i = 1; i <= groups; ++i) {
    snprintf(key, sizeof key, "Group_%lu", static_cast<unsigned long>(i));
    if (!get("System", key)) return Loading::MissingKey;
    StripDelimiters(value);
    if (!CopyField(control->groups[i].sectionName, sizeof control->groups[i].sectionName, value))
      return Loading::OutsideModel;
  }

  if (!get("System", "Disks")) return Loading::MissingKey;
  if (!FitsDigitValue(value)) return Loading::OutsideModel;
  ULONG disks = DigitValue(value);
  if (disks > CONTROL_MAX_DISKS) return Loading::OutsideModel;
  control->diskCount = USHORT(disks);
  for (ULONG i = 1; i <= disks; ++i) {
    snprintf(key, sizeof key, "DiskName_%lu", static_cast<unsigned long>(i));
    if (!get("System", key)) return Loading::MissingKey;
    control->disks[i].number = USHORT(i);
    // A cut label would never match the disk's: refused like a long name.
    if (!CopyField(control->disks[i].label, sizeof control->disks[i].label, value))
      return Loading::OutsideModel;
  }

  if (!get("Default", "Size")) return Loading::MissingKey;
  if (!FitsDigitValue(value)) return Loading::OutsideModel;
  control->groups[0].size = DigitValue(value);
  for (ULONG i = 1; i <= groups; ++i) {
    FeatureGroup* group = &control->groups[i];
    if (!get(group->sectionName, "Name")) return Loading::MissingKey;
    CopyShown(group->title, sizeof group->title, value);
    if (!get(group->sectionName, "Size")) return Loading::MissingKey;
    if (!FitsDigitValue(value)) return Loading::OutsideModel;
    group->size = DigitValue(value);
  }

  control->baseDirectoryVariable[0] = '\0';
  if (get("System", "BaseDirVar") &&
      !CopyField(control->baseDirectoryVariable, sizeof control->baseDirectoryVariable, value))
    return Loading::OutsideModel;

  if (!get("System", "BaseDir")) return Loading::MissingKey;
  AsciiStrToUpper(value);
  CopyShown(control->baseDirectory, sizeof control->baseDirectory, value);
  CopyShown(control->targetDrive, sizeof control->targetDrive, control->baseDirectory);
  return Loading::Done;
}

ULONG LoadControlFile(InstallControl* control, PCSZ path) {
  ProfileBuffer* buffer = &control->controlBuffer;
  buffer->text = nullptr;
  buffer->size = 0;
  buffer->handle = PROFILE_NO_HANDLE;
  // A path longer than the model holds names no file the installer can use.
  if (!CopyField(control->controlFilePath, sizeof control->controlFilePath, path)) return 0;

  // Read-only files count too: a control file on a write-protected medium.
  HDIR search = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  if (DosFindFirst(path, &search, FILE_ARCHIVED | FILE_READONLY, &found, sizeof found, &count,
                   FIL_STANDARD) != NO_ERROR)
    return 0;
  (void)DosFindClose(search);  // it only told that the file is there

  if (ProfileOpen(path, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, buffer) != NO_ERROR) {
    // The failed open is what the user is told; the close only releases.
    (void)ProfileClose(buffer->handle, buffer->text);
    buffer->text = nullptr;
    buffer->handle = PROFILE_NO_HANDLE;
    ReportError(CONTROL_ERROR_TEXT);
    return 0;
  }

  Loading loading = ReadControlKeys(control);
  if (loading == Loading::Done) return 1;
  (void)ProfileClose(buffer->handle, buffer->text);  // read only: nothing is lost
  buffer->text = nullptr;
  buffer->size = 0;
  buffer->handle = PROFILE_NO_HANDLE;
  if (loading == Loading::OutsideModel) ReportError(CONTROL_ERROR_TEXT);
  return 0;
}
