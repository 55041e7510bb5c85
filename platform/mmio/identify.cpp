// Identification: which storage system holds a file, and which file-format
// procedure takes it, asked of each file-format procedure in turn.
#include "mmio_internal.h"

#include <cstring>

ULONG mmio::ChooseStorageSystem(PCSZ name, const MMIOINFO* pmmioinfo, FOURCC* fcc) {
  if (pmmioinfo && pmmioinfo->pchBuffer) {
    *fcc = FOURCC_MEM;
    return 0;
  }
  // Every plain path is a file of the base services; whether it exists is
  // for the open to find out, which then says so with its own code.
  if (name && *name) {
    *fcc = FOURCC_DOS;
    return 0;
  }
  return MMIOERR_INVALID_PARAMETER;
}

mmio::KnownProc mmio::IdentifyFileFormat(PCSZ name, const MMIOINFO* pmmioinfo) {
  bool inMemory = pmmioinfo && pmmioinfo->pchBuffer;
  if (!inMemory && (!name || !*name)) return {};
  // A memory file is handed to each procedure as an open handle, rewound
  // before each asks; a file on disk by its name.
  HMMIO hmem = 0;
  if (inMemory) {
    MMIOINFO memory{};
    memory.fccIOProc = FOURCC_MEM;
    memory.pchBuffer = pmmioinfo->pchBuffer;
    memory.cchBuffer = pmmioinfo->cchBuffer;
    hmem = mmioOpen(nullptr, &memory, MMIO_READ | MMIO_NOIDENTIFY);
    if (!hmem) return {};
  }
  KnownProc found{};
  for (const KnownProc& p : FileFormatProcedures()) {
    // A memory file always seeks to its start.
    if (hmem) (void)mmioSeek(hmem, 0, SEEK_SET);
    MMIOINFO scratch{};
    LONG rc = p.proc(&scratch, MMIOM_IDENTIFYFILE, inMemory ? 0 : reinterpret_cast<LONG_PTR>(name),
                     static_cast<LONG_PTR>(hmem));
    if (rc == MMIO_SUCCESS) {
      found = p;
      break;
    }
  }
  if (hmem) (void)mmioClose(hmem, 0);  // read only: the answer stands
  return found;
}

extern "C" {

OS2_EXPORT ULONG APIENTRY mmioIdentifyStorageSystem(PSZ pszFileName, PMMIOINFO pmmioinfo,
                                                    PFOURCC pfccStorageSystem) {
  OS2_ENTER();
  if (!pfccStorageSystem) return MMIOERR_INVALID_PARAMETER;
  return mmio::ChooseStorageSystem(pszFileName, pmmioinfo, pfccStorageSystem);
}

OS2_EXPORT ULONG APIENTRY mmioDetermineSSIOProc(PSZ pszFileName, PMMIOINFO pmmioinfo,
                                                PFOURCC pfccStorageSystem, PSZ pszParsedRemainder) {
  OS2_ENTER();
  if (!pfccStorageSystem) return MMIOERR_INVALID_PARAMETER;
  // No storage system here names elements inside a file, so nothing of the
  // name remains after the storage system's part.
  if (pszParsedRemainder) pszParsedRemainder[0] = 0;
  return mmio::ChooseStorageSystem(pszFileName, pmmioinfo, pfccStorageSystem);
}

OS2_EXPORT ULONG APIENTRY mmioIdentifyFile(PSZ pszFileName, PMMIOINFO pmmioinfo,
                                           PMMFORMATINFO pmmformatinfo, PFOURCC pfccStorageSystem,
                                           ULONG ulReserved, ULONG ulFlags) {
  OS2_ENTER();
  FOURCC storage = 0;
  if (ULONG rc = mmio::ChooseStorageSystem(pszFileName, pmmioinfo, &storage)) return rc;
  if (storage == FOURCC_DOS) {
    FILESTATUS3 status;
    APIRET rc = DosQueryPathInfo(pszFileName, FIL_STANDARD, &status, sizeof status);
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return MMIOERR_FILE_NOT_FOUND;
    if (rc != NO_ERROR) return MMIOERR_INVALID_FILENAME;
    if (status.attrFile & FILE_DIRECTORY) return MMIOERR_INVALID_FILENAME;
  }
  mmio::KnownProc found{};
  if (!(ulFlags & MMIO_FORCE_IDENTIFY_SS)) {
    found = mmio::IdentifyFileFormat(pszFileName, pmmioinfo);
    if (!found.proc && (ulFlags & MMIO_FORCE_IDENTIFY_FF)) return MMIOERR_IOPROC_NOT_FOUND;
  }
  if (!found.proc) found = {storage, mmio::FindProcedure(storage)};
  if (pmmformatinfo) {
    MMFORMATINFO info;
    if (!found.proc || !mmio::QueryFormatInfo(found.proc, &info)) {
      std::memset(&info, 0, sizeof info);
      info.ulStructLen = sizeof info;
    }
    info.fccIOProc = found.fcc;
    *pmmformatinfo = info;
  }
  if (pfccStorageSystem) *pfccStorageSystem = storage;
  return 0;
}

}  // extern "C"
