// What the areas of the MMIO manager share: the procedure tables, the
// registry's entries and the built-in storage systems.
#ifndef MMIO_INTERNAL_H
#define MMIO_INTERNAL_H

#include <os2/doscalls.h>
#include <os2/mmio.h>

#include "call_entry.h"

#include <string>
#include <string_view>
#include <vector>

namespace mmio {

// The built-in storage systems (storage_dos.cpp, storage_mem.cpp).
[[nodiscard]] LONG DosStorageProc(PVOID pmmioinfo, USHORT usMsg, LONG_PTR lParam1, LONG_PTR lParam2);
[[nodiscard]] LONG MemStorageProc(PVOID pmmioinfo, USHORT usMsg, LONG_PTR lParam1, LONG_PTR lParam2);

// A storage system's failed message: the reason in ulErrorRet, MMIO_ERROR as
// the answer.
[[nodiscard]] inline LONG AnswerError(MMIOINFO* info, ULONG error) {
  info->ulErrorRet = error;
  return MMIO_ERROR;
}

// A procedure known to this process, with the FourCC it is known by.
struct KnownProc {
  FOURCC fcc;
  PMMIOPROC proc;
};

// The procedure for a FourCC: the process's own first (the newest
// installation wins), then the built-in storage systems, then the registry
// (which loads its DLL once per process). Null when there is none.
PMMIOPROC FindProcedure(FOURCC fcc);

// The file-format procedures that identification and the format listing
// ask: the process's own (newest first), then the registry's, each FourCC
// once. Storage systems are left out.
std::vector<KnownProc> FileFormatProcedures();

// The procedures installed by this process, newest first (procedures.cpp).
std::vector<KnownProc> ProcessProcedures();

// ---- The registry (registry.cpp) ----------------------------------------
struct RegistryEntry {
  FOURCC fcc = 0;
  std::string dll;
  std::string entry;
  std::string ext;
  ULONG mediaType = 0;
  ULONG ioProcType = 0;
};

// The text form of MMPMMMIO.INI: one section per procedure.
std::vector<RegistryEntry> ParseRegistry(std::string_view text);
std::string FormatRegistry(const std::vector<RegistryEntry>& entries);

// Reads the machine's registry; a missing or empty file has no entries.
// Answers 0 or MMIOERR_INI_OPEN.
[[nodiscard]] ULONG ReadRegistry(std::vector<RegistryEntry>* entries);

// Loads the DLL and entry of a registration (kept loaded for the process).
PMMIOPROC LoadRegisteredProcedure(const RegistryEntry& entry);

// ---- Formats and identification (formats.cpp, identify.cpp) -------------
// Asks a procedure for its MMFORMATINFO; true when it answered.
[[nodiscard]] bool QueryFormatInfo(PMMIOPROC proc, MMFORMATINFO* info);

// MMIOM_GETFORMATNAME as every procedure answers it: copies at most cch
// bytes of the name, without a NUL, and answers the count.
[[nodiscard]] LONG AnswerFormatName(std::string_view name, PCHAR buffer, LONG cch);

// MMIOM_GETFORMATINFO of a built-in storage system.
void StorageFormatInfo(FOURCC fcc, std::string_view name, MMFORMATINFO* info);

// Asks each file-format procedure whether it takes the file (by name, or
// the memory file that pmmioinfo's buffer holds). Answers the first that
// does, or a KnownProc of zeros.
KnownProc IdentifyFileFormat(PCSZ name, const MMIOINFO* pmmioinfo);

// "MEM " when the MMIOINFO hands over a buffer, else "DOS " for a name.
[[nodiscard]] ULONG ChooseStorageSystem(PCSZ name, const MMIOINFO* pmmioinfo, FOURCC* fcc);

}  // namespace mmio

#endif
