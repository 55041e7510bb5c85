// The work of a translated open for reading: the memory test, the index
// buffer, the compressed data read from the child as the decoder needs
// them and the decoding. The bottom-up 24-bit bitmap is made from the
// indices as it is read (ReadBitmapBytes), never held whole.
#include "ioproc.h"

#include <cstring>

namespace {

// The child's window and the decoder's tables: with the indices, all the
// memory of a read, whatever the file's size.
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

  // The memory test stays the one of a bitmap made whole at the open, so
  // that the same pictures open on the same machines.
  ULONG available = 0;
  if (DosQuerySysInfo(QSV_TOTAVAILMEM, QSV_TOTAVAILMEM, &available, sizeof available) != NO_ERROR)
    available = 0;
  if (!EnoughMemoryFor(available, w, h)) return MMIOERR_OUTOFMEMORY;
  GifBlock indices(uint64_t(w) * h);
  if (!indices) return MMIOERR_OUTOFMEMORY;
  {
    GifBlock work(sizeof(ReadWork));
    if (!work) return MMIOERR_OUTOFMEMORY;
    auto* read = reinterpret_cast<ReadWork*>(work.get());
    GifReader in = GifFileReader(ChildSource(gif->childFile), read->window);
    const GifFault fault = LzwDecode(&in, &read->decoder, indices.span());
    if (fault != kGifReadable) return ReadError(fault);
  }
  gif->imageWidth = w;
  gif->imageHeight = h;
  gif->interlaced = start.interlaced;
  gif->bgr = BgrTable(gif->colourTable);
  gif->imageSize = ReadBitmapLayout(w, h).imageSize;
  gif->imageIndices = indices.release();
  return 0;
}
