// The read path: from colour indices to the 24-bit bitmap that a translated
// read delivers, bottom row first, blue-green-red, rows filled to 4 bytes.
#include "gif.h"

BitmapLayout ReadBitmapLayout(USHORT width, USHORT height) {
  uint64_t w = width, h = height;
  // The buffer is 3 × h × pw bytes with pw = w + 1 unless w is a multiple of
  // 8; readers have always received that many bytes, the zero bytes after the
  // bitmap included, so the size stays as it is.
  uint64_t pw = (w % 8 == 0) ? w : w + 1;
  uint64_t stride = (3 * w + 3) & ~uint64_t(3);
  return BitmapLayout{stride, 3 * h * pw};
}

bool EnoughMemoryFor(ULONG available, USHORT width, USHORT height) {
  // The factors 1.25 and 3.0 are multiplied first, then the product with the
  // pixel bytes is compared in floating point, as the test has always been made.
  constexpr double kHeadroom = 1.25 * 3.0;
  double pixelBytes = 3.0 * double(width) * double(height);
  return !(double(available) < pixelBytes * kHeadroom);
}

void IndicesToBitmap(std::span<const BYTE> indices, USHORT width, USHORT height,
                     const BYTE* colourTable, std::span<BYTE> bitmap) {
  const uint64_t w = width, h = height;
  const uint64_t stride = ReadBitmapLayout(width, height).stride;
  if (indices.size() < w * h || bitmap.size() < stride * h) return;
  // Each pixel is one lookup in a table already in blue-green-red order, and
  // each row is written once at its bottom-up place: the lookup, the turn
  // and the reorder in one pass, with no scratch buffer.
  BYTE bgr[256][3];
  for (int i = 0; i < 256; ++i) {
    bgr[i][0] = colourTable[3 * i + 2];
    bgr[i][1] = colourTable[3 * i + 1];
    bgr[i][2] = colourTable[3 * i];
  }
  for (uint64_t y = 0; y < h; ++y) {
    const BYTE* row = indices.data() + y * w;
    BYTE* out = bitmap.data() + (h - 1 - y) * stride;
    for (uint64_t x = 0; x < w; ++x) {
      const BYTE* c = bgr[row[x]];
      out[0] = c[0];
      out[1] = c[1];
      out[2] = c[2];
      out += 3;
    }
  }
}
