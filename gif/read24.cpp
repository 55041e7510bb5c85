// The read path: from colour indices to the 24-bit bitmap that a translated
// read delivers, bottom row first, blue-green-red, rows filled to 4 bytes.
#include "gif.h"

#include <algorithm>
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

namespace {

// The colour table as blue, green, red in the low three bytes of a word.
struct BgrTable {
  uint32_t entry[256];
  explicit BgrTable(const BYTE* colourTable) {
    for (int i = 0; i < 256; ++i)
      entry[i] = uint32_t(colourTable[3 * i + 2]) | uint32_t(colourTable[3 * i + 1]) << 8 |
                 uint32_t(colourTable[3 * i]) << 16;
  }
};

// One row: two pixels go in one eight-byte store, whose last two bytes the
// next store overwrites, and single pixels in four-byte stores near the end;
// the last pixel gets its three alone and the fill bytes are zeroed, so that
// no store passes the row's stride.
inline void ConvertRow(const BYTE* index, uint64_t w, const BgrTable& bgr, BYTE* out,
                       uint64_t stride) {
  uint64_t x = 0;
  for (; x + 2 < w; x += 2, out += 6) {
    const uint64_t two = bgr.entry[index[x]] | uint64_t(bgr.entry[index[x + 1]]) << 24;
    std::memcpy(out, &two, 8);
  }
  for (; x + 1 < w; ++x, out += 3) std::memcpy(out, &bgr.entry[index[x]], 4);
  const uint32_t last = bgr.entry[index[w - 1]];
  out[0] = BYTE(last);
  out[1] = BYTE(last >> 8);
  out[2] = BYTE(last >> 16);
  std::memset(out + 3, 0, stride - 3 * w);
}

}  // namespace

uint64_t InPlaceIndexOffset(USHORT width, USHORT height) {
  return ReadBitmapLayout(width, height).imageSize - uint64_t(width) * height;
}

uint64_t InPlaceScratchBytes(USHORT width, USHORT height) {
  const BitmapLayout layout = ReadBitmapLayout(width, height);
  if (layout.stride == 0) return 0;
  // Rows y from the bottom up are safe while their whole output row ends
  // before the first index: (h - y) × stride <= offset.
  const uint64_t safeRows = std::min<uint64_t>(height, InPlaceIndexOffset(width, height) / layout.stride);
  return (height - safeRows) * uint64_t(width);
}

void IndicesToBitmapInPlace(std::span<BYTE> image, USHORT width, USHORT height,
                            const BYTE* colourTable, std::span<BYTE> scratch) {
  const uint64_t w = width, h = height;
  const BitmapLayout layout = ReadBitmapLayout(width, height);
  const uint64_t offset = InPlaceIndexOffset(width, height);
  const uint64_t moved = InPlaceScratchBytes(width, height);
  if (w == 0 || h == 0 || image.size() < layout.imageSize || scratch.size() < moved) return;
  const BgrTable bgr(colourTable);
  const BYTE* indices = image.data() + offset;
  const uint64_t unsafeRows = moved / w;
  // The top rows' indices go to the scratch buffer first; then every row is
  // written bottom row first, each ending before any index still unread.
  // Rows are taken in the order they are stored, interlaced or not: readers
  // of the procedure have always received interlaced pictures so.
  if (moved > 0) std::memcpy(scratch.data(), indices, moved);
  for (uint64_t y = h; y-- > 0;) {
    const BYTE* row = y < unsafeRows ? scratch.data() + y * w : indices + y * w;
    ConvertRow(row, w, bgr, image.data() + (h - 1 - y) * layout.stride, layout.stride);
  }
  std::memset(image.data() + layout.stride * h, 0, layout.imageSize - layout.stride * h);
}

void IndicesToBitmap(std::span<const BYTE> indices, USHORT width, USHORT height,
                     const BYTE* colourTable, std::span<BYTE> bitmap) {
  const uint64_t w = width, h = height;
  const uint64_t stride = ReadBitmapLayout(width, height).stride;
  if (w == 0 || indices.size() < w * h || bitmap.size() < stride * h) return;
  // The lookup, the turn and the reorder in one pass, each row written once
  // at its bottom-up place, with no scratch buffer.
  const BgrTable bgr(colourTable);
  for (uint64_t y = 0; y < h; ++y)
    ConvertRow(indices.data() + y * w, w, bgr, bitmap.data() + (h - 1 - y) * stride, stride);
  std::memset(bitmap.data() + stride * h, 0, bitmap.size() - stride * h);
}
