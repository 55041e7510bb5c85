// GIF through MMIO's "GIF " I/O procedure: the procedure decodes the whole
// image at open and encodes it at close; mmconv moves the translated rows to
// and from it piece by piece.
#include <os2/mmio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "LongBounds.h"
#include "picture.h"

namespace {

const FOURCC kGif = mmioFOURCC('G', 'I', 'F', ' ');

// Standard input reaches MMIO as a memory file, whose length is a LONG:
// answers why a longer one cannot go that way.
std::string TooLongForMemoryFile(const Input& input) {
  if (!input.FromStandardInput() || FitsLong(input.Memory().size())) return {};
  return "standard input holds more than a memory file of MMIO can (2 GiB less a byte); give it as a file";
}

// The name MMIO is given for an input: a file's own, or none for standard
// input, whose bytes go into info as a memory file (of a length that
// TooLongForMemoryFile let through).
PSZ MmioSource(Input* input, MMIOINFO* info) {
  if (!input->FromStandardInput()) return const_cast<PSZ>(input->Name().c_str());
  info->pchBuffer = reinterpret_cast<PCHAR>(const_cast<BYTE*>(input->Memory().data()));
  info->cchBuffer = LONG(input->Memory().size());
  return nullptr;
}

HMMIO OpenThroughMmio(Input* input, FOURCC procedure, ULONG translate, ULONG flags, ULONG* error) {
  MMIOINFO info{};
  info.fccIOProc = procedure;
  info.ulTranslate = translate;
  HMMIO h = mmioOpen(MmioSource(input, &info), &info, flags);
  *error = info.ulErrorRet;
  return h;
}

// The reason a GIF could not be opened; when no procedure takes it, the
// first such failure of the run says how to get one.
std::string OpenFailure(ULONG error) {
  if (error == 0) return "the GIF procedure cannot read it";
  std::string reason = MmioReason(error);
  if (error != MMIOERR_IOPROC_NOT_FOUND) return "the GIF procedure cannot read it: " + reason;
  static std::atomic<bool> hinted{false};
  if (hinted.exchange(true)) return reason;
  // The procedure that was built beside this program, when it is there.
  std::string module = "build/bin/QUARDEN.DLL";
  CHAR self[CCHMAXPATH] = {}, host[CCHMAXPATH] = {};
  if (DosQueryModuleName(NULLHANDLE, sizeof self, self) == NO_ERROR) {
    std::string beside(self);
    beside = beside.substr(0, beside.find_last_of("\\/") + 1) + "QUARDEN.DLL";
    FILESTATUS3 status;
    if (DosQueryPathInfo(beside.c_str(), FIL_STANDARD, &status, sizeof status) == NO_ERROR &&
        Os2QueryHostPath(beside.c_str(), host, sizeof host) == NO_ERROR)
      module = host;
  }
  return reason +
         "\n  It looks like a GIF, but no GIF procedure is registered on this machine. Install one for"
         "\n  this run with -p " + module +
         ", or set OS2_ROOT=<a machine where it is installed>"
         "\n  (after make demo: OS2_ROOT=build/machine).";
}

class GifReader : public PictureReader {
 public:
  ~GifReader() override {
    if (h_) mmioClose(h_, 0);
  }
  std::string Open(Input* input) {
    if (std::string e = TooLongForMemoryFile(*input); !e.empty()) return e;
    ULONG error = 0;
    h_ = OpenThroughMmio(input, kGif, MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER, MMIO_READ | MMIO_DENYWRITE,
                         &error);
    if (!h_) return OpenFailure(error);
    MMIMAGEHEADER header;
    LONG got = 0;
    ULONG rc = mmioGetHeader(h_, &header, sizeof header, &got, 0, 0);
    if (rc != 0 || got != LONG(sizeof header))
      return "cannot read the image header: " + MmioReason(rc ? rc : mmioGetLastError(h_));
    const BITMAPINFOHEADER2& bmp = header.mmXDIBHeader.BMPInfoHeader2;
    info_.width = bmp.cx;
    info_.height = bmp.cy;
    info_.bitCount = 24;
    return {};
  }
  std::string ReadRows(ULONG first, ULONG count, BYTE* rows) override {
    const uint64_t stride = info_.Stride(), offset = first * stride, size = count * stride;
    if (!FitsLong(offset + size)) return "too large to be read through MMIO, whose positions end at 2 GiB";
    if (mmioSeek(h_, LONG(offset), SEEK_SET) != LONG(offset))
      return "cannot read the image data: " + MmioReason(mmioGetLastError(h_));
    for (uint64_t done = 0; done < size;) {
      LONG n = mmioRead(h_, reinterpret_cast<PCHAR>(rows + done), LONG(size - done));
      if (n <= 0) return "cannot read the image data: " + MmioReason(mmioGetLastError(h_));
      done += ULONG(n);
    }
    return {};
  }

 private:
  HMMIO h_ = 0;
};

class GifWriterMmio : public PictureWriter {
 public:
  explicit GifWriterMmio(Output* output) : output_(output) {}
  ~GifWriterMmio() override {
    if (h_) mmioClose(h_, 0);
    if (memory_) DosFreeMem(memory_);
  }
  // A 24-bit picture is reduced by the procedure; fewer bits go as they are.
  USHORT TakesBits(const PictureInfo& p) const override { return p.bitCount; }

  std::string Begin(const PictureInfo& p) override {
    stride_ = p.Stride();
    MMIOINFO info{};
    info.fccIOProc = kGif;
    info.ulTranslate = MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER;
    PSZ name = nullptr;
    if (output_->ToStandardOutput()) {
      // The file is made in memory and then written out. Its pages are
      // committed as the procedure writes them, so the room reserved for
      // the longest stream the picture can give costs only what it uses.
      memoryBytes_ = 2 * uint64_t(p.width) * p.height + 64 * 1024;
      if (!FitsLong(memoryBytes_) ||
          DosAllocMem(&memory_, ULONG(memoryBytes_), PAG_READ | PAG_WRITE) != NO_ERROR)
        return "too large to be written to standard output as a GIF";
      info.pchBuffer = static_cast<PCHAR>(memory_);
      info.cchBuffer = LONG(memoryBytes_);
      info.fccChildIOProc = FOURCC_MEM;
    } else {
      output_->ReleaseHandle();
      name = const_cast<PSZ>(output_->ScratchName().c_str());
    }
    h_ = mmioOpen(name, &info, MMIO_CREATE | MMIO_WRITE);
    if (!h_) return "cannot create the GIF image: " + OpenFailure(info.ulErrorRet);
    MMIMAGEHEADER header{};
    header.ulHeaderLength = sizeof header;
    header.ulContentType = MMIO_IMAGE_PHOTO;
    header.ulMediaType = MMIO_MEDIATYPE_IMAGE;
    BITMAPINFOHEADER2& bmp = header.mmXDIBHeader.BMPInfoHeader2;
    bmp.cbFix = sizeof bmp;
    bmp.cx = p.width;
    bmp.cy = p.height;
    bmp.cPlanes = 1;
    bmp.cBitCount = p.bitCount;
    bmp.cbImage = ULONG(std::min<uint64_t>(stride_ * p.height, 0xFFFFFFFFu));
    for (int i = 0; i < 256; ++i)
      header.bmiColors[i] = RGB2{p.palette[3 * i + 2], p.palette[3 * i + 1], p.palette[3 * i], 0};
    LONG written = 0;
    ULONG rc = mmioSetHeader(h_, &header, sizeof header, &written, 0, 0);
    if (rc != 0 || written != LONG(sizeof header))
      return "the GIF procedure refused the image header: " + MmioReason(rc ? rc : mmioGetLastError(h_));
    return {};
  }

  std::string WriteRows(ULONG first, ULONG count, const BYTE* rows) override {
    const uint64_t offset = first * stride_, size = count * stride_;
    if (!FitsLong(offset + size)) return "too large to be written through MMIO, whose positions end at 2 GiB";
    if (mmioSeek(h_, LONG(offset), SEEK_SET) != LONG(offset))
      return "cannot write the image data: " + MmioReason(mmioGetLastError(h_));
    for (uint64_t done = 0; done < size;) {
      LONG n = mmioWrite(h_, reinterpret_cast<const CHAR*>(rows + done), LONG(size - done));
      if (n <= 0) return "cannot write the image data: " + MmioReason(mmioGetLastError(h_));
      done += ULONG(n);
    }
    return {};
  }

  std::string Finish() override {
    USHORT closed = mmioClose(std::exchange(h_, 0), 0);
    if (closed != 0) return "cannot finish the GIF image: " + MmioReason(closed);
    if (!memory_) return {};
    // The trailer is the last byte the procedure writes and is never zero;
    // the room behind it is untouched and zero.
    const BYTE* bytes = static_cast<const BYTE*>(memory_);
    uint64_t end = memoryBytes_;
    while (end > 0 && bytes[end - 1] == 0) --end;
    return output_->Write(bytes, end);
  }

 private:
  Output* output_;
  HMMIO h_ = 0;
  uint64_t stride_ = 0;
  PVOID memory_ = nullptr;
  uint64_t memoryBytes_ = 0;
};

}  // namespace

std::string OpenGif(Input* input, std::unique_ptr<PictureReader>* reader) {
  input->Close();
  auto gif = std::make_unique<GifReader>();
  if (std::string e = gif->Open(input); !e.empty()) return e;
  *reader = std::move(gif);
  return {};
}

std::unique_ptr<PictureWriter> GifWriter(Output* output) { return std::make_unique<GifWriterMmio>(output); }

std::string DescribeGifFile(Input* input) {
  // The screen descriptor, then blocks up to the first image descriptor.
  std::vector<BYTE> start(std::min<uint64_t>(input->Size(), 1 << 20));
  if (!input->ReadAt(0, start.data(), start.size()).empty() || start.size() < 13) return {};
  auto table = [](BYTE flags) { return 2u << (flags & 7); };
  const BYTE screen = start[10];
  std::string text = "Version: " + std::string(start.begin(), start.begin() + 6) + "\n";
  if (screen & 0x80)
    text += "Global table: " + std::to_string(table(screen)) + " colours\n";
  else
    text += "Global table: none\n";
  size_t at = 13 + ((screen & 0x80) ? 3 * table(screen) : 0);
  while (at < start.size() && start[at] == 0x21) {  // an extension: label, then sub-blocks
    at += 2;
    while (at < start.size() && start[at] != 0) at += start[at] + 1;
    ++at;
  }
  unsigned depth = (screen & 0x80) ? (screen & 7) + 1 : 0;
  if (at + 10 <= start.size() && start[at] == 0x2C) {
    const BYTE image = start[at + 9];
    if (image & 0x80) {
      text += "Local table: " + std::to_string(table(image)) + " colours\n";
      depth = (image & 7) + 1;
    }
    if (image & 0x40) text += "Interlaced: yes\n";
  }
  text += depth ? "File bits: " + std::to_string(depth) + " (" + std::to_string(1u << depth) +
                      " colours in the table in force)\n"
                : "File bits: none (no colour table)\n";
  return text;
}

std::string FourccText(FOURCC f) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += char((f >> (8 * i)) & 0xFF ? (f >> (8 * i)) & 0xFF : ' ');
  return s;
}

// -i through MMIO: what it identifies, the translated header, and for a GIF
// the file's own depth beside the 24 bits MMIO hands out.
std::string IdentifyThroughMmio(Input* input, bool looksLikeGif, std::string* text) {
  MMFORMATINFO format{};
  FOURCC storage = 0;
  if (std::string e = TooLongForMemoryFile(*input); !e.empty()) return e;
  MMIOINFO memory{};
  PSZ name = MmioSource(input, &memory);
  if (ULONG rc = mmioIdentifyFile(name, input->FromStandardInput() ? &memory : nullptr, &format, &storage, 0, 0))
    return "cannot identify the file: " + MmioReason(rc);
  if (format.ulIOProcType != MMIO_IOPROC_FILEFORMAT)
    return looksLikeGif ? OpenFailure(MMIOERR_IOPROC_NOT_FOUND) : MmioReason(MMIOERR_IOPROC_NOT_FOUND);
  ULONG error = 0;
  HMMIO h = OpenThroughMmio(input, format.fccIOProc, MMIO_TRANSLATEHEADER, MMIO_READ | MMIO_DENYWRITE, &error);
  if (!h) return "cannot open it: " + MmioReason(error);
  MMIMAGEHEADER header{};
  LONG got = 0;
  ULONG rc = mmioGetHeader(h, &header, sizeof header, &got, 0, 0);
  if (rc == 0 && got != LONG(sizeof header)) rc = mmioGetLastError(h);
  mmioClose(h, 0);
  if (rc != 0 || got != LONG(sizeof header)) return "cannot read the header: " + MmioReason(rc);

  std::vector<CHAR> formatName(size_t(std::max<LONG>(format.lNameLength, 0)) + 1, 0);
  LONG nameLength = 0;
  if (mmioGetFormatName(&format, formatName.data(), &nameLength, 0, 0) != 0) nameLength = 0;
  const BITMAPINFOHEADER2& bmp = header.mmXDIBHeader.BMPInfoHeader2;
  *text = "FourCC: " + FourccText(format.fccIOProc) + "\nFormat: " + std::string(formatName.data(), size_t(std::max<LONG>(nameLength, 0))) +
          "\nWidth: " + std::to_string(bmp.cx) + "\nHeight: " + std::to_string(bmp.cy) +
          "\nBits: " + std::to_string(bmp.cBitCount) + " (as MMIO hands the picture out)\n";
  if (format.fccIOProc == kGif) *text += DescribeGifFile(input);
  return {};
}
