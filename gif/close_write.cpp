// Writing: SETHEADER takes the application's header, and CLOSE turns the
// collected bitmap into the rest of a GIF87a file.
//
// The encoder's working tables belong to the call that encodes, so encodings
// on several threads or in several processes never meet; no process-wide
// critical section is taken around them.
#include "ioproc.h"

#include <algorithm>
#include <cstring>

namespace {

[[nodiscard]] LONG SetNativeHeader(PMMIOINFO info, GifInstance* gif, const BYTE* header,
                                   LONG_PTR length) {
  if (length != LONG_PTR(kNativeHeaderLength)) {
    info->ulErrorRet = MMIOERR_INVALID_BUFFER_LENGTH;
    return 0;
  }
  if (std::memcmp(header, "GIF89a", 6) != 0) {
    info->ulErrorRet = MMIOERR_NO_BUFFER_OR_HEADER;
    return 0;
  }
  if (ChildWrite(gif->childFile, header, kNativeHeaderLength) < kNativeHeaderLength) {
    // A corrected SETHEADER writes from the start again; the short write is
    // the error answered, whether or not the seek back succeeds.
    (void)mmioSeek(gif->childFile, 0, SEEK_SET);
    return 0;
  }
  std::memcpy(gif->nativeHeader, header, kNativeHeaderLength);
  gif->headerSet = 1;
  return LONG(kNativeHeaderLength);
}

// Everything is checked and reserved before the first byte is written, so a
// refused header leaves an empty file and the instance as it was.
[[nodiscard]] LONG SetImageHeader(PMMIOINFO info, GifInstance* gif, const BYTE* header,
                                  LONG_PTR length) {
  if (length != LONG_PTR(kImageHeaderLength)) {
    info->ulErrorRet = MMIOERR_INVALID_BUFFER_LENGTH;
    return 0;
  }
  MMIMAGEHEADER image;
  std::memcpy(&image, header, sizeof image);
  if (!WriterTakesHeader(&image)) {
    info->ulErrorRet = MMIOERR_NO_BUFFER_OR_HEADER;
    return 0;
  }
  const BITMAPINFOHEADER2& bmp = image.mmXDIBHeader.BMPInfoHeader2;
  const uint64_t rowBytes = WriteRowBytes(bmp.cx, bmp.cBitCount);
  const uint64_t paddedRowBytes = PaddedRowBytes(rowBytes);
  const uint64_t imageSize = paddedRowBytes * bmp.cy;

  // The test is made on the 24-bit size whatever the bit count, as the
  // encoding at close may need that much.
  ULONG available = 0;
  if (DosQuerySysInfo(QSV_TOTAVAILMEM, QSV_TOTAVAILMEM, &available, sizeof available) != NO_ERROR)
    available = 0;
  if (!EnoughMemoryFor(available, USHORT(bmp.cx), USHORT(bmp.cy))) {
    info->ulErrorRet = MMIOERR_OUTOFMEMORY;
    return MMIO_ERROR;
  }
  GifBlock writeData(imageSize);
  if (!writeData) {
    info->ulErrorRet = MMIOERR_OUTOFMEMORY;
    return MMIO_ERROR;
  }

  BYTE screen[13];
  BuildScreenDescriptor(bmp.cx, bmp.cy, screen);
  if (ChildWrite(gif->childFile, screen, sizeof screen) < sizeof screen) {
    (void)mmioSeek(gif->childFile, 0, SEEK_SET);  // as for the native header
    return 0;
  }
  std::memcpy(gif->nativeHeader, screen, sizeof screen);
  gif->imageHeader = image;
  if (bmp.cBitCount < 24) {
    // All 256 entries are taken, whatever the bit count.
    for (int i = 0; i < 256; ++i) {
      gif->colourTable[3 * i] = image.bmiColors[i].bRed;
      gif->colourTable[3 * i + 1] = image.bmiColors[i].bGreen;
      gif->colourTable[3 * i + 2] = image.bmiColors[i].bBlue;
    }
  }
  gif->rowBytes = rowBytes;
  gif->paddedRowBytes = paddedRowBytes;
  gif->imageSize = imageSize;
  gif->writeData = writeData.release();
  gif->position = 0;
  gif->headerSet = 1;
  return LONG(kImageHeaderLength);
}

// Encoded image data are handed to the child in pieces of at most this
// size; a picture whose whole stream is shorter gets a piece of its bound,
// so that a small picture does not commit pages it never writes.
constexpr uint64_t kEncodedPieceBytes = 256 * 1024;

}  // namespace

LONG GifSetHeader(PMMIOINFO info, LONG_PTR header, LONG_PTR length) {
  if (!info) return MMIO_ERROR;
  auto* gif = static_cast<GifInstance*>(info->pExtraInfoStruct);
  if (!gif) return 0;
  if (!(info->ulFlags & MMIO_WRITE) || !gif->childFile || gif->headerSet) return 0;
  if (!header) {
    info->ulErrorRet = MMIOERR_NO_BUFFER_OR_HEADER;
    return 0;
  }
  const auto* bytes = reinterpret_cast<const BYTE*>(header);
  return (info->ulTranslate & MMIO_TRANSLATEHEADER) ? SetImageHeader(info, gif, bytes, length)
                                                    : SetNativeHeader(info, gif, bytes, length);
}

LONG GifEncodeImage(GifInstance* gif) {
  const BITMAPINFOHEADER2& bmp = gif->imageHeader.mmXDIBHeader.BMPInfoHeader2;
  const ULONG w = bmp.cx, h = bmp.cy;
  const uint64_t pixels = uint64_t(w) * h;
  const std::span<BYTE> bitmap{gif->writeData, size_t(gif->imageSize)};

  // The encoder reads the rows bottom-up where they lie: an 8-bit bitmap's
  // own rows, a 24-bit bitmap's indices written over its pixels; 1- and
  // 4-bit rows are first unpacked into one top-down index a pixel.
  IndexRows rows{bitmap, w, h, gif->paddedRowBytes, true};
  GifBlock unpacked(bmp.cBitCount < 8 ? pixels : 0);
  if (bmp.cBitCount == 24) {
    const ULONG depth = (gif->nativeHeader[kNativeScreenFlags] & 7) + 1;
    GifBlock quantizer(sizeof(Quantizer));
    if (!quantizer) return MMIOERR_OUTOFMEMORY;
    auto* q = reinterpret_cast<Quantizer*>(quantizer.get());
    ReduceColours(bitmap, w, h, gif->paddedRowBytes, depth, q, bitmap);
    PaletteToColourTable(q, gif->colourTable);
    rows = IndexRows{bitmap.first(size_t(pixels)), w, h, w, true};
  } else if (bmp.cBitCount < 8) {
    if (!unpacked) return MMIOERR_OUTOFMEMORY;
    UnpackIndices(bitmap, w, h, bmp.cBitCount, unpacked.span());
    rows = IndexRows{unpacked.span(), w, h, w, false};
  }

  // The image data go to the child piece by piece as they are made, so that
  // no buffer for the whole stream (longer than the picture for noise) is
  // committed; the file is the same as from one write.
  GifBlock piece(std::clamp<uint64_t>(LzwEncodedBound(pixels), kLzwOutputMin, kEncodedPieceBytes));
  GifBlock encoder(sizeof(LzwEncoder));
  if (!piece || !encoder) return MMIOERR_OUTOFMEMORY;
  BYTE prologue[kImagePrologueBytes];
  BuildImagePrologue(gif->colourTable, USHORT(w), USHORT(h), prologue);
  if (ChildWrite(gif->childFile, prologue, sizeof prologue) < sizeof prologue)
    return ChildError(gif->childFile, MMIOERR_CANNOTWRITE);
  LzwOutput out{piece.span(), [](void* child, const BYTE* bytes, uint64_t count) {
                  return ChildWrite(reinterpret_cast<HMMIO>(child), bytes, count) == count;
                }, reinterpret_cast<void*>(gif->childFile)};
  if (LzwEncode(rows, reinterpret_cast<LzwEncoder*>(encoder.get()), &out) == 0)
    return ChildError(gif->childFile, MMIOERR_CANNOTWRITE);
  return 0;
}
