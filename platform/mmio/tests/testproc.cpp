// A small file-format I/O procedure for the tests, built twice: into the
// test programs (installed with mmioInstallIOProc) and as the DLL
// KTSTPROC.DLL (loaded through the registry). It works as the GIF
// procedure does: every byte goes through a child storage procedure that
// it opens with mmioOpen. Its files are the four bytes "KTST" (the header)
// followed by the data, which reads, writes and seeks reach untranslated.
#include <os2/mmio.h>

#include <cstring>

#ifndef TESTPROC_ENTRY
// A source that includes this one can define the name first, as is done for TestFormatProc, so the
// same code can be built under two entry names.
#define TESTPROC_ENTRY KTST_IOProc_Entry
#endif
#ifndef TESTPROC_FOURCC
// Can be replaced like the entry name. It changes only the FourCC reported by FormatInfo; the
// header in the files stays "KTST".
#define TESTPROC_FOURCC mmioFOURCC('K', 'T', 'S', 'T')
#endif

namespace {

// Exactly four bytes with no terminator, so it is compared and copied by length and never as a
// string.
constexpr char kMagic[4] = {'K', 'T', 'S', 'T'};
constexpr char kName[] = "Kelvanor Test Format";

// The child's handle is kept in the pointer field itself, with no memory behind it. Null means
// that no child is open.
HMMIO ChildOf(const MMIOINFO* info) { return reinterpret_cast<HMMIO>(info->pExtraInfoStruct); }

// Opens the child storage first and then writes or checks the header, so a successful open leaves
// the child at offset 4, where the data begins.
LONG Open(MMIOINFO* info, PSZ name) {
  // A child chosen by the caller is kept. Otherwise a new file has its storage system determined
  // from the name, as there is no content yet, and an existing one is identified.
  if (!info->fccChildIOProc) {
    FOURCC ss = 0;
    ULONG rc = (info->ulFlags & MMIO_CREATE) ? mmioDetermineSSIOProc(name, info, &ss, nullptr)
                                             : mmioIdentifyStorageSystem(name, info, &ss);
    if (rc || !ss) return MMIO_ERROR;
    info->fccChildIOProc = ss;
  }
  MMIOINFO child;
  std::memcpy(&child, info, sizeof child);  // through hmmio
  child.fccIOProc = info->fccChildIOProc;
  // The copied info may still point to this procedure, so the pointer is cleared and the child is
  // chosen by its FourCC alone.
  child.pIOProc = nullptr;
  // The storage procedure is already settled, and identifying the file again could lead back to
  // this procedure.
  child.ulFlags |= MMIO_NOIDENTIFY;
  HMMIO h = mmioOpen(name, &child, child.ulFlags);
  if (!h) return MMIO_ERROR;
  // A delete leaves nothing to read or write, so no handle is kept and the header is not looked
  // at.
  if (info->ulFlags & MMIO_DELETE) return MMIO_SUCCESS;
  info->pExtraInfoStruct = reinterpret_cast<PVOID>(h);
  if (info->ulFlags & MMIO_CREATE) {
    if (mmioWrite(h, kMagic, 4) != 4) {
      mmioClose(h, 0);
      return MMIO_ERROR;
    }
  } else {
    char head[4];
    // A file shorter than four bytes is refused just like one with a different header.
    if (mmioRead(h, head, 4) != 4 || std::memcmp(head, kMagic, 4) != 0) {
      mmioClose(h, 0);
      return MMIO_ERROR;
    }
  }
  return MMIO_SUCCESS;
}

// Works from a name or from a handle that is already open. A given handle belongs to the caller:
// it is read from its current position and left open, while one opened here is closed again.
LONG Identify(PSZ name, HMMIO given) {
  if (!name && !given) return MMIO_ERROR;
  HMMIO h = given ? given : mmioOpen(name, nullptr, MMIO_READ | MMIO_DENYWRITE | MMIO_NOIDENTIFY);
  if (!h) return MMIO_ERROR;
  char head[4];
  LONG rc = mmioRead(h, head, 4) == 4 && std::memcmp(head, kMagic, 4) == 0 ? MMIO_SUCCESS : MMIO_ERROR;
  if (!given) mmioClose(h, 0);
  return rc;
}

LONG FormatInfo(MMFORMATINFO* info) {
  if (!info) return MMIO_ERROR;
  std::memset(info, 0, sizeof *info);
  info->ulStructLen = sizeof *info;
  info->fccIOProc = TESTPROC_FOURCC;
  info->ulIOProcType = MMIO_IOPROC_FILEFORMAT;
  info->ulMediaType = MMIO_MEDIATYPE_OTHER;
  info->ulFlags = MMIO_CANREADUNTRANSLATED | MMIO_CANWRITEUNTRANSLATED | MMIO_CANSEEKUNTRANSLATED;
  std::memcpy(info->szDefaultFormatExt, "KTS", 4);
  // The length without the terminator: the array has 21 bytes, so this is 20.
  info->lNameLength = sizeof kName - 1;
  return MMIO_SUCCESS;
}

// Copies at most cch bytes and adds no terminator. The name has 20 characters: a buffer of 30
// receives 20, a buffer of 8 receives "Kelvanor", and a size of 0 or less gives 0. With a null
// buffer only the count is returned.
LONG FormatName(PCHAR buffer, LONG cch) {
  LONG n = sizeof kName - 1;
  if (n >= cch) {
    if (cch <= 0) return 0;
    n = cch;
  }
  if (buffer) std::memcpy(buffer, kName, static_cast<size_t>(n));
  return n;
}

}  // namespace

// Messages are handled in three stages: those about the format, which need no MMIOINFO; then the
// open; then those that need the child which the open stored.
extern "C" OS2_EXPORT LONG APIENTRY TESTPROC_ENTRY(PVOID pmmioinfo, USHORT usMsg, LONG_PTR lParam1,
                                                   LONG_PTR lParam2) {
  auto* info = static_cast<MMIOINFO*>(pmmioinfo);
  switch (usMsg) {
    case MMIOM_IDENTIFYFILE:
      return Identify(reinterpret_cast<PSZ>(lParam1), static_cast<HMMIO>(lParam2));
    case MMIOM_GETFORMATINFO:
      return FormatInfo(reinterpret_cast<MMFORMATINFO*>(lParam1));
    case MMIOM_GETFORMATNAME:
      return FormatName(reinterpret_cast<PCHAR>(lParam1), static_cast<LONG>(lParam2));
  }
  if (!info) return MMIO_ERROR;
  if (usMsg == MMIOM_OPEN) return Open(info, reinterpret_cast<PSZ>(lParam1));
  HMMIO child = ChildOf(info);
  // No child means no successful open, or a file that has been closed, so there is nothing to pass
  // the message to.
  if (!child) {
    info->ulErrorRet = static_cast<ULONG>(MMIOERR_UNSUPPORTED_MESSAGE);
    return MMIOERR_UNSUPPORTED_MESSAGE;
  }
  switch (usMsg) {
    case MMIOM_CLOSE: {
      // The child's answer is returned as it is, so a warning about unwritten data still reaches
      // the caller.
      USHORT rc = mmioClose(child, 0);
      info->pExtraInfoStruct = nullptr;
      return rc;
    }
    case MMIOM_READ:
      return mmioRead(child, reinterpret_cast<PCHAR>(lParam1), static_cast<LONG>(lParam2));
    case MMIOM_WRITE:
      return mmioWrite(child, reinterpret_cast<const CHAR*>(lParam1), static_cast<LONG>(lParam2));
    case MMIOM_SEEK: {
      // Positions count from the end of the header.
      LONG offset = static_cast<LONG>(lParam1) + (lParam2 == SEEK_SET ? 4 : 0);
      LONG pos = mmioSeek(child, offset, static_cast<LONG>(lParam2));
      // Takes the header off again: seeking to 10 from the start moves the child to 14 and answers
      // 10. Offsets from the current position or the end need no addition. A child position below
      // 4, such as 2 or the -1 of a failed seek, is answered as an error.
      return pos < 4 ? MMIO_ERROR : pos - 4;
    }
    case MMIOM_QUERYHEADERLENGTH:
      return 4;
    case MMIOM_GETHEADER:
      // The header is given whole or not at all; the 0 returned here gets its reason from
      // ulErrorRet.
      if (lParam2 < 4 || !lParam1) {
        info->ulErrorRet = MMIOERR_INVALID_BUFFER_LENGTH;
        return 0;
      }
      std::memcpy(reinterpret_cast<void*>(lParam1), kMagic, 4);
      return 4;
    default: {
      // Messages this procedure does not know go down to the child. An answer of 0 may carry an
      // error, which is stored on the child's handle and has to be copied to this one for the
      // caller to see it.
      LONG rc = mmioSendMessage(child, usMsg, lParam1, lParam2);
      if (rc == 0) info->ulErrorRet = mmioGetLastError(child);
      return rc;
    }
  }
}
