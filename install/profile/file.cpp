// The file steps of a profile: open and read it whole, write it back, close.
#include "profile/lines.h"
#include "profile/text_header.h"

#include "WholeFile.h"

// Hard-error and exception pop-ups stay off while a profile's file is
// opened or written, and are back on however the step ends. A pop-up
// changes nothing a step answers, so DosError's own answer is not needed.
class QuietErrors {
 public:
  QuietErrors() { (void)DosError(FERR_DISABLEHARDERR | FERR_DISABLEEXCEPTION); }
  ~QuietErrors() { (void)DosError(FERR_ENABLEHARDERR | FERR_ENABLEEXCEPTION); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
};

APIRET ProfileOpen(PCSZ name, ULONG mode, ProfileBuffer* profile) {
  // Until the file is open, the fields hold nothing a close would act on.
  profile->text = nullptr;
  profile->size = 0;
  profile->handle = PROFILE_NO_HANDLE;

  HFILE file = PROFILE_NO_HANDLE;
  ULONG action = 0;
  APIRET rc;
  {
    QuietErrors quiet;
    rc = DosOpen(name, &file, &action, 0, FILE_NORMAL,
                 OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW, mode, nullptr);
  }
  if (rc != NO_ERROR) return rc == ERROR_OPEN_FAILED ? ERROR_FILE_NOT_FOUND : rc;
  profile->handle = file;
  // A file opened for writing keeps its full name with its text, as the
  // current directory may change before write-back replaces the file; one
  // opened for reading is never replaced.
  CHAR fullName[CCHMAXPATH] = {};
  const bool writable = (mode & (OPEN_ACCESS_WRITEONLY | OPEN_ACCESS_READWRITE)) != 0;
  if (writable) {
    rc = DosQueryPathInfo(name, FIL_QUERYFULLNAME, fullName, sizeof fullName);
    if (rc != NO_ERROR) return rc;
  }

  FILESTATUS3 status;
  if (DosQueryFileInfo(file, FIL_STANDARD, &status, sizeof status) != NO_ERROR)
    return ERROR_NOT_ENOUGH_MEMORY;
  if (status.cbFile > PROFILE_MAX_FILE) return ERROR_BUFFER_OVERFLOW;

  ULONG room = ProfileRoomFor(status.cbFile);
  PVOID block = nullptr;
  if (DosAllocMem(&block, room + PROFILE_TEXT_HEADER + sizeof fullName,
                  PAG_COMMIT | PAG_READ | PAG_WRITE) != NO_ERROR)
    return ERROR_NOT_ENOUGH_MEMORY;
  // An empty text first, so that the buffer handed out after a failing read
  // is a sound one.
  PSZ text = ProfileInitText(block, room + PROFILE_TEXT_HEADER, "", 0);
  ProfileTextHeader header;
  ProfileReadHeader(text, &header);
  header.flags |= PROFILE_TEXT_ALLOCATED | (writable ? PROFILE_TEXT_NAMED : 0);
  ProfileWriteHeader(text, header);
  // Behind the room, where the text and its tail never reach.
  std::memcpy(text + room, fullName, sizeof fullName);
  profile->text = text;

  ULONG read = 0;
  rc = DosRead(file, text, status.cbFile, &read);
  if (rc != NO_ERROR) {
    ProfileInitText(block, room + PROFILE_TEXT_HEADER, "", 0);
    ProfileWriteHeader(text, header);
    return rc;
  }
  ProfileInitText(block, room + PROFILE_TEXT_HEADER, text, read);
  // The laid-out text's header (its capacity and tail) with the flags kept.
  const ULONG flags = header.flags;
  ProfileReadHeader(text, &header);
  header.flags = flags;
  ProfileWriteHeader(text, header);
  profile->size = status.cbFile;
  return NO_ERROR;
}

// The text and its tail replace the file whole: written beside it first,
// while the handle still holds it, then the handle closed, as an open file
// is not replaced, and the new file put in its place. A failure before the
// close leaves the file open and as it was.
static APIRET ProfileReplaceFile(HFILE handle, PSZ text, ProfileTextHeader header) {
  const FILEPIECE pieces[] = {{text, ULONG(strlen(text))}, {text + header.capacity, header.tail}};
  WHOLEFILE whole;
  APIRET rc = WholeFileWrite(&whole, text + header.capacity + header.tail, pieces, 2);
  if (rc != NO_ERROR) return rc;
  rc = DosClose(handle);
  if (rc != NO_ERROR) {
    WholeFileDrop(&whole);
    return rc;
  }
  header.flags |= PROFILE_TEXT_CLOSED;
  ProfileWriteHeader(text, header);
  return WholeFilePlace(&whole);
}

APIRET ProfileWriteBack(HFILE handle, PSZ text) {
  ProfileTextHeader header;
  bool engineText = ProfileReadHeader(text, &header);
  if (handle == PROFILE_NO_HANDLE || (engineText && (header.flags & PROFILE_TEXT_CLOSED)))
    return ERROR_INVALID_HANDLE;

  QuietErrors quiet;
  if (engineText && (header.flags & PROFILE_TEXT_NAMED)) return ProfileReplaceFile(handle, text, header);
  // A text laid over a block of the caller's, or read for reading only,
  // knows no file name: it is written through its handle, over the file
  // from its start.
  ULONG length = ULONG(strlen(text));
  ULONG position = 0;
  APIRET rc = DosSetFilePtr(handle, 0, FILE_BEGIN, &position);
  if (rc != NO_ERROR) return rc;
  ULONG written = 0;
  rc = DosWrite(handle, text, length, &written);
  if (rc != NO_ERROR) return rc;
  if (written != length) return ERROR_DISK_FULL;
  // The file's bytes from a NUL on follow the text, as they followed it
  // when it was read.
  const ULONG tail = engineText ? header.tail : 0;
  if (tail) {
    rc = DosWrite(handle, text + header.capacity, tail, &written);
    if (rc != NO_ERROR) return rc;
    if (written != tail) return ERROR_DISK_FULL;
  }
  rc = DosSetFileSize(handle, length + tail);
  if (rc != NO_ERROR) return rc;
  rc = DosClose(handle);
  if (rc != NO_ERROR) return rc;
  // The handle's number may soon name another file: the later ProfileClose
  // must not close it again.
  if (engineText) {
    header.flags |= PROFILE_TEXT_CLOSED;
    ProfileWriteHeader(text, header);
  }
  return NO_ERROR;
}

APIRET ProfileClose(HFILE handle, PSZ text) {
  ProfileTextHeader header;
  bool engineText = ProfileReadHeader(text, &header);
  APIRET rc = ERROR_INVALID_HANDLE;
  if (handle != PROFILE_NO_HANDLE && !(engineText && (header.flags & PROFILE_TEXT_CLOSED)))
    rc = DosClose(handle);
  if (engineText && (header.flags & PROFILE_TEXT_ALLOCATED)) {
    header.magic = 0;
    ProfileWriteHeader(text, header);
    (void)DosFreeMem(text - PROFILE_TEXT_HEADER);  // the close's result is the answer
  }
  return rc;
}
