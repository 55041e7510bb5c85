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

BgrTable::BgrTable(const BYTE* colourTable) {
  for (int i = 0; i < 256; ++i)
    entry[i] = uint32_t(colourTable[3 * i + 2]) | uint32_t(colourTable[3 * i + 1]) << 8 |
               uint32_t(colourTable[3 * i]) << 16;
}

namespace {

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

// The bytes [from, from + n) of one row, which a read that begins or ends
// inside the row wants: its pixels go through a small buffer in groups.
void ConvertRowPart(const BYTE* index, uint64_t w, const BgrTable& bgr, uint64_t from, uint64_t n,
                    BYTE* out) {
  constexpr uint64_t kGroup = 256;
  while (n > 0 && from < 3 * w) {
    const uint64_t first = from / 3, count = std::min(kGroup, w - first);
    BYTE group[3 * kGroup + 1];  // the last four-byte store reaches one byte further
    for (uint64_t i = 0; i < count; ++i) std::memcpy(group + 3 * i, &bgr.entry[index[first + i]], 4);
    const uint64_t skip = from - 3 * first, take = std::min(n, 3 * count - skip);
    std::memcpy(out, group + skip, take);
    out += take;
    from += take;
    n -= take;
  }
  std::memset(out, 0, n);  // the row's fill bytes
}

// The rows of an image as they are stored: one pass of every row, or the
// four interlace passes (every 8th row from 0, every 8th from 4, every 4th
// from 2, every 2nd from 1), one after the other.
struct RowPasses {
  unsigned count;
  struct Pass {
    uint64_t first, step; // picture rows first, first + step ...
    uint64_t stored;      // the stored row of the pass's first row
    uint64_t rows;
  } pass[4];

  RowPasses(uint64_t h, bool interlaced) {
    static constexpr uint64_t kFirst[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    count = interlaced ? 4 : 1;
    uint64_t stored = 0;
    for (unsigned p = 0; p < count; ++p) {
      const uint64_t first = interlaced ? kFirst[p] : 0, step = interlaced ? kStep[p] : 1;
      const uint64_t rows = h > first ? (h - first + step - 1) / step : 0;
      pass[p] = Pass{first, step, stored, rows};
      stored += rows;
    }
  }
  // The stored row that holds a picture row.
  uint64_t StoredRow(uint64_t y) const {
    unsigned p = 0;
    while (p + 1 < count && (y < pass[p].first || (y - pass[p].first) % pass[p].step != 0)) ++p;
    return pass[p].stored + (y - pass[p].first) / pass[p].step;
  }
};

}  // namespace

void ReadBitmapBytes(std::span<const BYTE> indices, USHORT width, USHORT height, bool interlaced,
                     const BgrTable& bgr, uint64_t offset, std::span<BYTE> out) {
  const uint64_t w = width, h = height;
  const uint64_t stride = ReadBitmapLayout(width, height).stride;
  if (w == 0 || indices.size() < w * h) return;
  const RowPasses passes(h, interlaced);
  BYTE* to = out.data();
  uint64_t left = out.size();
  while (left > 0) {
    const uint64_t t = offset / stride, inRow = offset % stride;  // t counts rows from the bottom
    if (t >= h) {
      std::memset(to, 0, left);  // the zero bytes behind the bitmap
      return;
    }
    const BYTE* row = indices.data() + passes.StoredRow(h - 1 - t) * w;
    const uint64_t n = std::min(stride - inRow, left);
    if (n == stride) ConvertRow(row, w, bgr, to, stride);
    else ConvertRowPart(row, w, bgr, inRow, n, to);
    to += n;
    offset += n;
    left -= n;
  }
}

void IndicesToBitmap(std::span<const BYTE> indices, USHORT width, USHORT height,
                     const BYTE* colourTable, std::span<BYTE> bitmap, bool interlaced) {
  const uint64_t w = width, h = height;
  const uint64_t stride = ReadBitmapLayout(width, height).stride;
  if (w == 0 || indices.size() < w * h || bitmap.size() < stride * h) return;
  ReadBitmapBytes(indices, width, height, interlaced, BgrTable(colourTable), 0, bitmap.first(stride * h));
  std::memset(bitmap.data() + stride * h, 0, bitmap.size() - stride * h);
}
