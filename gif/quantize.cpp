// Colour reduction: median cut over a 32 × 32 × 32 histogram of 5-bit
// components. Axis 0 is blue, axis 1 green, axis 2 red.
#include "gif.h"

#include <algorithm>
#include <cstring>

namespace {

// The cell of a blue, green, red pixel: 5 bits of each, blue highest.
inline unsigned CellKey(const BYTE* p) {
  return unsigned(p[0] & 0xF8) << 7 | unsigned(p[1] & 0xF8) << 2 | unsigned(p[2] >> 3);
}

inline unsigned Key(unsigned a0, unsigned a1, unsigned a2) { return a0 << 10 | a1 << 5 | a2; }

// Visits every cell of a box, in key order.
template <typename Visit>
void ForEachCell(const ColourBox& box, Visit visit) {
  for (unsigned a0 = box.low[0]; a0 <= box.high[0]; ++a0)
    for (unsigned a1 = box.low[1]; a1 <= box.high[1]; ++a1)
      for (unsigned a2 = box.low[2]; a2 <= box.high[2]; ++a2) visit(a0, a1, a2, Key(a0, a1, a2));
}

// Each axis range becomes the smallest one that holds the box's occupied
// cells; the counts stay as they are.
void Shrink(const USHORT* histogram, ColourBox* box) {
  BYTE low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
  ForEachCell(*box, [&](unsigned a0, unsigned a1, unsigned a2, unsigned key) {
    if (histogram[key] == 0) return;
    const unsigned c[3] = {a0, a1, a2};
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min<BYTE>(low[axis], BYTE(c[axis]));
      high[axis] = std::max<BYTE>(high[axis], BYTE(c[axis]));
    }
  });
  if (low[0] > high[0]) return;  // no occupied cell: the box keeps its ranges
  std::memcpy(box->low, low, 3);
  std::memcpy(box->high, high, 3);
}

long Side(const ColourBox& box, int axis) { return long(box.high[axis]) - long(box.low[axis]); }

ULONG ChooseBox(const Quantizer* q, ULONG count, ULONG rule) {
  auto value = [&](const ColourBox& b) -> long {
    switch (rule) {
      case 0: return b.colours;
      case 1: return b.pixels;
      case 2: return std::max({Side(b, 0), Side(b, 1), Side(b, 2)});
      default: return Side(b, 0) * Side(b, 0) + Side(b, 1) * Side(b, 1) + Side(b, 2) * Side(b, 2);
    }
  };
  ULONG first = 0;
  if (rule == 1) {  // only boxes of more than one colour compete
    while (first < count && q->boxes[first].colours <= 1) ++first;
    if (first == count) return 0;
  }
  ULONG best = first;
  long bestValue = value(q->boxes[first]);
  for (ULONG i = first + 1; i < count; ++i) {
    if (rule == 1 && q->boxes[i].colours <= 1) continue;
    long v = value(q->boxes[i]);
    if (v > bestValue) {  // strictly greater: the lowest-numbered box wins ties
      best = i;
      bestValue = v;
    }
  }
  return best;
}

// Axis 2 when it is longer than axis 0, else axis 1 when it is longer than
// axis 0, else axis 0: axes 2 and 1 are each held against axis 0 only.
int SplitAxis(const ColourBox& box) {
  if (Side(box, 2) > Side(box, 0)) return 2;
  if (Side(box, 1) > Side(box, 0)) return 1;
  return 0;
}

void Split(Quantizer* q, ColourBox* a, ColourBox* b, ULONG rule) {
  const int axis = SplitAxis(*a);
  const unsigned lo = a->low[axis], hi = a->high[axis];
  *b = *a;
  if (lo >= hi) {  // a single slice cannot be cut: the new box stays empty
    b->low[axis] = BYTE(hi + 1);
    b->colours = b->pixels = 0;
    return;
  }
  int64_t sliceColours[32] = {}, slicePixels[32] = {};
  ForEachCell(*a, [&](unsigned a0, unsigned a1, unsigned a2, unsigned key) {
    if (q->histogram[key] == 0) return;
    const unsigned c[3] = {a0, a1, a2};
    ++sliceColours[c[axis]];
    slicePixels[c[axis]] += q->histogram[key];
  });

  unsigned aHigh;
  if (rule == 2) {
    aHigh = (lo + hi) / 2;
  } else {
    // Rules 0 and 3 cut by colours, rule 1 by pixels, at the median slice.
    const int64_t* slice = rule == 1 ? slicePixels : sliceColours;
    const int64_t half = (rule == 1 ? a->pixels : a->colours) / 2;
    unsigned m = hi;
    int64_t upTo = 0, before = 0;
    for (unsigned x = lo; x <= hi; ++x) {
      before = upTo;
      upTo += slice[x];
      if (upTo > half) {
        m = x;
        break;
      }
    }
    if (m == hi) {
      aHigh = hi - 1;
    } else if (m == lo) {
      aHigh = lo;
    } else {
      int64_t over = upTo - half, under = half - before;
      aHigh = over > under ? m : m - 1;
    }
  }
  a->high[axis] = BYTE(aHigh);
  b->low[axis] = BYTE(aHigh + 1);
  // The counts are exact sums over the cells, so every rule's way of
  // dividing them gives b the sums of its slices and a the rest.
  int64_t colours = 0, pixels = 0;
  for (unsigned x = aHigh + 1; x <= hi; ++x) {
    colours += sliceColours[x];
    pixels += slicePixels[x];
  }
  b->colours = LONG(colours);
  b->pixels = LONG(pixels);
  a->colours -= LONG(colours);
  a->pixels -= LONG(pixels);
  Shrink(q->histogram, a);
  Shrink(q->histogram, b);
}

PaletteEntry BoxColour(const Quantizer* q, const ColourBox& box, ULONG rule, ULONG number) {
  PaletteEntry e{};
  e.box = BYTE(number);
  if (rule == 1) {
    e.blue = BYTE((box.low[0] + box.high[0]) * 4);
    e.green = BYTE((box.low[1] + box.high[1]) * 4);
    e.red = BYTE((box.low[2] + box.high[2]) * 4);
    return e;
  }
  // The weighted mean of the cells, in 64 bits: a box can hold 2^31 pixels.
  uint64_t sum[3] = {};
  ForEachCell(box, [&](unsigned a0, unsigned a1, unsigned a2, unsigned key) {
    uint64_t n = q->histogram[key];
    sum[0] += a0 * n;
    sum[1] += a1 * n;
    sum[2] += a2 * n;
  });
  if (box.pixels <= 0) return e;
  // Components stop at 31 × 8 = 248: the low three bits are never restored,
  // and files written so far carry exactly these values.
  uint64_t pixels = uint64_t(box.pixels);
  e.blue = BYTE(sum[0] * 8 / pixels);
  e.green = BYTE(sum[1] * 8 / pixels);
  e.red = BYTE(sum[2] * 8 / pixels);
  return e;
}

}  // namespace

ULONG MedianCut(Quantizer* q, ULONG colours, ULONG method) {
  colours = std::min<ULONG>(colours, 256);
  ColourBox& all = q->boxes[0];
  all = ColourBox{{255, 255, 255}, {0, 0, 0}, 0, 0};
  int64_t pixels = 0;
  for (unsigned key = 0; key < 32768; ++key) {
    if (q->histogram[key] == 0) continue;
    const BYTE c[3] = {BYTE(key >> 10), BYTE((key >> 5) & 31), BYTE(key & 31)};
    for (int axis = 0; axis < 3; ++axis) {
      all.low[axis] = std::min(all.low[axis], c[axis]);
      all.high[axis] = std::max(all.high[axis], c[axis]);
    }
    pixels += q->histogram[key];
    ++all.colours;
  }
  all.pixels = LONG(pixels);
  const ULONG occupied = ULONG(all.colours);
  const ULONG boxes = std::min(colours, occupied);

  for (ULONG i = 1; i < boxes; ++i)
    Split(q, &q->boxes[ChooseBox(q, i, method & 3)], &q->boxes[i], (method >> 5) & 3);

  std::memset(q->palette, 0, sizeof q->palette);
  for (ULONG i = 0; i < boxes; ++i) q->palette[i] = BoxColour(q, q->boxes[i], (method >> 4) & 1, i);
  q->boxCount = boxes;

  if (boxes > 1) {
    // Entries that compare equal stay in box order.
    const ULONG order = (method >> 2) & 3;
    std::stable_sort(q->palette, q->palette + boxes, [&](const PaletteEntry& x, const PaletteEntry& y) {
      const ColourBox &bx = q->boxes[x.box], &by = q->boxes[y.box];
      switch (order) {
        case 1: return bx.pixels > by.pixels;
        case 2:
          if (x.blue != y.blue) return x.blue < y.blue;
          if (x.green != y.green) return x.green < y.green;
          return x.red < y.red;
        default: return bx.colours > by.colours;
      }
    });
  }
  return occupied;
}

void ReduceColours(std::span<const BYTE> bitmap, ULONG width, ULONG height, uint64_t stride,
                   ULONG depth, Quantizer* q, std::span<BYTE> indices) {
  const uint64_t w = width, h = height;
  if (3 * w > stride || bitmap.size() < stride * h || indices.size() < w * h) return;
  // The pixel pass counts exactly in 32 bits (w × h < 2^32); the median cut
  // then sees the counts saturated at 65535, as it always has. Four
  // neighbours in one cell, as most of a smooth picture's are, are counted
  // with one addition rather than four that wait on each other.
  ULONG* counts = q->counts;
  std::memset(counts, 0, sizeof q->counts);
  for (uint64_t y = 0; y < h; ++y) {
    const BYTE* p = bitmap.data() + y * stride;
    uint64_t x = 0;
    for (; x + 4 <= w; x += 4, p += 12) {
      const unsigned a = CellKey(p), b = CellKey(p + 3), c = CellKey(p + 6),
                     d = CellKey(p + 9);
      if (a == b && b == c && c == d) {
        counts[a] += 4;
      } else {
        ++counts[a];
        ++counts[b];
        ++counts[c];
        ++counts[d];
      }
    }
    for (; x < w; ++x, p += 3) ++counts[CellKey(p)];
  }
  for (unsigned key = 0; key < 32768; ++key)
    q->histogram[key] = USHORT(std::min<ULONG>(counts[key], 0xFFFF));
  const ULONG colours = 1u << depth;
  const ULONG occupied = MedianCut(q, colours, kWriterMethod);
  const ULONG entries = std::min(colours, occupied);

  // The inverse map, built once: every cell of a box gets the box's entry,
  // and a pixel's index is then one lookup by its cell. The cell keys are
  // computed again here rather than kept from the counting pass: a second
  // read of the bitmap costs less than two bytes a pixel written and read
  // back.
  BYTE* entryOf = q->entryOf;
  std::memset(entryOf, 0, sizeof q->entryOf);
  for (ULONG i = 0; i < entries; ++i) {
    const ColourBox& box = q->boxes[q->palette[i].box];
    ForEachCell(box, [&](unsigned, unsigned, unsigned, unsigned k) { entryOf[k] = BYTE(i); });
  }
  // Each index is written after its pixel is read, at or before it.
  for (uint64_t y = 0; y < h; ++y) {
    const BYTE* p = bitmap.data() + y * stride;
    BYTE* out = indices.data() + y * w;
    for (uint64_t x = 0; x < w; ++x, p += 3) out[x] = entryOf[CellKey(p)];
  }
}

void PaletteToColourTable(const Quantizer* q, BYTE* colourTable) {
  for (int i = 0; i < 256; ++i) {
    colourTable[3 * i] = q->palette[i].red;
    colourTable[3 * i + 1] = q->palette[i].green;
    colourTable[3 * i + 2] = q->palette[i].blue;
  }
}
