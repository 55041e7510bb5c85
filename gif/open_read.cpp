// The work of a translated open for reading: the memory test, the image
// buffer, the compressed data gathered from the child, the decoding and the
// conversion to the bottom-up 24-bit bitmap.
#include "ioproc.h"

#include <cstring>

LONG GifReadImage(GifInstance* gif) {
  const BITMAPINFOHEADER2& info = gif->imageHeader.mmXDIBHeader.BMPInfoHeader2;
  const USHORT w = USHORT(info.cx), h = USHORT(info.cy);
  const BitmapLayout layout = ReadBitmapLayout(w, h);

  ULONG available = 0;
  if (DosQuerySysInfo(QSV_TOTAVAILMEM, QSV_TOTAVAILMEM, &available, sizeof available) != NO_ERROR)
    available = 0;
  // A 0 × 0 image (no descriptor behind the table) has always failed here as
  // a memory shortage, and callers tell the two cases apart by nothing else.
  if (!EnoughMemoryFor(available, w, h) || layout.imageSize == 0) return MMIOERR_OUTOFMEMORY;
  GifBlock image(layout.imageSize);
  if (!image) return MMIOERR_OUTOFMEMORY;

  // The compressed data are everything from the child's position to the end
  // of the file, read at once. The indices are decoded into the last w × h
  // bytes of the image buffer and turned into the bitmap there; the
  // compressed data go in front of them when they fit, else into a buffer of
  // their own.
  const HMMIO child = gif->childFile;
  const LONG here = mmioSeek(child, 0, SEEK_CUR);
  const LONG end = here == -1 ? -1 : mmioSeek(child, 0, SEEK_END);
  if (end == -1 || mmioSeek(child, here, SEEK_SET) == -1 || end <= here) return -1;
  const uint64_t dataSize = uint64_t(end - here);
  const uint64_t indexOffset = InPlaceIndexOffset(w, h);
  const bool fits = dataSize + kLzwFetchPad <= indexOffset;
  GifBlock separate(fits ? 0 : dataSize + kLzwFetchPad);
  if (!fits && !separate) return MMIOERR_OUTOFMEMORY;
  BYTE* data = fits ? image.get() : separate.get();
  const uint64_t got = ChildRead(child, data, dataSize);
  const int64_t run = GatherSubBlocks({data, size_t(got)});
  if (run < 0) return -1;
  std::memset(data + run, 0, kLzwFetchPad);

  // The index area is still as DosAllocMem left it, zero bytes, so pixels
  // that a stream ending early leaves out are index 0.
  const std::span<BYTE> indices = image.span().subspan(indexOffset);
  if (!LzwDecode({data, size_t(run)}, indices)) return -1;
  GifBlock scratch(InPlaceScratchBytes(w, h));
  if (InPlaceScratchBytes(w, h) > 0 && !scratch) return MMIOERR_OUTOFMEMORY;
  IndicesToBitmapInPlace(image.span(), w, h, gif->colourTable, scratch.span());

  gif->imageBufferSize = layout.imageSize;
  gif->imageSize = layout.imageSize;
  gif->imageData = image.release();
  return 0;
}
