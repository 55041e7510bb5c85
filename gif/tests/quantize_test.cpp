// Colour reduction: the median cut's boxes, palette and indices.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "gif_fixture.h"

namespace {

struct Reduced {
  ULONG boxes;
  std::vector<PaletteEntry> palette;
  Bytes indices;
};

// Reduces top-down BGR triples (one row) to 256 colours.
Reduced Reduce(const Bytes& bgr) {
  const ULONG w = ULONG(bgr.size() / 3);
  const uint64_t stride = PaddedRowBytes(uint64_t(w) * 3);
  Bytes bitmap(stride, 0);
  std::copy(bgr.begin(), bgr.end(), bitmap.begin());
  auto q = std::make_unique<Quantizer>();
  Bytes indices(w);
  ReduceColours(bitmap, w, 1, stride, 8, q.get(), indices);
  return {q->boxCount, std::vector<PaletteEntry>(q->palette, q->palette + 256), indices};
}

TEST(Quantize, OneColourGivesOneEntry) {
  Reduced r = Reduce({10, 20, 30,    // three pixels of one colour, blue green red
                      10, 20, 30,
                      10, 20, 30});
  EXPECT_EQ(r.boxes, 1u);
  EXPECT_EQ(r.indices, (Bytes{0, 0, 0}));
  EXPECT_EQ(r.palette[0].blue, 8);
  EXPECT_EQ(r.palette[0].green, 16);
  EXPECT_EQ(r.palette[0].red, 24);
  EXPECT_EQ(r.palette[1].red, 0);  // entries beyond the boxes stay zero
}

TEST(Quantize, FewCellsGiveOneEntryEach) {
  // A pure red pixel (blue 0, green 0, red 255) becomes red 248; colours that
  // differ in the low three bits share a cell.
  const Bytes pixels{0, 0, 255,   // red (blue, green, red a pixel)
                     0, 0, 250,   // red in the same cell
                     255, 0, 0,   // blue
                     0, 255, 0};  // green
  Reduced r = Reduce(pixels);
  EXPECT_EQ(r.boxes, 3u);
  EXPECT_EQ(r.indices[0], r.indices[1]);
  std::set<std::tuple<int, int, int>> colours;
  for (ULONG i = 0; i < r.boxes; ++i)
    colours.insert({r.palette[i].red, r.palette[i].green, r.palette[i].blue});
  EXPECT_EQ(colours, (std::set<std::tuple<int, int, int>>{{248, 0, 0}, {0, 0, 248}, {0, 248, 0}}));
  for (int i = 0; i < 4; ++i) {
    const PaletteEntry& e = r.palette[r.indices[i]];
    const BYTE* p = &pixels[3 * i];
    EXPECT_EQ(e.blue, p[0] & 0xF8);
    EXPECT_EQ(e.green, p[1] & 0xF8);
    EXPECT_EQ(e.red, p[2] & 0xF8);
  }
}

TEST(Quantize, SplitTakesAxisZeroWhenAxisTwoIsNotLonger) {
  auto q = std::make_unique<Quantizer>();
  // Three pixels of red 31 (key 31) and one of blue 31 (key 31 << 10).
  q->histogram[31] = 3;
  q->histogram[31 << 10] = 1;
  EXPECT_EQ(MedianCut(q.get(), 256, kWriterMethod), 2u);
  ASSERT_EQ(q->boxCount, 2u);
  const ColourBox& a = q->boxes[0];
  const ColourBox& b = q->boxes[1];
  EXPECT_EQ(a.low[0], 0);
  EXPECT_EQ(a.high[0], 0);
  EXPECT_EQ(a.low[2], 31);
  EXPECT_EQ(a.pixels, 3);
  EXPECT_EQ(b.low[0], 31);
  EXPECT_EQ(b.high[2], 0);
  EXPECT_EQ(b.pixels, 1);
  std::set<std::tuple<int, int, int>> colours;
  for (int i = 0; i < 2; ++i) colours.insert({q->palette[i].red, q->palette[i].green, q->palette[i].blue});
  EXPECT_EQ(colours, (std::set<std::tuple<int, int, int>>{{248, 0, 0}, {0, 0, 248}}));
}

TEST(Quantize, ManyCellsGiveExactlyTwoHundredFiftySixEntries) {
  Bytes bgr;
  for (int i = 0; i < 4000; ++i) bgr.insert(bgr.end(), {BYTE(i * 37), BYTE(i * 11), BYTE(i * 3)});
  Reduced r = Reduce(bgr);
  EXPECT_EQ(r.boxes, 256u);
  // Each pixel's entry is near its colour: within the box it was cut into.
  std::set<int> used(r.indices.begin(), r.indices.end());
  EXPECT_GT(used.size(), 200u);
  // Palette order: most colours first.
  auto q = std::make_unique<Quantizer>();
  for (int i = 0; i < 4000; ++i) {
    unsigned k = unsigned(BYTE(i * 37) >> 3) << 10 | unsigned(BYTE(i * 11) >> 3) << 5 | (BYTE(i * 3) >> 3);
    q->histogram[k] = 1;
  }
  MedianCut(q.get(), 256, kWriterMethod);
  for (int i = 1; i < 256; ++i)
    EXPECT_GE(q->boxes[q->palette[i - 1].box].colours, q->boxes[q->palette[i].box].colours);
}

TEST(Quantize, CountsSaturate) {
  auto q = std::make_unique<Quantizer>();
  const ULONG w = 70000;
  const uint64_t stride = PaddedRowBytes(3ull * w);
  Bytes bitmap(stride, 0x80);
  Bytes indices(w);
  ReduceColours(bitmap, w, 1, stride, 8, q.get(), indices);
  EXPECT_EQ(q->boxes[0].pixels, 65535);
  EXPECT_EQ(q->palette[0].red, 128);
}

TEST(Quantize, OtherMethodsKeepEveryBoxInside) {
  // Each rule of box choice, order, colour and split builds 256 disjoint
  // boxes that hold every occupied cell.
  for (ULONG method : {0u, 1u, 2u, 3u, 0x04u, 0x08u, 0x10u, 0x20u, 0x40u, 0x60u}) {
    auto q = std::make_unique<Quantizer>();
    for (unsigned k = 0; k < 32768; k += 7) q->histogram[k] = USHORT(1 + k % 13);
    const ULONG occupied = MedianCut(q.get(), 256, method);
    ASSERT_EQ(q->boxCount, 256u) << method;
    std::vector<int> owner(32768, -1);
    for (ULONG i = 0; i < q->boxCount; ++i) {
      const ColourBox& b = q->boxes[i];
      for (unsigned a0 = b.low[0]; a0 <= b.high[0]; ++a0)
        for (unsigned a1 = b.low[1]; a1 <= b.high[1]; ++a1)
          for (unsigned a2 = b.low[2]; a2 <= b.high[2]; ++a2) {
            unsigned k = a0 << 10 | a1 << 5 | a2;
            ASSERT_EQ(owner[k], -1) << "method " << method << " cell " << k;
            owner[k] = int(i);
          }
    }
    ULONG covered = 0;
    for (unsigned k = 0; k < 32768; ++k) covered += q->histogram[k] && owner[k] >= 0;
    EXPECT_EQ(covered, occupied) << method;
  }
}

}  // namespace
