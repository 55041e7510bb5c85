// "DOS ": the storage system over files of the base services, so that drive
// letters, the machine's folders and the fault hook all apply. The file's
// handle lives in aulInfo[0..1] (low and high halves), its position in
// lDiskOffset, as a storage procedure keeps them.
#include "mmio_internal.h"

#include <cstdint>

namespace {

// Rebuilds the handle that KeepFile split. The high half is widened to 64 bits before the shift,
// because shifting a 32-bit value by 32 is undefined. With aulInfo[0] = 2 and aulInfo[1] = 1 the
// two halves give 0x100000002.
HFILE FileOf(const MMIOINFO* info) {
  return static_cast<HFILE>(info->aulInfo[0]) |
         (static_cast<HFILE>(static_cast<uint64_t>(info->aulInfo[1]) << 32));
}

void KeepFile(MMIOINFO* info, HFILE hf) {
  info->aulInfo[0] = static_cast<ULONG>(hf & 0xFFFFFFFFu);
  info->aulInfo[1] = static_cast<ULONG>(static_cast<uint64_t>(hf) >> 32);
}

// Call this only with a failure: NO_ERROR would fall to the default and come back as
// MMIOERR_OPEN_FAILED. Open first narrows ERROR_OPEN_FAILED down, so a missing file arrives here
// under its own code.
[[nodiscard]] ULONG OpenErrorOf(APIRET rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return MMIOERR_FILE_NOT_FOUND;
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return MMIOERR_INVALID_FILENAME;
    case ERROR_NOT_ENOUGH_MEMORY:
      return MMIOERR_OUTOFMEMORY;
    default:
      return MMIOERR_OPEN_FAILED;
  }
}

// The first match wins, so MMIO_READWRITE prevails over a MMIO_WRITE given with it.
ULONG AccessMode(ULONG flags) {
  if (flags & MMIO_READWRITE) return OPEN_ACCESS_READWRITE;
  if (flags & MMIO_WRITE) return OPEN_ACCESS_WRITEONLY;
  return OPEN_ACCESS_READONLY;  // MMIO_READ, and the default
}

// Exclusive use is tested first, so it prevails over a weaker sharing flag in the same call. With
// no sharing flag the file is open to everyone.
ULONG ShareMode(ULONG flags) {
  if (flags & MMIO_EXCLUSIVE) return OPEN_SHARE_DENYREADWRITE;
  if (flags & MMIO_DENYWRITE) return OPEN_SHARE_DENYWRITE;
  if (flags & MMIO_DENYREAD) return OPEN_SHARE_DENYREAD;
  return OPEN_SHARE_DENYNONE;
}

// A deletion succeeds without opening anything, so no handle is kept for it. Otherwise the handle
// and a position of 0 are stored only once DosOpen has succeeded; a failed open leaves both fields
// as they were.
[[nodiscard]] LONG Open(MMIOINFO* info, PCSZ name) {
  if (!name || !*name) return mmio::AnswerError(info, MMIOERR_INVALID_FILENAME);
  if (info->ulFlags & MMIO_DELETE) {
    APIRET rc = DosDelete(name);
    return rc == NO_ERROR ? MMIO_SUCCESS : mmio::AnswerError(info, MMIOERR_DELETE_FAILED);
  }
  ULONG action = 0;
  // MMIO_CREATE empties a file that exists already; without it a missing file is an error and is
  // never created.
  ULONG openFlags = (info->ulFlags & MMIO_CREATE)
                        ? OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW
                        : OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
  // Creating a file only to write into it still needs write access.
  ULONG access = AccessMode(info->ulFlags);
  if ((info->ulFlags & MMIO_CREATE) && access == OPEN_ACCESS_READONLY) access = OPEN_ACCESS_READWRITE;
  HFILE hf = 0;
  APIRET rc = DosOpen(name, &hf, &action, 0, FILE_NORMAL, openFlags,
                      access | ShareMode(info->ulFlags) | OPEN_FLAGS_NOINHERIT, nullptr);
  if (rc == ERROR_OPEN_FAILED) {
    // Opening a file that is not there answers 110, as on the platform;
    // the caller learns which it was.
    FILESTATUS3 status;
    rc = DosQueryPathInfo(name, FIL_STANDARD, &status, sizeof status);
    // The query succeeding means that the file is there and the open failed for another reason.
    // The failure has to be put back, or the NO_ERROR of the query would pass the check below and
    // handle 0 would be kept as an open file.
    if (rc == NO_ERROR) rc = ERROR_OPEN_FAILED;
  }
  if (rc != NO_ERROR) return mmio::AnswerError(info, OpenErrorOf(rc));
  KeepFile(info, hf);
  info->lDiskOffset = 0;
  return MMIO_SUCCESS;
}

// Fewer bytes than asked for is no error: with 4 bytes left, a read of 8 answers 4 and the next
// one 0. The position moves by what was read, not by count.
[[nodiscard]] LONG Read(MMIOINFO* info, PCHAR buffer, LONG count) {
  if (count < 0 || (!buffer && count > 0))
    return mmio::AnswerError(info, MMIOERR_INVALID_PARAMETER);
  ULONG actual = 0;
  APIRET rc = DosRead(FileOf(info), buffer, static_cast<ULONG>(count), &actual);
  if (rc != NO_ERROR) return mmio::AnswerError(info, MMIOERR_CANNOTREAD);
  info->lDiskOffset += static_cast<LONG>(actual);
  return static_cast<LONG>(actual);
}

[[nodiscard]] LONG Write(MMIOINFO* info, const CHAR* buffer, LONG count) {
  if (count < 0 || (!buffer && count > 0))
    return mmio::AnswerError(info, MMIOERR_INVALID_PARAMETER);
  ULONG actual = 0;
  APIRET rc = DosWrite(FileOf(info), buffer, static_cast<ULONG>(count), &actual);
  // Counted before rc is looked at, since bytes that reached the file before a failure have moved
  // its position too. If 6 of 10 bytes fit, lDiskOffset grows by 6, the answer is 6 and ulErrorRet
  // holds the reason.
  info->lDiskOffset += static_cast<LONG>(actual);
  if (rc != NO_ERROR) {
    // A short write (a full disk) answers what reached the file; the
    // reason stays in ulErrorRet.
    info->ulErrorRet = MMIOERR_CANNOTWRITE;
    return actual > 0 ? static_cast<LONG>(actual) : MMIO_ERROR;
  }
  return static_cast<LONG>(actual);
}

[[nodiscard]] LONG Seek(MMIOINFO* info, LONG offset, LONG origin) {
  // The origin goes to DosSetFilePtr as it is, which works because SEEK_SET, SEEK_CUR and SEEK_END
  // have the values 0, 1 and 2 of its own three methods.
  if (origin < SEEK_SET || origin > SEEK_END)
    return mmio::AnswerError(info, MMIOERR_INVALID_PARAMETER);
  ULONG position = 0;
  APIRET rc = DosSetFilePtr(FileOf(info), offset, static_cast<ULONG>(origin), &position);
  if (rc == ERROR_NEGATIVE_SEEK) return mmio::AnswerError(info, MMIOERR_SEEK_BEFORE_BEGINNING);
  // The answer is a signed LONG, so a position above 0x7FFFFFFF would come out negative and look
  // like an error.
  if (rc != NO_ERROR || position > 0x7FFFFFFFu) return mmio::AnswerError(info, MMIOERR_CANNOTSEEK);
  info->lDiskOffset = static_cast<LONG>(position);
  return info->lDiskOffset;
}

[[nodiscard]] LONG Close(MMIOINFO* info) {
  APIRET rc = DosClose(FileOf(info));
  // Forgotten even when DosClose fails, so that a later message cannot reach a handle number that
  // may by then belong to another file.
  KeepFile(info, 0);
  if (rc != NO_ERROR) {
    info->ulErrorRet = MMIOERR_INVALID_HANDLE;
    return MMIOERR_INVALID_HANDLE;
  }
  return MMIO_SUCCESS;
}

constexpr std::string_view kFormatName = "DOS File";

}  // namespace

// Messages come in two groups. Those about the procedure itself are answered first and need no
// MMIOINFO; those about an open file follow the null check. A new message that touches info
// belongs in the second switch.
LONG mmio::DosStorageProc(PVOID pmmioinfo, USHORT usMsg, LONG_PTR lParam1, LONG_PTR lParam2) {
  auto* info = static_cast<MMIOINFO*>(pmmioinfo);
  switch (usMsg) {
    case MMIOM_GETFORMATINFO:
      if (!lParam1) return MMIO_ERROR;
      StorageFormatInfo(FOURCC_DOS, kFormatName, reinterpret_cast<MMFORMATINFO*>(lParam1));
      return MMIO_SUCCESS;
    case MMIOM_GETFORMATNAME:
      return AnswerFormatName(kFormatName, reinterpret_cast<PCHAR>(lParam1), static_cast<LONG>(lParam2));
    case MMIOM_IDENTIFYFILE:
      return MMIO_ERROR;  // a storage system takes no file by its contents
  }
  if (!info) return MMIO_ERROR;
  switch (usMsg) {
    case MMIOM_OPEN:
      return Open(info, reinterpret_cast<PCSZ>(lParam1));
    case MMIOM_CLOSE:
      return Close(info);
    case MMIOM_READ:
      return Read(info, reinterpret_cast<PCHAR>(lParam1), static_cast<LONG>(lParam2));
    case MMIOM_WRITE:
      return Write(info, reinterpret_cast<const CHAR*>(lParam1), static_cast<LONG>(lParam2));
    case MMIOM_SEEK:
      return Seek(info, static_cast<LONG>(lParam1), static_cast<LONG>(lParam2));
    default:
      // Both ulErrorRet and the answer carry this code, so a caller can tell an unknown message
      // from a plain MMIO_ERROR.
      info->ulErrorRet = static_cast<ULONG>(MMIOERR_UNSUPPORTED_MESSAGE);
      return MMIOERR_UNSUPPORTED_MESSAGE;
  }
}
