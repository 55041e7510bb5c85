// The work of a translated open for reading: the memory test, the image
// buffer, the compressed data read from the child as the decoder needs
// them, the decoding and the conversion to the bottom-up 24-bit bitmap.
#include "ioproc.h"

#include <cstring>

namespace {

// The child's window and the decoder's tables: with the picture and the
// scratch rows of its conversion, all the memory of a read, whatever the
// file's size.
struct ReadWork {
  BYTE window[64 * 1024];
  LzwDecoder decoder;
};

// A file that cannot be read says so, as one that ends too early or as one
// whose bytes are no GIF; neither is a shortage of memory.
[[nodiscard]] LONG ReadError(GifFault fault) {
  return fault == kGifTruncated ? MMIOERR_CANNOTREAD : MMIOERR_OPEN_FAILED;
}

}  // namespace

LONG GifReadImage(GifInstance* gif, const GifStart& start) {
  const USHORT w = start.width, h = start.height;
  if (start.fault != kGifReadable) return ReadError(start.fault);
  if (w == 0 || h == 0) return ReadError(kGifDamaged);  // an image of no pixels
  const BitmapLayout layout = ReadBitmapLayout(w, h);

  ULONG available = 0;
  if (DosQuerySysInfo(QSV_TOTAVAILMEM, QSV_TOTAVAILMEM, &available, sizeof available) != NO_ERROR)
    available = 0;
  if (!EnoughMemoryFor(available, w, h)) return MMIOERR_OUTOFMEMORY;
  GifBlock image(layout.imageSize);
  if (!image) return MMIOERR_OUTOFMEMORY;

  // The indices are decoded into the last w × h bytes of the image buffer
  // and turned into the bitmap there. The index area is still as DosAllocMem
  // left it, zero bytes.
  const std::span<BYTE> indices = image.span().subspan(InPlaceIndexOffset(w, h));
  {
    GifBlock work(sizeof(ReadWork));
    if (!work) return MMIOERR_OUTOFMEMORY;
    auto* read = reinterpret_cast<ReadWork*>(work.get());
    GifReader in = GifFileReader(ChildSource(gif->childFile), read->window);
    const GifFault fault = LzwDecode(&in, &read->decoder, indices);
    if (fault != kGifReadable) return ReadError(fault);
  }
  const uint64_t scratchBytes = InPlaceScratchBytes(w, h, start.interlaced);
  GifBlock scratch(scratchBytes);
  if (scratchBytes > 0 && !scratch) return MMIOERR_OUTOFMEMORY;
  IndicesToBitmapInPlace(image.span(), w, h, gif->colourTable, scratch.span(), start.interlaced);

  gif->imageBufferSize = layout.imageSize;
  gif->imageSize = layout.imageSize;
  gif->imageData = image.release();
  return 0;
}
