// The codec stages on byte buffers: the start of a file, the LZW decoder and
// encoder, the read path's bitmap, the writer's rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <tuple>

#include "gif_fixture.h"

namespace {

// Packs (code, size) pairs least significant bit first into one sub-block
// chain that starts with the minimum code size.
using Codes = std::vector<std::pair<unsigned, unsigned>>;
Bytes PackStream(const Codes& codes, bool terminate = true, BYTE minCodeSize = 8) {
  Bytes data;
  uint64_t acc = 0;
  unsigned bits = 0;
  for (auto [code, size] : codes) {
    acc |= uint64_t(code) << bits;
    bits += size;
    while (bits >= 8) {
      data.push_back(BYTE(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits) data.push_back(BYTE(acc));
  Bytes stream{minCodeSize};
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = std::min<size_t>(255, data.size() - at);
    stream.push_back(BYTE(n));
    stream.insert(stream.end(), data.begin() + at, data.begin() + at + n);
  }
  if (terminate) stream.push_back(0);
  return stream;
}

// Decodes image data into w × h indices; nothing on failure.
std::optional<Bytes> Decode(const Bytes& data, size_t pixels, GifFault* fault = nullptr) {
  GifReader in = GifMemoryReader(data);
  auto decoder = std::make_unique<LzwDecoder>();
  Bytes out(pixels, 0);
  const GifFault got = LzwDecode(&in, decoder.get(), out);
  if (fault) *fault = got;
  if (got != kGifReadable) return std::nullopt;
  return out;
}

TEST(LzwDecoder, WorkedExamplesDecode) {
  EXPECT_EQ(Decode({0x08,                               // minimum code size 8
                    0x06,                               // a sub-block of 6 bytes:
                    0x00, 0x83, 0x08, 0x11, 0x18, 0x10,  // clear, A, B, AB, end
                    0x00},                              // the end of the sub-blocks
                   4),
            (Bytes{65, 66, 65, 66}));
  // The code equal to the next free code repeats the previous string plus its first byte.
  EXPECT_EQ(Decode({0x08,                         // minimum code size 8
                    0x05,                         // a sub-block of 5 bytes:
                    0x00, 0x83, 0x08, 0x0C, 0x08,  // clear, A, AA (the next free code), end
                    0x00},                        // the end of the sub-blocks
                   3),
            (Bytes{65, 65, 65}));
}

TEST(LzwDecoder, ClearInTheMiddleRestartsAtNineBits) {
  EXPECT_EQ(Decode(PackStream({{256, 9}, {1, 9}, {2, 9}, {256, 9}, {3, 9}, {258, 9}, {257, 9}}), 5),
            (Bytes{1, 2, 3, 3, 3}));
}

// Decoding ends with the last pixel, as giflib's does: what follows it (the
// end code, more codes, or nothing) is not read, and a string that runs past
// it is cut; a stream without a clear code first starts as after one.
TEST(LzwDecoder, DecodingEndsWithTheLastPixel) {
  struct Case {
    const char* what;
    Bytes data;
    Bytes pixels;
  };
  const Case cases[] = {
      {"no end code", PackStream({{256, 9}, {1, 9}, {2, 9}}), {1, 2}},
      {"more codes than pixels", PackStream({{256, 9}, {1, 9}, {2, 9}, {258, 9}, {257, 9}}), {1, 2, 1}},
      {"a string past the last pixel", PackStream({{256, 9}, {1, 9}, {258, 9}, {257, 9}}), {1, 1}},
      {"no clear code first", PackStream({{1, 9}, {2, 9}, {258, 9}, {257, 9}}), {1, 2, 1, 2}},
      {"extra sub-blocks after the codes", [] {
         Bytes d = PackStream({{256, 9}, {7, 9}, {257, 9}}, false);
         d.insert(d.end(), {3, 1, 2, 3, 0});
         return d;
       }(), {7}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.data, c.pixels.size()), c.pixels) << c.what;
}

TEST(LzwDecoder, DamagedStreamsFailInsideTheirBuffers) {
  struct Case {
    const char* what;
    Bytes data;
    size_t pixels;
    GifFault fault;
  };
  const Case cases[] = {
      {"minimum code size 0", {0x00, 0x02, 0x10, 0x00, 0x00}, 1, kGifDamaged},
      {"minimum code size 9", {0x09, 0x02, 0x10, 0x00, 0x00}, 1, kGifDamaged},
      {"minimum code size 12", {0x0C, 0x02, 0x10, 0x00, 0x00}, 1, kGifDamaged},
      {"no code size", {}, 1, kGifTruncated},
      {"no length byte", {0x08}, 1, kGifTruncated},
      {"a cut sub-block", {0x08, 0x10, 0x00, 0x01}, 1, kGifTruncated},
      {"no terminator", PackStream({{256, 9}, {1, 9}, {257, 9}}, false), 1, kGifTruncated},
      {"a file cut inside the codes", PackStream({{256, 9}, {1, 9}, {2, 9}}, false), 4, kGifTruncated},
      {"a code beyond the next free one", PackStream({{256, 9}, {1, 9}, {300, 9}, {257, 9}}), 8, kGifDamaged},
      {"a table code after a clear", PackStream({{256, 9}, {258, 9}, {257, 9}}), 4, kGifDamaged},
      {"the end code before the last pixel", PackStream({{256, 9}, {7, 9}, {257, 9}}), 4, kGifDamaged},
      {"the codes end before the last pixel", PackStream({{256, 9}, {1, 9}, {2, 9}}), 4, kGifDamaged},
  };
  for (const Case& c : cases) {
    GifFault fault = kGifReadable;
    EXPECT_FALSE(Decode(c.data, c.pixels, &fault)) << c.what;
    EXPECT_EQ(fault, c.fault) << c.what;
  }
}

TEST(LzwDecoder, CodeWidthsGrowAtTheirLimits) {
  // Counting the literal behind the clear as the first, codes 1 to 255 are
  // 9 bits wide and code 256 on 10 bits.
  Bytes expected;
  Codes codes{{256, 9}};
  for (unsigned i = 0; i < 256; ++i) {
    codes.push_back({i, i < 255 ? 9u : 10u});
    expected.push_back(BYTE(i));
  }
  codes.push_back({5, 10});
  codes.push_back({257, 10});
  expected.push_back(5);
  EXPECT_EQ(Decode(PackStream(codes), expected.size()), expected);
}

// A 16-colour picture whose data still use minimum code size 8 decodes with
// one index a pixel.
TEST(LzwDecoder, SixteenColourTableWithCodeSizeEight) {
  Picture p = MakePicture(9, 4, true, 16);
  for (BYTE& i : p.indices) i &= 15;
  Bytes full = OurEncode(p);
  Bytes file(full.begin(), full.begin() + 13);
  file[10] = 0x83;  // a global table of 16 entries
  file.insert(file.end(), p.table.begin(), p.table.begin() + 48);
  file.insert(file.end(), full.begin() + 13 + 768, full.end());
  auto ours = OurDecode(file);
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->indices, p.indices);
  EXPECT_TRUE(std::equal(ours->table.begin(), ours->table.begin() + 48, p.table.begin()));
  EXPECT_EQ(ours->table[48], 0);
}

TEST(LzwEncoder, FourByOneFileIsExact) {
  Picture p = MakePicture(4, 1, false);
  p.indices = {65, 66, 65, 66};
  Bytes file = OurEncode(p);
  ASSERT_EQ(file.size(), 1050u);
  const Bytes screen{'G', 'I', 'F', '8', '7', 'a',  // signature and version
                     4, 0, 1, 0,                    // screen width 4, height 1
                     0xFF,                          // a sorted global table of 256, 8 bits of colour
                     0, 0};                         // background index, aspect ratio
  EXPECT_TRUE(std::equal(screen.begin(), screen.end(), file.begin()));
  EXPECT_TRUE(std::equal(p.table.begin(), p.table.end(), file.begin() + 13));
  const Bytes descriptor{0x2C,                                // image separator
                         0, 0, 0, 0,                          // left 0, top 0
                         4, 0, 1, 0,                          // width 4, height 1
                         0,                                   // flags: no local table
                         0x08,                                // minimum code size 8
                         0xFF,                                // a sub-block of 255 bytes:
                         0x00, 0x83, 0x08, 0x11, 0x18, 0x10};  // clear, A, B, AB, end; zeros follow
  EXPECT_TRUE(std::equal(descriptor.begin(), descriptor.end(), file.begin() + 781));
  for (size_t i = 799; i < 1048; ++i) ASSERT_EQ(file[i], 0) << i;
  EXPECT_EQ(file[1048], 0x00);
  EXPECT_EQ(file[1049], 0x3B);
}

TEST(LzwEncoder, OnePixelGivesTwoHundredFiftyNineBytes) {
  auto encoder = std::make_unique<LzwEncoder>();
  Bytes out(LzwEncodedBound(1));
  const Bytes pixel{0x2A};
  ASSERT_EQ(LzwEncode(pixel, encoder.get(), out), 259u);
  // Codes 256, 0x2A, 257 of 9 bits each.
  const Bytes head{0x08,                    // minimum code size 8
                   0xFF,                    // a sub-block of 255 bytes:
                   0x00, 0x55, 0x04, 0x04};  // the three codes, then the padding
  EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
  for (size_t i = 6; i < 257; ++i) ASSERT_EQ(out[i], 0);
  EXPECT_EQ(out[257], 0x00);
  EXPECT_EQ(out[258], 0x3B);
}

// Every picture the encoder writes decodes, by our decoder and by giflib, to
// exactly the indices written: runs, noise (longer than the picture, and
// past many full tables), and odd sizes.
TEST(LzwEncoder, RoundTripsThroughBothDecoders) {
  struct Case {
    int w, h;
    bool noise;
  } cases[] = {{1, 1, false}, {3, 1, true}, {640, 3, false}, {257, 255, true},
               {1000, 300, false}, {4096, 1, false}};
  for (const Case& c : cases) {
    Picture p = MakePicture(c.w, c.h, c.noise, unsigned(c.w * c.h));
    Bytes file = OurEncode(p);
    if (c.noise && c.w * c.h > 1000) {
      EXPECT_GT(file.size(), p.indices.size());
    }
    auto ours = OurDecode(file);
    ASSERT_TRUE(ours) << c.w << "x" << c.h;
    EXPECT_EQ(ours->indices, p.indices) << c.w << "x" << c.h;
    auto theirs = GiflibDecode(file);
    ASSERT_TRUE(theirs) << c.w << "x" << c.h;
    EXPECT_EQ(theirs->indices, p.indices) << c.w << "x" << c.h;
  }
  // One long run of a single index never loses a pixel.
  Picture run = MakePicture(5000, 7, false);
  std::fill(run.indices.begin(), run.indices.end(), 9);
  EXPECT_EQ(GiflibDecode(OurEncode(run))->indices, run.indices);
}

// An encoding handed on in pieces gives the very bytes of one made whole,
// whatever the buffer's size against the sub-blocks; a drain that cannot
// take its bytes ends the encoding with 0.
TEST(LzwEncoder, PiecesHandedOnMakeTheSameStream) {
  struct Sink {
    Bytes bytes;
    size_t calls = 0, failAt = SIZE_MAX;
    static bool Take(void* context, const BYTE* data, uint64_t count) {
      auto* sink = static_cast<Sink*>(context);
      if (++sink->calls == sink->failAt) return false;
      sink->bytes.insert(sink->bytes.end(), data, data + count);
      return true;
    }
  };
  auto encoder = std::make_unique<LzwEncoder>();
  for (auto [w, h, noise] : {std::tuple{1, 1, false}, {300, 200, true}, {2000, 900, false}, {999, 333, true}}) {
    Picture p = MakePicture(w, h, noise, unsigned(w + h));
    Bytes whole(LzwEncodedBound(p.indices.size()));
    whole.resize(LzwEncode(p.indices, encoder.get(), whole));
    for (size_t size : {kLzwOutputMin, kLzwOutputMin + 1, size_t(4096 + 77)}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " in pieces of " << size);
      Sink sink;
      Bytes buffer(size);
      LzwOutput out{buffer, &Sink::Take, &sink};
      const IndexRows rows{p.indices, uint64_t(w), uint64_t(h), uint64_t(w), false};
      EXPECT_EQ(LzwEncode(rows, encoder.get(), &out), whole.size());
      EXPECT_TRUE(sink.bytes == whole);
      if (whole.size() > 3 * size) {
        Sink failing;
        failing.failAt = 2;
        LzwOutput cut{buffer, &Sink::Take, &failing};
        EXPECT_EQ(LzwEncode(rows, encoder.get(), &cut), 0u);
        EXPECT_LT(failing.calls, whole.size() / size);  // it stops early: within the row
      }
    }
  }
  Bytes tooSmall(kLzwOutputMin - 1);
  Sink sink;
  LzwOutput out{tooSmall, &Sink::Take, &sink};
  EXPECT_EQ(LzwEncode(IndexRows{tooSmall, 1, 1, 1, false}, encoder.get(), &out), 0u);
}

TEST(ReadPath, BitmapLayouts) {
  struct Case {
    USHORT w, h;
    uint64_t stride, imageSize;
  } cases[] = {{2, 2, 8, 18}, {640, 480, 1920, 921600}, {5, 1, 16, 18}, {8, 1, 24, 24},
               {65535, 65535, 196608, 3ull * 65535 * 65536}};
  for (const Case& c : cases) {
    BitmapLayout l = ReadBitmapLayout(c.w, c.h);
    EXPECT_EQ(l.stride, c.stride) << c.w;
    EXPECT_EQ(l.imageSize, c.imageSize) << c.w;
  }
}

TEST(ReadPath, MemoryThreshold) {
  EXPECT_TRUE(EnoughMemoryFor(900000, 320, 240));
  EXPECT_TRUE(EnoughMemoryFor(864000, 320, 240));
  EXPECT_FALSE(EnoughMemoryFor(863999, 320, 240));
  EXPECT_FALSE(EnoughMemoryFor(800000, 320, 240));
  EXPECT_FALSE(EnoughMemoryFor(0xFFFFFFFF, 65535, 65535));
}

// A translated read makes the bytes it delivers: reads that begin and end
// anywhere, inside a row, in its fill bytes or behind the bitmap, give the
// bytes of the whole bitmap there, whatever the shape; interlaced rows land
// in picture order.
TEST(ReadPath, ReadsOfAnyRangeGiveTheWholeBitmap) {
  for (bool interlaced : {false, true}) {
    for (auto [w, h] : {std::pair{1, 1}, {5, 1}, {7, 3}, {8, 8}, {640, 3}, {3, 640}, {65535, 1},
                        {1, 65535}, {333, 301}, {9, 17}}) {
      Picture p = MakePicture(w, h, true, unsigned(w + h));
      const BitmapLayout layout = ReadBitmapLayout(USHORT(w), USHORT(h));
      Bytes expected(layout.imageSize, 0);
      IndicesToBitmap(p.indices, USHORT(w), USHORT(h), p.table.data(), expected);
      const Bytes stored = interlaced ? Interlace(p.indices, w, h) : p.indices;
      Bytes whole(layout.imageSize, 0xEE);
      IndicesToBitmap(stored, USHORT(w), USHORT(h), p.table.data(), whole, interlaced);
      EXPECT_EQ(whole, expected) << w << "x" << h << " interlaced " << interlaced;
      const BgrTable bgr(p.table.data());
      for (uint64_t piece : {uint64_t(1), uint64_t(7), layout.stride - 1, layout.stride + 1, uint64_t(4099)}) {
        if (piece == 0) continue;
        Bytes read(layout.imageSize, 0xEE);
        for (uint64_t at = 0; at < read.size(); at += piece)
          ReadBitmapBytes(stored, USHORT(w), USHORT(h), interlaced, bgr, at,
                          std::span(read).subspan(at, std::min<uint64_t>(piece, read.size() - at)));
        EXPECT_EQ(read, expected) << w << "x" << h << " interlaced " << interlaced << " pieces of " << piece;
      }
    }
  }
}

TEST(ReadPath, TwoByTwoGivesEighteenBytes) {
  BYTE table[768] = {};
  const BYTE colours[] = {10, 20, 30,     // entry 1, red green blue
                          40, 50, 60,     // entry 2
                          70, 80, 90,     // entry 3
                          100, 110, 120};  // entry 4
  std::memcpy(table + 3, colours, sizeof colours);
  const Bytes indices{1, 2, 3, 4};
  Bytes bitmap(ReadBitmapLayout(2, 2).imageSize, 0);
  IndicesToBitmap(indices, 2, 2, table, bitmap);
  EXPECT_EQ(bitmap, (Bytes{90, 80, 70, 120, 110, 100, 0, 0,  // bottom row: entries 3, 4 blue first, fill
                           30, 20, 10, 60, 50, 40, 0, 0,    // top row: entries 1, 2, fill
                           0, 0}));                         // the buffer's zero bytes behind the bitmap
  MMIMAGEHEADER header;
  FillImageHeader(&header, 2, 2);
  EXPECT_EQ(header.mmXDIBHeader.BMPInfoHeader2.cbImage, 12u);
}

Bytes GifStartBytes(const char* version, BYTE screenFlags, int tableEntries, Bytes tail) {
  Bytes f(version, version + 6);
  f.insert(f.end(), {0x80, 0x02, 0xE0, 0x01,  // screen width 640, height 480
                     screenFlags,             // the global table's flag and size
                     0, 0});                  // background index, aspect ratio
  for (int i = 0; i < tableEntries; ++i) f.insert(f.end(), {BYTE(i), BYTE(i + 1), BYTE(i + 2)});
  f.insert(f.end(), tail.begin(), tail.end());
  return f;
}

TEST(Header, ParsesTheStartOfAFile) {
  Bytes file = GifStartBytes("GIF87a", 0xF7, 256,
                             {0x2C,                    // image separator
                              0, 0, 0, 0,              // left 0, top 0
                              0x80, 0x02, 0xE0, 0x01,  // width 640, height 480
                              0,                       // flags: no local table
                              8});                     // minimum code size
  BYTE native[791], table[768];
  GifStart start;
  ASSERT_TRUE(ParseGifStart(file, native, table, &start));
  EXPECT_EQ(start.width, 640);
  EXPECT_EQ(start.height, 480);
  EXPECT_EQ(start.dataOffset, 791u);
  EXPECT_EQ(std::memcmp(native, file.data(), 10), 0);
  const BYTE fields[] = {0, 0, 0, 0,               // the image's left and top
                         0x80, 0x02, 0xE0, 0x01};  // its width and height
  EXPECT_EQ(std::memcmp(native + 782, fields, 8), 0);
  for (int i = 10; i < 782; ++i) ASSERT_EQ(native[i], 0) << i;
  EXPECT_EQ(native[790], 0);
  EXPECT_EQ(std::memcmp(table, file.data() + 13, 768), 0);
  MMIMAGEHEADER header;
  FillImageHeader(&header, start.width, start.height);
  EXPECT_EQ(header.ulHeaderLength, 1116u);
  EXPECT_EQ(header.ulContentType, 4u);
  EXPECT_EQ(header.mmXDIBHeader.BMPInfoHeader2.cbFix, 64u);
  EXPECT_EQ(header.mmXDIBHeader.BMPInfoHeader2.cBitCount, 24);
  EXPECT_EQ(header.mmXDIBHeader.BMPInfoHeader2.cbImage, 921600u);

  // A positioned image of 100 × 50 with a local table over the global one.
  Bytes local = GifStartBytes("GIF89a", 0x80, 2,
                              {0x2C,              // image separator
                               10, 0, 20, 0,      // left 10, top 20
                               100, 0, 50, 0,     // width 100, height 50
                               0x80,              // flags: a local table of 2
                               9, 9, 9, 8, 8, 8,  // its entries 0 and 1
                               8});               // minimum code size
  ASSERT_TRUE(ParseGifStart(local, native, table, &start));
  EXPECT_EQ(start.width, 100);
  EXPECT_EQ(start.height, 50);
  EXPECT_EQ(table[0], 9);
  EXPECT_EQ(table[3], 8);
  EXPECT_EQ(start.dataOffset, local.size() - 1);

  // An extension with no image behind it leaves a 0 × 0 image.
  Bytes extended = GifStartBytes("GIF89a", 0xF7, 256,
                                 {0x21, 0xF9,     // extension: graphic control
                                  4, 0, 0, 0, 0,  // a sub-block of 4 bytes
                                  0});            // the end of the sub-blocks, then nothing
  ASSERT_TRUE(ParseGifStart(extended, native, table, &start));
  EXPECT_EQ(start.width, 0);
  EXPECT_EQ(start.height, 0);
  EXPECT_EQ(start.fault, kGifTruncated);

  // Shorter than a header and a screen's size; a wrong signature.
  EXPECT_FALSE(ParseGifStart(Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, native, table, &start));
  EXPECT_FALSE(ParseGifStart(Bytes{'J', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0}, native, table, &start));
}

// Blocks before the first image, each passed over by its sub-block chain;
// the first descriptor found is the image, and the table in force is its
// own, with no entries left over from another.
TEST(Header, FindsTheFirstImageBehindItsExtensions) {
  const Bytes descriptor{0x2C,         // image separator
                         3, 0, 4, 0,   // left 3, top 4
                         7, 0, 5, 0};  // width 7, height 5 (the flags follow)
  auto with = [&](Bytes blocks, BYTE imageFlags = 0, Bytes after = {}) {
    blocks.insert(blocks.end(), descriptor.begin(), descriptor.end());
    blocks.push_back(imageFlags);
    blocks.insert(blocks.end(), after.begin(), after.end());
    return blocks;
  };
  const Bytes gce{0x21, 0xF9,  // extension: graphic control
                  4,           // a sub-block of 4 bytes:
                  1, 0, 0, 2,  // transparency on, delay 0, transparent index 2
                  0};          // the end of the sub-blocks
  const Bytes comment{0x21, 0xFE,          // extension: comment
                      3, 'a', 'b', 'c',    // two sub-blocks of text
                      2, 'd', 'e',
                      0};                  // the end of the sub-blocks
  const Bytes application{0x21, 0xFF,  // extension: application
                          11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',  // its name
                          3, 1, 0, 0,  // its data: loop for ever
                          0};          // the end of the sub-blocks
  const Bytes plainText{0x21, 0x01,  // extension: plain text
                        12,          // a sub-block of 12 bytes:
                        0, 0, 0, 0,  // the grid's left and top
                        8, 0, 8, 0,  // its width and height
                        8, 8,        // a cell's width and height
                        1, 0,        // foreground and background indices
                        2, 'h', 'i',  // the text
                        0};           // the end of the sub-blocks
  const Bytes unknown{0x21, 0x42, 0,  // an extension of a label no one defines, empty
                      0x21, 0x99,     // another, whose one sub-block
                      1, 0x2C,        // holds an image separator's byte
                      0};             // the end of the sub-blocks
  Bytes all;
  for (const Bytes* b : {&gce, &comment, &application, &plainText, &unknown})
    all.insert(all.end(), b->begin(), b->end());
  Bytes longComment{0x21, 0xFE};
  for (int i = 0; i < 40; ++i) {
    longComment.push_back(255);
    longComment.insert(longComment.end(), 255, BYTE('x'));
  }
  longComment.push_back(0);

  struct Case {
    const char* what;
    Bytes file;
    USHORT width, height;
    bool interlaced;
    GifFault fault;
  } cases[] = {
      {"graphic control", GifStartBytes("GIF89a", 0xF7, 256, with(gce)), 7, 5, false, kGifReadable},
      {"every kind of block", GifStartBytes("GIF89a", 0xF7, 256, with(all)), 7, 5, false, kGifReadable},
      {"a comment longer than a window", GifStartBytes("GIF89a", 0x80, 2, with(longComment)), 7, 5,
       false, kGifReadable},
      {"interlaced", GifStartBytes("GIF87a", 0x80, 2, with({}, 0x40)), 7, 5, true, kGifReadable},
      {"no table at all", GifStartBytes("GIF87a", 0x00, 0, with(gce)), 7, 5, false, kGifReadable},
      {"cut in the screen descriptor",
       Bytes{'G', 'I', 'F', '8', '9', 'a',  // signature and version
             1, 0, 1, 0,                    // screen width 1, height 1
             0x80},                         // the flags, and no more
       0, 0, false, kGifTruncated},
      {"cut in the global table", GifStartBytes("GIF89a", 0xF7, 100, {}), 0, 0, false, kGifTruncated},
      // A comment whose sub-block of 5 bytes holds 1.
      {"cut in an extension", GifStartBytes("GIF89a", 0x80, 2, {0x21, 0xFE, 5, 'a'}), 0, 0, false,
       kGifTruncated},
      // An image separator and 3 of the descriptor's 9 bytes.
      {"cut in the descriptor", GifStartBytes("GIF89a", 0x80, 2, {0x2C, 0, 0, 0}), 0, 0, false,
       kGifTruncated},
      // A local table of 256 entries (flags 0x87) cut after one.
      {"cut in the local table", GifStartBytes("GIF89a", 0x80, 2, with({}, 0x87, {1, 2, 3})), 0, 0,
       false, kGifTruncated},
      {"the trailer first", GifStartBytes("GIF89a", 0x80, 2, {0x3B}), 0, 0, false, kGifDamaged},
      {"a byte that starts no block", GifStartBytes("GIF89a", 0x80, 2, with({0x00})), 0, 0, false,
       kGifDamaged},
  };
  for (const Case& c : cases) {
    BYTE native[791], table[768];
    GifStart start;
    ASSERT_TRUE(ParseGifStart(c.file, native, table, &start)) << c.what;
    EXPECT_EQ(start.fault, c.fault) << c.what;
    if (c.fault != kGifReadable) continue;
    EXPECT_EQ(start.width, c.width) << c.what;
    EXPECT_EQ(start.height, c.height) << c.what;
    EXPECT_EQ(start.interlaced, c.interlaced) << c.what;
    EXPECT_EQ(start.dataOffset, c.file.size()) << c.what;
    EXPECT_EQ(std::memcmp(native + 782, descriptor.data() + 1, 8), 0) << c.what;
  }

  // A local table of 2 entries over a global one of 256: the rest is black.
  Bytes local = GifStartBytes("GIF89a", 0xF7, 256,
                              with(gce, 0x80,               // flags: a local table of 2
                                   {9, 9, 9, 8, 8, 8}));    // its entries 0 and 1
  BYTE native[791], table[768];
  GifStart start;
  ASSERT_TRUE(ParseGifStart(local, native, table, &start));
  EXPECT_EQ(table[0], 9);
  EXPECT_EQ(table[5], 8);
  for (int i = 6; i < 768; ++i) ASSERT_EQ(table[i], 0) << i;
  // A global table of 4 entries: the other 252 are black.
  Bytes small = GifStartBytes("GIF89a", 0x81, 4, with({}));
  ASSERT_TRUE(ParseGifStart(small, native, table, &start));
  EXPECT_EQ(table[11], 5);
  for (int i = 12; i < 768; ++i) ASSERT_EQ(table[i], 0) << i;
}

// Every file that begins "GIF" with a whole screen descriptor is taken,
// whatever its tables.
TEST(Header, IdentificationTakesEveryGifScreen) {
  struct Case {
    const char* what;
    Bytes file;
    bool taken;
  } cases[] = {
      // Behind the screen and its table: an image separator, a descriptor at
      // 0, 0 of 1 × 1 and its flags (0x87: a local table of 256), or the
      // start of an extension.
      {"256 global", GifStartBytes("GIF87a", 0xF7, 256, {0x2C}), true},
      {"16 global", GifStartBytes("GIF87a", 0x83, 16, {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0}), true},
      {"2 global", GifStartBytes("GIF89a", 0x80, 2, {0x21, 0xF9}), true},
      {"16 global, 256 local",
       GifStartBytes("GIF87a", 0x83, 16, {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87}), true},
      {"other version", GifStartBytes("GIFxyz", 0xF7, 256, {}), true},
      {"no table at all", GifStartBytes("GIF87a", 0x00, 0, {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0}), true},
      {"a screen descriptor alone", GifStartBytes("GIF89a", 0x00, 0, {}), true},
      {"a cut screen descriptor",
       Bytes{'G', 'I', 'F', '8', '9', 'a',  // signature and version
             1, 0, 1, 0,                    // screen width 1, height 1
             0, 0},                         // flags, background, and no aspect ratio
       false},
      {"a JPEG",
       {0xFF, 0xD8,                  // start of image
        0xFF, 0xE0, 0, 0x10,         // an APP0 segment of 16 bytes:
        'J', 'F', 'I', 'F', 0,       // its identifier
        1, 1},                       // version 1.1
       false},
  };
  for (const Case& c : cases) {
    Bytes head(c.file.begin(), c.file.begin() + 10);
    Bytes rest(c.file.begin() + 10, c.file.end());
    EXPECT_EQ(IdentifyGifStart(head, rest), c.taken) << c.what;
  }
}

TEST(Writer, TakesOnlyUncompressedSinglePlaneHeaders) {
  struct Case {
    USHORT planes, bits;
    ULONG compression, cx, cy;
    bool taken;
  } cases[] = {{1, 24, 0, 4, 4, true},  {1, 8, 0, 4, 4, true},   {1, 4, 0, 4, 4, true},
               {1, 1, 0, 4, 4, true},   {1, 16, 0, 4, 4, false}, {1, 24, 1, 4, 4, false},
               {2, 8, 0, 4, 4, false},  {1, 8, 0, 0, 4, false},  {1, 8, 0, 4, 0, false},
               {1, 8, 0, 65536, 1, false}, {1, 8, 0, 65535, 65535, true}};
  for (const Case& c : cases) {
    MMIMAGEHEADER h{};
    auto& b = h.mmXDIBHeader.BMPInfoHeader2;
    b.cPlanes = c.planes;
    b.cBitCount = c.bits;
    b.ulCompression = c.compression;
    b.cx = c.cx;
    b.cy = c.cy;
    EXPECT_EQ(WriterTakesHeader(&h), c.taken) << c.bits << " " << c.cx << "x" << c.cy;
  }
}

TEST(Writer, UnpacksBottomUpRowsToTopDownIndices) {
  // Two rows of 5 pixels; the bottom row is stored first.
  struct Case {
    USHORT bits;
    Bytes bitmap;
  } cases[] = {
      // Each row: its pixels (a byte, a nibble or a bit each), then the fill to 4 bytes.
      {8, {5, 6, 7, 8, 9, 0, 0, 0,  // bottom row
           0, 1, 2, 3, 4, 0, 0, 0}},  // top row
      {4, {0x56, 0x78, 0x90, 0,  // bottom row
           0x01, 0x23, 0x40, 0}},  // top row
      {1, {0b10101000, 0, 0, 0,  // bottom row
           0b01011000, 0, 0, 0}},  // top row
  };
  const Bytes expected8{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Bytes expected1{0, 1, 0, 1, 1, 1, 0, 1, 0, 1};
  for (const Case& c : cases) {
    EXPECT_EQ(c.bitmap.size(), PaddedRowBytes(WriteRowBytes(5, c.bits)) * 2);
    Bytes indices(10, 0xEE);
    UnpackIndices(c.bitmap, 5, 2, c.bits, indices);
    EXPECT_EQ(indices, c.bits == 1 ? expected1 : expected8) << c.bits;
  }
}

}  // namespace
