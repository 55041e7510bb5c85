// The read path: from colour indices to the 24-bit bitmap that a translated
// read delivers, bottom row first, blue-green-red, rows filled to 4 bytes.
#include "gif.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "a pixel is stored as the low three bytes of its table word");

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
  // Four bytes are stored a pixel, the fourth overwritten by the next
  // pixel; the last pixel of a row gets its three alone, so that no store
  // passes the row.
  uint32_t bgr[256];
  for (int i = 0; i < 256; ++i)
    bgr[i] = uint32_t(colourTable[3 * i + 2]) | uint32_t(colourTable[3 * i + 1]) << 8 |
             uint32_t(colourTable[3 * i]) << 16;
  if (w == 0) return;
  for (uint64_t y = 0; y < h; ++y) {
    const BYTE* row = indices.data() + y * w;
    BYTE* out = bitmap.data() + (h - 1 - y) * stride;
    for (uint64_t x = 0; x + 1 < w; ++x, out += 3) std::memcpy(out, &bgr[row[x]], 4);
    const uint32_t last = bgr[row[w - 1]];
    out[0] = BYTE(last);
    out[1] = BYTE(last >> 8);
    out[2] = BYTE(last >> 16);
  }
}
