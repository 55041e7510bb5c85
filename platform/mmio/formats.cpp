// The format listing: every file-format procedure of the process and of the
// registry is asked for its MMFORMATINFO and its format name.
#include "mmio_internal.h"
#include "ascii.h"

#include <algorithm>
#include <cstring>

namespace {

// A text field of a record, never read past its end.
template <size_t N>
std::string_view Field(const CHAR (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

// A zero field of the filter matches anything.
bool Matches(const MMFORMATINFO* filter, const MMFORMATINFO& info) {
  if (!filter) return true;
  if (filter->fccIOProc && filter->fccIOProc != info.fccIOProc) return false;
  if (filter->ulIOProcType && filter->ulIOProcType != info.ulIOProcType) return false;
  // Media types match on one shared bit, while the flags below must all be present: a filter value
  // of 3 against a record's 1 passes here but would fail the flags test.
  if (filter->ulMediaType && !(filter->ulMediaType & info.ulMediaType)) return false;
  if (filter->ulFlags && (filter->ulFlags & info.ulFlags) != filter->ulFlags) return false;
  if (filter->szDefaultFormatExt[0] &&
      !platform::EqualsIgnoreCase(Field(filter->szDefaultFormatExt), Field(info.szDefaultFormatExt)))
    return false;
  return true;
}

// Both the count and the list calls come through here, so they agree for the same filter as long
// as the known procedures and their answers stay the same. The order is that of
// FileFormatProcedures.
std::vector<MMFORMATINFO> Listing(const MMFORMATINFO* filter) {
  std::vector<MMFORMATINFO> list;
  for (const mmio::KnownProc& p : mmio::FileFormatProcedures()) {
    MMFORMATINFO info;
    if (!mmio::QueryFormatInfo(p.proc, &info)) continue;
    // Filled in before the match, since a filter on the FourCC would otherwise reject a procedure
    // that leaves its own code zero.
    if (!info.fccIOProc) info.fccIOProc = p.fcc;
    if (Matches(filter, info)) list.push_back(info);
  }
  return list;
}

}  // namespace

bool mmio::QueryFormatInfo(PMMIOPROC proc, MMFORMATINFO* info) {
  std::memset(info, 0, sizeof *info);
  // Procedures need no open file for this; they get a blank MMIOINFO all
  // the same, so that one that looks at it finds nothing there.
  MMIOINFO scratch{};
  LONG rc = proc(&scratch, MMIOM_GETFORMATINFO, reinterpret_cast<LONG_PTR>(info), 0);
  // The procedure may have filled the whole field, so the last character is given up for a NUL,
  // even when the answer was a failure.
  info->szDefaultFormatExt[sizeof info->szDefaultFormatExt - 1] = 0;
  return rc == MMIO_SUCCESS;
}

// With a 5-byte name, a cch of 3 copies and answers 3, and a cch of 0 or less answers 0. A null
// buffer still gets the count.
LONG mmio::AnswerFormatName(std::string_view name, PCHAR buffer, LONG cch) {
  LONG n = static_cast<LONG>(name.size());
  if (n >= cch) {
    if (cch <= 0) return 0;
    n = cch;
  }
  if (buffer) std::memcpy(buffer, name.data(), static_cast<size_t>(n));
  return n;
}

void mmio::StorageFormatInfo(FOURCC fcc, std::string_view name, MMFORMATINFO* info) {
  std::memset(info, 0, sizeof *info);
  info->ulStructLen = sizeof *info;
  info->fccIOProc = fcc;
  info->ulIOProcType = MMIO_IOPROC_STORAGESYSTEM;
  info->ulMediaType = MMIO_MEDIATYPE_UNKNOWN;
  info->ulFlags = MMIO_CANREADUNTRANSLATED | MMIO_CANWRITEUNTRANSLATED |
                  MMIO_CANREADWRITEUNTRANSLATED | MMIO_CANSEEKUNTRANSLATED;
  info->lNameLength = static_cast<LONG>(name.size());
}

extern "C" {

OS2_EXPORT ULONG APIENTRY mmioQueryFormatCount(PMMFORMATINFO pmmformatinfo, PLONG plFormatCount,
                                               ULONG ulReserved, ULONG ulFlags) {
  OS2_ENTER();
  if (!plFormatCount) return MMIOERR_INVALID_PARAMETER;
  *plFormatCount = static_cast<LONG>(Listing(pmmformatinfo).size());
  return 0;
}

OS2_EXPORT ULONG APIENTRY mmioGetFormats(PMMFORMATINFO pmmformatinfo, LONG lNumFormats,
                                         PVOID pFormatInfoList, PLONG plFormatsRead,
                                         ULONG ulReserved, ULONG ulFlags) {
  OS2_ENTER();
  // Cleared before the checks, so a refused call reports no formats read.
  if (plFormatsRead) *plFormatsRead = 0;
  if (!pFormatInfoList || lNumFormats < 0 || !plFormatsRead) return MMIOERR_INVALID_PARAMETER;
  std::vector<MMFORMATINFO> list = Listing(pmmformatinfo);
  // The cast relies on negative counts being refused above. With 5 matches and room for 3, the
  // first 3 are copied and the call still succeeds.
  size_t n = std::min(list.size(), static_cast<size_t>(lNumFormats));
  std::copy_n(list.begin(), n, static_cast<PMMFORMATINFO>(pFormatInfoList));
  *plFormatsRead = static_cast<LONG>(n);
  return 0;
}

OS2_EXPORT ULONG APIENTRY mmioGetFormatName(PMMFORMATINFO pmmformatinfo, PSZ pszFormatName,
                                            PLONG plBytesRead, ULONG ulReserved, ULONG ulFlags) {
  OS2_ENTER();
  if (plBytesRead) *plBytesRead = 0;
  if (!pmmformatinfo || !pszFormatName) return MMIOERR_INVALID_PARAMETER;
  // Only the FourCC selects the procedure; a zero one finds none.
  PMMIOPROC proc = mmio::FindProcedure(pmmformatinfo->fccIOProc);
  if (!proc) return MMIOERR_IOPROC_NOT_FOUND;
  // The room excludes the NUL, so the caller's buffer must hold lNameLength + 1 bytes.
  LONG room = std::max<LONG>(pmmformatinfo->lNameLength, 0);
  MMIOINFO scratch{};
  LONG n = proc(&scratch, MMIOM_GETFORMATNAME, reinterpret_cast<LONG_PTR>(pszFormatName), room);
  if (n < 0) {
    pszFormatName[0] = 0;
    return MMIOERR_UNSUPPORTED_FUNCTION;
  }
  // A procedure may answer more than the room; with room 4 and an answer of 10, the NUL goes at
  // index 4.
  n = std::min(n, room);
  pszFormatName[n] = 0;
  if (plBytesRead) *plBytesRead = n;
  return 0;
}

}  // extern "C"
