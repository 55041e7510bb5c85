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
  // The pass that holds a picture row.
  unsigned PassOf(uint64_t y) const {
    unsigned p = 0;
    while (p + 1 < count && (y < pass[p].first || (y - pass[p].first) % pass[p].step != 0)) ++p;
    return p;
  }
};

// The picture is written bottom row first, so within a pass the stored rows
// are looked up from the last to the first, and the output written up to
// and with a row's own ends at (t + 1) × stride, t being the rows written
// before it. The rows whose indices lie below that end are the first ones
// of each pass: they are moved to the scratch buffer before anything is
// written.
struct InPlacePlan {
  RowPasses passes;
  uint64_t moved[4];       // leading rows of each pass moved to the scratch buffer
  uint64_t movedBefore[4]; // where in it each pass's rows begin, in rows
  uint64_t movedRows;

  InPlacePlan(USHORT width, USHORT height, bool interlaced) : passes(height, interlaced) {
    const uint64_t w = width, h = height;
    const uint64_t stride = ReadBitmapLayout(width, height).stride;
    const uint64_t offset = InPlaceIndexOffset(width, height);
    movedRows = 0;
    for (unsigned p = 0; p < passes.count; ++p) {
      const RowPasses::Pass& pass = passes.pass[p];
      uint64_t i = 0;
      for (; i < pass.rows; ++i) {
        const uint64_t y = pass.first + i * pass.step, t = h - 1 - y;
        if ((t + 1) * stride <= offset + (pass.stored + i) * w) break;
      }
      moved[p] = i;
      movedBefore[p] = movedRows;
      movedRows += i;
    }
  }
};

}  // namespace

uint64_t InPlaceIndexOffset(USHORT width, USHORT height) {
  return ReadBitmapLayout(width, height).imageSize - uint64_t(width) * height;
}

uint64_t InPlaceScratchBytes(USHORT width, USHORT height, bool interlaced) {
  if (width == 0 || height == 0) return 0;
  return InPlacePlan(width, height, interlaced).movedRows * width;
}

void IndicesToBitmapInPlace(std::span<BYTE> image, USHORT width, USHORT height,
                            const BYTE* colourTable, std::span<BYTE> scratch, bool interlaced) {
  const uint64_t w = width, h = height;
  if (w == 0 || h == 0) return;
  const BitmapLayout layout = ReadBitmapLayout(width, height);
  const uint64_t offset = InPlaceIndexOffset(width, height);
  const InPlacePlan plan(width, height, interlaced);
  if (image.size() < layout.imageSize || scratch.size() < plan.movedRows * w) return;
  const BgrTable bgr(colourTable);
  const BYTE* indices = image.data() + offset;
  // The leading rows of each pass go to the scratch buffer first; then every
  // row is written bottom row first, each ending before any index still unread.
  for (unsigned p = 0; p < plan.passes.count; ++p)
    if (plan.moved[p] > 0)
      std::memcpy(scratch.data() + plan.movedBefore[p] * w,
                  indices + plan.passes.pass[p].stored * w, plan.moved[p] * w);
  for (uint64_t y = h; y-- > 0;) {
    const unsigned p = plan.passes.PassOf(y);
    const RowPasses::Pass& pass = plan.passes.pass[p];
    const uint64_t i = (y - pass.first) / pass.step;
    const BYTE* row = i < plan.moved[p] ? scratch.data() + (plan.movedBefore[p] + i) * w
                                        : indices + (pass.stored + i) * w;
    ConvertRow(row, w, bgr, image.data() + (h - 1 - y) * layout.stride, layout.stride);
  }
  std::memset(image.data() + layout.stride * h, 0, layout.imageSize - layout.stride * h);
}

void IndicesToBitmap(std::span<const BYTE> indices, USHORT width, USHORT height,
                     const BYTE* colourTable, std::span<BYTE> bitmap, bool interlaced) {
  const uint64_t w = width, h = height;
  const uint64_t stride = ReadBitmapLayout(width, height).stride;
  if (w == 0 || indices.size() < w * h || bitmap.size() < stride * h) return;
  // The lookup, the turn and the reorder in one pass, each row written once
  // at its bottom-up place, with no scratch buffer.
  const BgrTable bgr(colourTable);
  const RowPasses passes(h, interlaced);
  for (unsigned p = 0; p < passes.count; ++p) {
    const RowPasses::Pass& pass = passes.pass[p];
    for (uint64_t i = 0; i < pass.rows; ++i) {
      const uint64_t y = pass.first + i * pass.step;
      ConvertRow(indices.data() + (pass.stored + i) * w, w, bgr,
                 bitmap.data() + (h - 1 - y) * stride, stride);
    }
  }
  std::memset(bitmap.data() + stride * h, 0, bitmap.size() - stride * h);
}
