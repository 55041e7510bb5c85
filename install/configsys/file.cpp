// CONFIG.SYS on disk: read once at the first request, copied to CONFIG.$$$
// and written back at the end of the run when anything changed. Both files
// are put in place whole and flushed (WholeFile), the backup before
// CONFIG.SYS, so that a kill, a full disk or a power cut leaves each the
// old file or the new one.
#include "configsys/lines.h"

#include "WholeFile.h"

#include <cstring>

// X:\CONFIG.SYS on the boot drive, into a buffer of CCHMAXPATH bytes.
[[nodiscard]] static APIRET ConfigSysPath(PSZ path) {
  ULONG drive = 0;
  APIRET rc = DosQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &drive, sizeof drive);
  if (rc != NO_ERROR) return rc;
  path[0] = CHAR(0x40 + (drive & 0xFF));
  strcpy(path + 1, ":\\CONFIG.SYS");
  return NO_ERROR;
}

// CONFIG.SYS as the run holds it: read/write, deny none.
[[nodiscard]] static APIRET ConfigSysOpen(PCSZ path, HFILE* file) {
  ULONG action = 0;
  return DosOpen(path, file, &action, 0, FILE_NORMAL,
                 OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                 OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr);
}

static void ConfigSysFreeText(ConfigSysBuffer* cs) {
  // A block that will not go leaves nothing to do: the text is dropped anyway.
  if (cs->text && cs->allocated) (void)DosFreeMem(cs->text);
  cs->text = nullptr;
  cs->allocated = 0;
  cs->capacity = cs->length = 0;
}

APIRET ConfigSysLoad(ConfigSysBuffer* cs) {
  CHAR path[CCHMAXPATH];
  APIRET rc = ConfigSysPath(path);
  if (rc != NO_ERROR) return rc;
  HFILE file = 0;
  rc = ConfigSysOpen(path, &file);
  if (rc != NO_ERROR) return rc;

  FILESTATUS3 status;
  PVOID buffer = nullptr;
  rc = DosQueryFileInfo(file, FIL_STANDARD, &status, sizeof status);
  if (rc == NO_ERROR && status.cbFile > ULONG(-1) - CONFIGSYS_SPARE_ROOM) rc = ERROR_NOT_ENOUGH_MEMORY;
  ULONG capacity = rc == NO_ERROR ? status.cbFile + CONFIGSYS_SPARE_ROOM : 0;
  if (rc == NO_ERROR) rc = DosAllocMem(&buffer, capacity, PAG_COMMIT | PAG_READ | PAG_WRITE);
  ULONG read = 0;
  if (rc == NO_ERROR) rc = DosRead(file, buffer, status.cbFile, &read);
  // A short read would set up a text that is not the file, and write-back
  // would then cut the file to it.
  if (rc == NO_ERROR && read != status.cbFile) rc = 1;
  if (rc != NO_ERROR) {
    // The failure that stopped the load is the answer.
    if (buffer) (void)DosFreeMem(buffer);
    (void)DosClose(file);
    return rc;
  }
  // The spare room is far more than the mark and line end it may add.
  (void)ConfigSysSetText(cs, static_cast<PCHAR>(buffer), capacity, read);
  cs->allocated = 1;
  cs->file = file;
  return NO_ERROR;
}

// Reads what CONFIG.SYS holds on disk now, through its open handle, into
// a buffer of its own (*buffer, freed by the caller; none for an empty
// file).
[[nodiscard]] static APIRET ConfigSysReadBack(HFILE from, PVOID* buffer, ULONG* count) {
  *buffer = nullptr;
  *count = 0;
  ULONG position = 0;
  APIRET rc = DosSetFilePtr(from, 0, FILE_BEGIN, &position);
  FILESTATUS3 status;
  if (rc == NO_ERROR) rc = DosQueryFileInfo(from, FIL_STANDARD, &status, sizeof status);
  if (rc != NO_ERROR || status.cbFile == 0) return rc;
  rc = DosAllocMem(buffer, status.cbFile, PAG_COMMIT | PAG_READ | PAG_WRITE);
  if (rc != NO_ERROR) return rc;
  ULONG read = 0;
  rc = DosRead(from, *buffer, status.cbFile, &read);
  if (rc == NO_ERROR && read != status.cbFile) rc = 1;
  // Every reader of the handle seeks to the start first: where it is left
  // does not matter.
  (void)DosSetFilePtr(from, 0, FILE_BEGIN, &position);
  if (rc != NO_ERROR) {
    (void)DosFreeMem(*buffer);  // the failed read is the answer
    *buffer = nullptr;
    return rc;
  }
  *count = read;
  return NO_ERROR;
}

APIRET ConfigSysBackup(ConfigSysBuffer* cs) {
  CHAR path[CCHMAXPATH];
  APIRET rc = ConfigSysPath(path);
  if (rc != NO_ERROR) return rc;
  strcpy(path + strlen(path) - 3, "$$$");
  PVOID bytes = nullptr;
  ULONG count = 0;
  rc = ConfigSysReadBack(cs->file, &bytes, &count);
  if (rc != NO_ERROR) return rc;
  rc = WriteFileWhole(path, bytes, count);
  if (bytes) (void)DosFreeMem(bytes);  // the backup's own result is the answer
  return rc;
}

APIRET ConfigSysWriteBack(ConfigSysBuffer* cs) {
  APIRET rc = ConfigSysBackup(cs);
  if (rc != NO_ERROR) return rc;
  CHAR path[CCHMAXPATH];
  rc = ConfigSysPath(path);
  if (rc != NO_ERROR) return rc;
  // The stored file ends right before the final EOF mark; a text whose
  // last byte is another (bytes after a mark inside the file) keeps it.
  ULONG count = cs->length;
  if (count > 0 && cs->text[count - 1] == CONFIGSYS_EOF_MARK) --count;
  WHOLEFILE whole;
  const FILEPIECE text = {cs->text, count};
  if (WholeFileWrite(&whole, path, &text, 1) != NO_ERROR) return 1;
  // A file held open is not replaced, so the run's own handle lets go of it
  // for the moment and then holds what is there, the new file or the old.
  // Should it not open again, a later backup has nothing to read and so
  // writes nothing: the file is left as it is.
  (void)DosClose(cs->file);
  rc = WholeFilePlace(&whole);
  if (ConfigSysOpen(path, &cs->file) != NO_ERROR) cs->file = CONFIGSYS_NO_FILE;
  return rc == NO_ERROR ? NO_ERROR : 1;
}

void ConfigSysEnd(ConfigSysBuffer* cs) {
  // Only a text read from the file has a file to go back to.
  if (!cs->loaded || !cs->changed || !cs->allocated) return;
  // The end of the run has no one left to tell of a failed write-back or
  // close.
  (void)ConfigSysWriteBack(cs);
  ConfigSysFreeText(cs);
  (void)DosClose(cs->file);
  cs->loaded = 0;  // nothing is closed or freed twice
}
