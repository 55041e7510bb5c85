// "MEM ": the storage system over the caller's buffer, pchBuffer of
// cchBuffer bytes. The file is the whole buffer: reads, writes and seeks
// stay within it, a write past its end is cut, and it never grows. The
// position lives in lDiskOffset.
#include "mmio_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// How many of count bytes fit between the position and the buffer's end.
LONG Room(const MMIOINFO* info, LONG count) {
  // Worked out in 64 bits so that the subtraction cannot overflow. In a buffer of 10 bytes at
  // position 7, a count of 5 gives 3; at or past the end the result is 0. Count must not be
  // negative, as clamp needs its lower bound to be no greater than its upper one; Read and Write
  // check that first.
  int64_t left = static_cast<int64_t>(info->cchBuffer) - info->lDiskOffset;
  return static_cast<LONG>(std::clamp<int64_t>(left, 0, count));
}

// Nothing is allocated or copied: later messages work directly on the caller's buffer, which must
// outlive the open file. A length of 0 is accepted and gives an empty file.
[[nodiscard]] LONG Open(MMIOINFO* info) {
  if (info->ulFlags & MMIO_DELETE) return mmio::AnswerError(info, MMIOERR_DELETE_FAILED);
  if (!info->pchBuffer) return mmio::AnswerError(info, MMIOERR_NO_BUFFER_OR_HEADER);
  if (info->cchBuffer < 0) return mmio::AnswerError(info, MMIOERR_INVALID_BUFFER_LENGTH);
  info->lDiskOffset = 0;
  return MMIO_SUCCESS;
}

[[nodiscard]] LONG Read(MMIOINFO* info, PCHAR buffer, LONG count) {
  if (count < 0 || (!buffer && count > 0))
    return mmio::AnswerError(info, MMIOERR_INVALID_PARAMETER);
  LONG n = Room(info, count);
  // The test also keeps a null buffer, allowed when count is 0, away from memcpy.
  if (n > 0) std::memcpy(buffer, info->pchBuffer + info->lDiskOffset, static_cast<size_t>(n));
  info->lDiskOffset += n;
  return n;
}

[[nodiscard]] LONG Write(MMIOINFO* info, const CHAR* buffer, LONG count) {
  if (count < 0 || (!buffer && count > 0))
    return mmio::AnswerError(info, MMIOERR_INVALID_PARAMETER);
  LONG n = Room(info, count);
  if (n > 0) std::memcpy(info->pchBuffer + info->lDiskOffset, buffer, static_cast<size_t>(n));
  info->lDiskOffset += n;
  // A cut write still answers the bytes stored, even 0, and never MMIO_ERROR for lack of room.
  // With 3 bytes left, writing 5 answers 3, and only ulErrorRet tells why.
  if (n < count) info->ulErrorRet = MMIOERR_CANNOTEXPAND;
  return n;
}

[[nodiscard]] LONG Seek(MMIOINFO* info, LONG offset, LONG origin) {
  int64_t base = 0;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = info->lDiskOffset; break;
    case SEEK_END: base = info->cchBuffer; break;
    default: return mmio::AnswerError(info, MMIOERR_INVALID_PARAMETER);
  }
  // The base is 64 bits wide, so adding a large offset cannot wrap round into the valid range.
  int64_t target = base + offset;
  if (target < 0) return mmio::AnswerError(info, MMIOERR_SEEK_BEFORE_BEGINNING);
  // The end itself is a valid position, where reads give 0 bytes; one byte further is refused. A
  // refused seek leaves lDiskOffset unchanged.
  if (target > info->cchBuffer) return mmio::AnswerError(info, MMIOERR_CANNOTSEEK);
  info->lDiskOffset = static_cast<LONG>(target);
  return info->lDiskOffset;
}

constexpr std::string_view kFormatName = "Memory File";

}  // namespace

LONG mmio::MemStorageProc(PVOID pmmioinfo, USHORT usMsg, LONG_PTR lParam1, LONG_PTR lParam2) {
  auto* info = static_cast<MMIOINFO*>(pmmioinfo);
  switch (usMsg) {
    case MMIOM_GETFORMATINFO:
      if (!lParam1) return MMIO_ERROR;
      StorageFormatInfo(FOURCC_MEM, kFormatName, reinterpret_cast<MMFORMATINFO*>(lParam1));
      return MMIO_SUCCESS;
    case MMIOM_GETFORMATNAME:
      return AnswerFormatName(kFormatName, reinterpret_cast<PCHAR>(lParam1), static_cast<LONG>(lParam2));
    case MMIOM_IDENTIFYFILE:
      return MMIO_ERROR;
  }
  // The messages above describe the storage system and work without an MMIOINFO; those below read
  // or change the one they are given.
  if (!info) return MMIO_ERROR;
  switch (usMsg) {
    case MMIOM_OPEN:
      return Open(info);
    case MMIOM_CLOSE:
      return MMIO_SUCCESS;  // the buffer stays the caller's
    case MMIOM_READ:
      return Read(info, reinterpret_cast<PCHAR>(lParam1), static_cast<LONG>(lParam2));
    case MMIOM_WRITE:
      return Write(info, reinterpret_cast<const CHAR*>(lParam1), static_cast<LONG>(lParam2));
    case MMIOM_SEEK:
      return Seek(info, static_cast<LONG>(lParam1), static_cast<LONG>(lParam2));
    default:
      info->ulErrorRet = static_cast<ULONG>(MMIOERR_UNSUPPORTED_MESSAGE);
      return MMIOERR_UNSUPPORTED_MESSAGE;
  }
}
