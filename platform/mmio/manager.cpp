// The MMIO manager: handles, opening by FourCC, procedure or identification,
// and every call on an open file passed to its procedure as a message.
#include "mmio_internal.h"
#include "ascii.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// One open file: the manager's own MMIOINFO (copied from the caller's at
// open), which the procedure reads and writes for the life of the handle.
struct MmioFile {
  MMIOINFO info;
  PMMIOPROC proc;
};

std::mutex tableLock;
std::unordered_map<HMMIO, std::unique_ptr<MmioFile>> openFiles;
// Handle numbers are never reused within a process, so a stale handle is
// refused instead of reaching someone else's file.
HMMIO nextHandle = 0x100;

// The error of the last failed mmioOpen on this thread. A file-format
// procedure whose child open failed answers -1 without a code of its own;
// the child's reason (a missing file, say) then reaches the caller.
thread_local ULONG lastOpenError = 0;

HMMIO NewHandleNumber() {
  std::lock_guard<std::mutex> hold(tableLock);
  return nextHandle++;
}

MmioFile* Lookup(HMMIO hmmio) {
  std::lock_guard<std::mutex> hold(tableLock);
  auto it = openFiles.find(hmmio);
  return it == openFiles.end() ? nullptr : it->second.get();
}

HMMIO FailOpen(PMMIOINFO caller, ULONG error) {
  if (caller) caller->ulErrorRet = error;
  lastOpenError = error;
  return 0;
}

// Sends a message for one call; the call's error, if any, is what
// mmioGetLastError reports afterwards.
[[nodiscard]] LONG Send(MmioFile* file, USHORT msg, LONG_PTR lParam1, LONG_PTR lParam2) {
  file->info.ulErrorRet = 0;
  return file->proc(&file->info, msg, lParam1, lParam2);
}

// The entry of a call on an open file: a fault is left as the file's error,
// as a call that failed there leaves its own.
[[nodiscard]] APIRET EnterFileCall(const char* call, HMMIO hmmio) {
  APIRET fault = platform::EnterCall(call);
  if (fault)
    if (MmioFile* file = Lookup(hmmio)) file->info.ulErrorRet = fault;
  return fault;
}

ULONG ErrorOf(const MmioFile* file, ULONG fallback) {
  return file->info.ulErrorRet ? file->info.ulErrorRet : fallback;
}

}  // namespace

extern "C" {

OS2_EXPORT HMMIO APIENTRY mmioOpen(PSZ pszFileName, PMMIOINFO pmmioinfo, ULONG ulOpenFlags) {
  if (APIRET fault = platform::EnterCall(__func__)) return FailOpen(pmmioinfo, fault);
  auto file = std::make_unique<MmioFile>();
  MMIOINFO& info = file->info;
  std::memset(&info, 0, sizeof info);
  if (pmmioinfo) info = *pmmioinfo;
  info.ulFlags = ulOpenFlags;
  info.ulErrorRet = 0;

  mmio::KnownProc chosen{info.fccIOProc, info.pIOProc};
  if (!chosen.proc && chosen.fcc) {
    chosen.proc = mmio::FindProcedure(chosen.fcc);
    if (!chosen.proc) return FailOpen(pmmioinfo, MMIOERR_IOPROC_NOT_FOUND);
  }
  if (!chosen.proc) {
    // Identification reads the file as it is, so it is left out where the
    // open is about to replace or delete it.
    bool identify = !(ulOpenFlags & (MMIO_NOIDENTIFY | MMIO_CREATE | MMIO_DELETE));
    if (identify) chosen = mmio::IdentifyFileFormat(pszFileName, &info);
    if (!chosen.proc) {
      ULONG rc = mmio::ChooseStorageSystem(pszFileName, &info, &chosen.fcc);
      if (rc) return FailOpen(pmmioinfo, rc);
      chosen.proc = mmio::FindProcedure(chosen.fcc);
      if (!chosen.proc) return FailOpen(pmmioinfo, MMIOERR_IOPROC_NOT_FOUND);
    }
  }
  info.fccIOProc = chosen.fcc;
  info.pIOProc = chosen.proc;
  file->proc = chosen.proc;
  info.hmmio = NewHandleNumber();

  lastOpenError = 0;
  LONG rc = chosen.proc(&info, MMIOM_OPEN, reinterpret_cast<LONG_PTR>(pszFileName), 0);
  if (rc != MMIO_SUCCESS) {
    ULONG error = info.ulErrorRet ? info.ulErrorRet
                  : lastOpenError ? lastOpenError
                                  : static_cast<ULONG>(MMIOERR_OPEN_FAILED);
    return FailOpen(pmmioinfo, error);
  }
  lastOpenError = 0;
  HMMIO hmmio = info.hmmio;
  // A delete leaves nothing open: the caller gets a non-zero answer that
  // names no file, so there is nothing to close.
  if (ulOpenFlags & MMIO_DELETE) return hmmio;
  std::lock_guard<std::mutex> hold(tableLock);
  openFiles.emplace(hmmio, std::move(file));
  return hmmio;
}

OS2_EXPORT LONG APIENTRY mmioRead(HMMIO hmmio, PCHAR pchBuffer, LONG cBytes) {
  if (EnterFileCall(__func__, hmmio)) return MMIO_ERROR;
  MmioFile* file = Lookup(hmmio);
  if (!file) return MMIO_ERROR;
  return Send(file, MMIOM_READ, reinterpret_cast<LONG_PTR>(pchBuffer), cBytes);
}

OS2_EXPORT LONG APIENTRY mmioWrite(HMMIO hmmio, const CHAR* pchBuffer, LONG cBytes) {
  if (EnterFileCall(__func__, hmmio)) return MMIO_ERROR;
  MmioFile* file = Lookup(hmmio);
  if (!file) return MMIO_ERROR;
  return Send(file, MMIOM_WRITE, reinterpret_cast<LONG_PTR>(pchBuffer), cBytes);
}

OS2_EXPORT LONG APIENTRY mmioSeek(HMMIO hmmio, LONG lOffset, LONG lOrigin) {
  if (EnterFileCall(__func__, hmmio)) return MMIO_ERROR;
  MmioFile* file = Lookup(hmmio);
  if (!file) return MMIO_ERROR;
  return Send(file, MMIOM_SEEK, lOffset, lOrigin);
}

OS2_EXPORT USHORT APIENTRY mmioClose(HMMIO hmmio, USHORT usFlags) {
  if (APIRET fault = EnterFileCall(__func__, hmmio)) return static_cast<USHORT>(fault);
  std::unique_ptr<MmioFile> file;
  {
    std::lock_guard<std::mutex> hold(tableLock);
    auto it = openFiles.find(hmmio);
    if (it == openFiles.end()) return MMIOERR_INVALID_HANDLE;
    file = std::move(it->second);
    openFiles.erase(it);
  }
  // The handle is gone whatever the procedure answers: it has released its
  // side of the file either way.
  LONG rc = Send(file.get(), MMIOM_CLOSE, usFlags, 0);
  if (rc == MMIO_SUCCESS) return 0;
  if (rc > 0) return static_cast<USHORT>(rc);  // MMIO_WARNING or a code
  return static_cast<USHORT>(ErrorOf(file.get(), MMIOERR_INTERNAL_SYSTEM));
}

OS2_EXPORT ULONG APIENTRY mmioGetLastError(HMMIO hmmio) {
  OS2_ENTER();
  MmioFile* file = Lookup(hmmio);
  return file ? file->info.ulErrorRet : MMIOERR_INVALID_HANDLE;
}

OS2_EXPORT LONG APIENTRY mmioSendMessage(HMMIO hmmio, USHORT usMsg, LONG_PTR lParam1,
                                         LONG_PTR lParam2) {
  if (EnterFileCall(__func__, hmmio)) return MMIO_ERROR;
  MmioFile* file = Lookup(hmmio);
  if (!file) return MMIO_ERROR;
  // Opening and closing go through mmioOpen and mmioClose, which keep the
  // handle table in step with the procedure.
  if (usMsg == MMIOM_OPEN || usMsg == MMIOM_CLOSE) {
    file->info.ulErrorRet = MMIOERR_INVALID_PARAMETER;
    return MMIO_ERROR;
  }
  return Send(file, usMsg, lParam1, lParam2);
}

OS2_EXPORT ULONG APIENTRY mmioQueryHeaderLength(HMMIO hmmio, PLONG plHeaderLength,
                                                ULONG ulReserved, ULONG ulFlags) {
  if (APIRET fault = EnterFileCall(__func__, hmmio)) return fault;
  MmioFile* file = Lookup(hmmio);
  if (!file) return MMIOERR_INVALID_HANDLE;
  if (!plHeaderLength) return MMIOERR_INVALID_PARAMETER;
  LONG rc = Send(file, MMIOM_QUERYHEADERLENGTH, 0, 0);
  *plHeaderLength = rc > 0 ? rc : 0;
  if (rc >= 0) return 0;
  return ErrorOf(file, rc == MMIOERR_UNSUPPORTED_MESSAGE ? MMIOERR_UNSUPPORTED_FUNCTION
                                                         : MMIOERR_INTERNAL_SYSTEM);
}

OS2_EXPORT ULONG APIENTRY mmioGetHeader(HMMIO hmmio, PVOID pHeader, LONG lHeaderLength,
                                        PLONG plBytesRead, ULONG ulReserved, ULONG ulFlags) {
  if (plBytesRead) *plBytesRead = 0;
  if (APIRET fault = EnterFileCall(__func__, hmmio)) return fault;
  MmioFile* file = Lookup(hmmio);
  if (!file) return MMIOERR_INVALID_HANDLE;
  LONG rc = Send(file, MMIOM_GETHEADER, reinterpret_cast<LONG_PTR>(pHeader), lHeaderLength);
  if (rc > 0) {
    if (plBytesRead) *plBytesRead = rc;
    return 0;
  }
  // A procedure answers 0 bytes for a header it cannot give.
  if (rc == MMIOERR_UNSUPPORTED_MESSAGE) return ErrorOf(file, MMIOERR_UNSUPPORTED_FUNCTION);
  return ErrorOf(file, MMIOERR_NO_BUFFER_OR_HEADER);
}

OS2_EXPORT ULONG APIENTRY mmioSetHeader(HMMIO hmmio, PVOID pHeader, LONG lHeaderLength,
                                        PLONG plBytesWritten, ULONG ulReserved, ULONG ulFlags) {
  if (plBytesWritten) *plBytesWritten = 0;
  if (APIRET fault = EnterFileCall(__func__, hmmio)) return fault;
  MmioFile* file = Lookup(hmmio);
  if (!file) return MMIOERR_INVALID_HANDLE;
  LONG rc = Send(file, MMIOM_SETHEADER, reinterpret_cast<LONG_PTR>(pHeader), lHeaderLength);
  if (rc > 0) {
    if (plBytesWritten) *plBytesWritten = rc;
    return 0;
  }
  if (rc == MMIOERR_UNSUPPORTED_MESSAGE) return ErrorOf(file, MMIOERR_UNSUPPORTED_FUNCTION);
  return ErrorOf(file, MMIOERR_CANNOTWRITE);
}

OS2_EXPORT FOURCC APIENTRY mmioStringToFOURCC(PCSZ sz, ULONG ulFlags) {
  OS2_ENTER_OR(0);
  if (!sz) return 0;
  CHAR c[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && sz[i]; ++i) {
    c[i] = sz[i];
    if (ulFlags & MMIO_TOUPPER) c[i] = platform::AsciiToUpper(c[i]);
  }
  return mmioFOURCC(c[0], c[1], c[2], c[3]);
}

}  // extern "C"
