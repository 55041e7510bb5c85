// The work of a translated open for reading: the memory test, the image
// buffer, the compressed data gathered from the child, the decoding and the
// conversion to the bottom-up 24-bit bitmap.
#include "ioproc.h"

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
  // of the file, read at once into a buffer of their own.
  const HMMIO child = gif->childFile;
  const LONG here = mmioSeek(child, 0, SEEK_CUR);
  const LONG end = here == -1 ? -1 : mmioSeek(child, 0, SEEK_END);
  if (end == -1 || mmioSeek(child, here, SEEK_SET) == -1 || end <= here) return -1;
  GifBlock data(uint64_t(end - here) + kLzwFetchPad);
  if (!data) return MMIOERR_OUTOFMEMORY;
  const uint64_t got = ChildRead(child, data.get(), uint64_t(end - here));
  const int64_t run = GatherSubBlocks({data.get(), size_t(got)});
  if (run < 0) return -1;

  GifBlock indices(uint64_t(w) * h);
  if (!indices) return MMIOERR_OUTOFMEMORY;
  if (!LzwDecode({data.get(), size_t(run)}, indices.span())) return -1;
  IndicesToBitmap(indices.span(), w, h, gif->colourTable, image.span());

  gif->imageBufferSize = layout.imageSize;
  gif->imageSize = layout.imageSize;
  gif->imageData = image.release();
  return 0;
}
