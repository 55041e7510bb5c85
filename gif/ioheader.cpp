// The header messages of a file opened for reading, identification, and the
// format queries answered from the module's resources.
#include "ioproc.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Answers the header, identification and format-name messages that GIF_IOProc_Entry passes on.
// Header requests copy from the instance that opening for reading has filled, so they do no file
// access. Identification needs no instance: it works from a name or an already open handle. The
// format queries also need no instance and read two module resources through gifModule, which must
// be set before they run. Both format queries use one table lookup, so the length one reports
// matches the name the other copies.
constexpr ULONG kFormatNameTable = 7000;
constexpr ULONG kLanguageData = 7500;
constexpr FOURCC kFormatNameKey = mmioFOURCC('M', 'M', 'O', 'T');

// One of the module's RCDATA resources, released when it goes out of scope.
class ModuleData {
 public:
  explicit ModuleData(ULONG id) {
    // The reset to null makes the object test false and keeps the destructor from freeing a block
    // that was never obtained.
    if (DosGetResource(gifModule, RT_RCDATA, id, &data_) != NO_ERROR) data_ = nullptr;
    // If only the size query fails, the object still tests true but its bytes are empty, so
    // callers must check the size as well.
    if (data_ && DosQueryResourceSize(gifModule, RT_RCDATA, id, &size_) != NO_ERROR) size_ = 0;
  }
  ~ModuleData() {
    if (data_) (void)DosFreeResource(data_);  // a destructor has no one to tell
  }
  ModuleData(const ModuleData&) = delete;
  ModuleData& operator=(const ModuleData&) = delete;
  explicit operator bool() const { return data_ != nullptr; }
  std::span<const BYTE> bytes() const { return {static_cast<const BYTE*>(data_), size_}; }

 private:
  PVOID data_ = nullptr;
  ULONG size_ = 0;
};

// The first byte is the lowest, as in mmioFOURCC, so the bytes M, M, O, T compare equal to
// kFormatNameKey. The top byte is widened first because shifting it as an int could reach the sign
// bit.
ULONG ReadLE32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | ULONG(p[3]) << 24; }

// The format name in the table: the name of its "MMOT" entry, without the
// NUL; empty when the table has none.
std::string_view FindFormatName(std::span<const BYTE> table) {
  // Each entry is a four-byte key and a NUL-terminated name, and a zero key ends the table. With a
  // three-letter name the next key is at 4 + 3 + 1 = 8.
  size_t at = 0;
  while (at + 4 <= table.size()) {
    const FOURCC fcc = ReadLE32(table.data() + at);
    if (fcc == 0) break;
    at += 4;
    const auto* name = reinterpret_cast<const char*>(table.data() + at);
    const size_t length = strnlen(name, table.size() - at);
    // The view points into the table, so the ModuleData behind it must outlive it.
    if (fcc == kFormatNameKey) return {name, length};
    at += length + 1;
  }
  return {};
}

}  // namespace

LONG GifGetHeader(PMMIOINFO info, LONG_PTR buffer, LONG_PTR length) {
  auto* gif = info ? static_cast<GifInstance*>(info->pExtraInfoStruct) : nullptr;
  if (!gif || (info->ulFlags & MMIO_WRITE) || !gif->childFile) return 0;
  const bool translated = info->ulTranslate & MMIO_TRANSLATEHEADER;
  const ULONG needed = translated ? kImageHeaderLength : kNativeHeaderLength;
  // The length is checked before the buffer, so a null buffer with too small a length reports the
  // length error.
  if (length < LONG_PTR(needed)) {
    info->ulErrorRet = MMIOERR_INVALID_BUFFER_LENGTH;
    return 0;
  }
  if (!buffer) {
    info->ulErrorRet = MMIOERR_NO_BUFFER_OR_HEADER;
    return 0;
  }
  if (translated) {
    std::memcpy(reinterpret_cast<void*>(buffer), &gif->imageHeader, kImageHeaderLength);
  } else {
    std::memcpy(reinterpret_cast<void*>(buffer), gif->nativeHeader, kNativeHeaderLength);
    gif->headerSet = 1;
  }
  return LONG(needed);
}

LONG GifQueryHeaderLength(PMMIOINFO info) {
  if (!info) return 0;
  return (info->ulTranslate & MMIO_TRANSLATEHEADER) ? LONG(kImageHeaderLength)
                                                    : LONG(kNativeHeaderLength);
}

LONG GifIdentifyFile(LONG_PTR name, LONG_PTR handle) {
  if (!name && !handle) return MMIO_ERROR;
  HMMIO file = HMMIO(handle);
  const bool openedHere = !file;
  if (openedHere) {
    // MMIO_NOIDENTIFY keeps the manager from starting another identification while this one runs.
    file = mmioOpen(reinterpret_cast<PSZ>(name), nullptr,
                    MMIO_READ | MMIO_DENYWRITE | MMIO_NOIDENTIFY);
    if (!file) return MMIO_ERROR;
  }
  BYTE head[10];
  BYTE rest[kScreenDescriptorBytes - 10];
  LONG answer = MMIO_ERROR;
  if (ChildRead(file, head, sizeof head) == sizeof head && head[0] == 'G' && head[1] == 'I' &&
      head[2] == 'F' && mmioSeek(file, 10, SEEK_SET) == 10) {
    // A short read is allowed here; the count actually read goes on to IdentifyGifStart.
    const uint64_t got = ChildRead(file, rest, sizeof rest);
    if (IdentifyGifStart(head, {rest, size_t(got)})) answer = MMIO_SUCCESS;
  }
  if (openedHere) (void)mmioClose(file, 0);  // read only: the answer stands
  return answer;
}

LONG GifGetFormatName(LONG_PTR buffer, LONG_PTR length) {
  ModuleData table(kFormatNameTable);
  if (!table) return MMIO_ERROR;
  const std::string_view name = FindFormatName(table.bytes());
  if (name.empty()) return 0;
  LONG_PTR n = LONG_PTR(name.size());
  // A name that does not fit is cut to the buffer, and no NUL is added: 20 characters into 8 bytes
  // copies 8 and answers 8.
  if (n >= length) {
    if (length <= 0) return 0;
    n = length;
  }
  if (buffer) std::memcpy(reinterpret_cast<void*>(buffer), name.data(), size_t(n));
  return LONG(n);
}

LONG GifGetFormatInfo(LONG_PTR formatInfo) {
  auto* format = reinterpret_cast<PMMFORMATINFO>(formatInfo);
  if (!format) return MMIO_ERROR;
  format->ulStructLen = sizeof(MMFORMATINFO);
  format->fccIOProc = mmioFOURCC('G', 'I', 'F', ' ');
  format->ulIOProcType = MMIO_IOPROC_FILEFORMAT;
  format->ulMediaType = MMIO_MEDIATYPE_IMAGE;
  // Reading, writing and seeking, translated and untranslated, and read-write
  // untranslated access; read-write translated access is not offered.
  format->ulFlags = MMIO_CANREADTRANSLATED | MMIO_CANWRITETRANSLATED | MMIO_CANREADUNTRANSLATED |
                    MMIO_CANWRITEUNTRANSLATED | MMIO_CANREADWRITEUNTRANSLATED |
                    MMIO_CANSEEKTRANSLATED | MMIO_CANSEEKUNTRANSLATED;
  std::memcpy(format->szDefaultFormatExt, "GIF", 4);
  ModuleData language(kLanguageData);
  // Both four-byte values must be present; this also catches a failed size query. The fields set
  // above stay filled on failure.
  if (!language || language.bytes().size() < 8) return MMIO_ERROR;
  format->ulCodePage = ReadLE32(language.bytes().data());
  format->ulLanguage = ReadLE32(language.bytes().data() + 4);
  ModuleData table(kFormatNameTable);
  format->lNameLength = table ? LONG(FindFormatName(table.bytes()).size()) : 0;
  return table ? MMIO_SUCCESS : MMIO_ERROR;
}
