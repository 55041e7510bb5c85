// The procedure as MMIO calls it: QUARDEN.DLL loaded by the platform, files
// through "DOS " and memory through "MEM ".
#include <gtest/gtest.h>
#include <gif_lib.h>
#include <os2/doscalls.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "LongBounds.h"
#include "gif_fixture.h"

namespace {

const FOURCC kGif = mmioFOURCC('G', 'I', 'F', ' ');

// Each test process gets a machine of its own, laid out on first use.
const bool machineReady = [] {
  setenv("OS2_ROOT", (TempDir() + "/machine").c_str(), 1);
  return true;
}();

PMMIOPROC Entry() {
  static PMMIOPROC entry = [] {
    HMODULE module = 0;
    CHAR failed[260];
    if (DosLoadModule(failed, sizeof failed, QUARDEN_PATH, &module) != NO_ERROR) return PMMIOPROC();
    PFN fn = nullptr;
    if (DosQueryProcAddr(module, 1, nullptr, &fn) != NO_ERROR) return PMMIOPROC();
    auto proc = reinterpret_cast<PMMIOPROC>(reinterpret_cast<void*>(fn));
    mmioInstallIOProc(kGif, proc, MMIO_INSTALLPROC);
    return proc;
  }();
  return entry;
}

std::string PathOf(const std::string& name) { return TempDir() + "/" + name; }

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              std::streamsize(bytes.size()));
}

HMMIO Open(const std::string& path, ULONG flags, ULONG translate, ULONG* error = nullptr) {
  MMIOINFO info{};
  info.fccIOProc = kGif;
  info.ulTranslate = translate;
  HMMIO h = mmioOpen(const_cast<PSZ>(path.c_str()), &info, flags);
  if (error) *error = info.ulErrorRet;
  return h;
}

LONG Send(HMMIO h, USHORT msg, LONG_PTR a, LONG_PTR b) { return mmioSendMessage(h, msg, a, b); }

MMIMAGEHEADER ImageHeader(ULONG cx, ULONG cy, USHORT bits, const Bytes& table = {}) {
  MMIMAGEHEADER h{};
  h.ulHeaderLength = sizeof h;
  h.ulMediaType = MMIO_MEDIATYPE_IMAGE;
  auto& b = h.mmXDIBHeader.BMPInfoHeader2;
  b.cbFix = sizeof b;
  b.cx = cx;
  b.cy = cy;
  b.cPlanes = 1;
  b.cBitCount = bits;
  for (size_t i = 0; i < 256 && 3 * i + 2 < table.size(); ++i)
    h.bmiColors[i] = RGB2{table[3 * i + 2], table[3 * i + 1], table[3 * i], 0};
  return h;
}

// Writes a picture through the procedure; answers mmioClose's result.
LONG WriteThroughMmio(const std::string& path, MMIMAGEHEADER header, const Bytes& bitmap) {
  HMMIO h = Open(path, MMIO_CREATE | MMIO_WRITE, MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER);
  if (!h) return -100;
  LONG written = 0;
  if (mmioSetHeader(h, &header, sizeof header, &written, 0, 0) != 0 || written != 1116) {
    mmioClose(h, 0);
    return -101;
  }
  mmioWrite(h, reinterpret_cast<const CHAR*>(bitmap.data()), LONG(bitmap.size()));
  return mmioClose(h, 0);
}

struct ReadBack {
  MMIMAGEHEADER header;
  Bytes bitmap;
};

std::optional<ReadBack> ReadThroughMmio(const std::string& path, ULONG* error = nullptr) {
  HMMIO h = Open(path, MMIO_READ, MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER, error);
  if (!h) return std::nullopt;
  ReadBack r;
  LONG got = 0;
  mmioGetHeader(h, &r.header, sizeof r.header, &got, 0, 0);
  r.bitmap.resize(ReadBitmapLayout(USHORT(r.header.mmXDIBHeader.BMPInfoHeader2.cx),
                                   USHORT(r.header.mmXDIBHeader.BMPInfoHeader2.cy))
                      .imageSize);
  LONG n = mmioRead(h, reinterpret_cast<PCHAR>(r.bitmap.data()), LONG(r.bitmap.size()));
  EXPECT_EQ(n, LONG(r.bitmap.size()));
  mmioClose(h, 0);
  return r;
}

// A bottom-up bitmap of w × h at a bit count, rows padded to 4 bytes, from
// top-down indices (or BGR triples for 24 bits).
Bytes PackBitmap(const Bytes& pixels, int w, int h, int bits) {
  const uint64_t padded = PaddedRowBytes(WriteRowBytes(w, bits));
  Bytes out(padded * h, 0);
  for (int y = 0; y < h; ++y) {
    BYTE* row = out.data() + (h - 1 - y) * padded;
    for (int x = 0; x < w; ++x) {
      size_t i = size_t(y) * w + x;
      switch (bits) {
        case 24: std::memcpy(row + 3 * x, &pixels[3 * i], 3); break;
        case 8: row[x] = pixels[i]; break;
        case 4: row[x / 2] |= BYTE(pixels[i] << ((x & 1) ? 0 : 4)); break;
        case 1: row[x / 8] |= BYTE(pixels[i] << (7 - (x & 7))); break;
      }
    }
  }
  return out;
}

// The bitmap a translated read of a picture must give, made by plain code
// from its palette and indices (giflib's own, as it decodes the file), never
// by the read path's conversion: rows bottom-up as blue, green, red, each
// filled with zero bytes to a multiple of 4, and zero bytes after the last
// row up to 3 × h × pw bytes (pw = w + 1 unless w is a multiple of 8).
Bytes ExpectedBitmap(const Picture& picture, int w, int h) {
  const size_t stride = (3 * size_t(w) + 3) / 4 * 4;
  const size_t pw = w % 8 == 0 ? size_t(w) : size_t(w) + 1;
  Bytes bitmap(3 * size_t(h) * pw, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const BYTE* rgb = &picture.table[3 * size_t(picture.indices[size_t(y) * w + x])];
      BYTE* bgr = &bitmap[size_t(h - 1 - y) * stride + 3 * size_t(x)];
      bgr[0] = rgb[2];
      bgr[1] = rgb[1];
      bgr[2] = rgb[0];
    }
  }
  return bitmap;
}

class GifProcedure : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machineReady);
    ASSERT_NE(Entry(), nullptr) << "QUARDEN.DLL did not load from " << QUARDEN_PATH;
    unsetenv("OS2_TOTAVAILMEM");
  }
};

TEST_F(GifProcedure, FourByOneWriteGivesTheFileByteForByte) {
  Picture p = MakePicture(4, 1, false);
  const std::string path = PathOf("four.gif");
  ASSERT_EQ(WriteThroughMmio(path, ImageHeader(4, 1, 8, p.table), {65, 66, 65, 66}), 0);
  Bytes file = ReadFile(path);
  p.indices = {65, 66, 65, 66};
  EXPECT_EQ(file, OurEncode(p));
  EXPECT_EQ(file.size(), 1050u);
}

TEST_F(GifProcedure, RoundTripsAtEveryBitCount) {
  struct Case {
    int bits, w, h;
    bool noise;
  } cases[] = {{1, 13, 5, true}, {4, 9, 7, true}, {8, 31, 17, true}, {8, 1, 1, false},
               {24, 17, 9, false}, {24, 120, 90, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.w << "x" << c.h);
    Picture p = MakePicture(c.w, c.h, c.noise, unsigned(c.bits));
    const int colours = c.bits == 24 ? 256 : 1 << c.bits;
    for (BYTE& i : p.indices) i = BYTE(i % colours);
    Bytes pixels = p.indices;
    if (c.bits == 24) {  // triples from the table: at most 256 colours, or noise of many
      pixels.clear();
      for (size_t i = 0; i < p.indices.size(); ++i) {
        BYTE v = p.indices[i];
        pixels.insert(pixels.end(), {BYTE(v * 3), BYTE(c.noise ? i * 7 : v), BYTE(255 - v)});
      }
    }
    const std::string path = PathOf("round" + std::to_string(c.bits) + ".gif");
    ASSERT_EQ(WriteThroughMmio(path, ImageHeader(c.w, c.h, USHORT(c.bits), p.table),
                               PackBitmap(pixels, c.w, c.h, c.bits)),
              0);
    Bytes file = ReadFile(path);
    auto theirs = GiflibDecode(file);
    auto ours = OurDecode(file);
    ASSERT_TRUE(theirs && ours);
    EXPECT_EQ(theirs->indices, ours->indices);
    if (c.bits < 24) {
      EXPECT_EQ(theirs->indices, p.indices);
    } else {
      // The reduced colours are those of the quantizer run on the same bitmap.
      auto q = std::make_unique<Quantizer>();
      Bytes bitmap = PackBitmap(pixels, c.w, c.h, 24);
      Bytes bottomUp(size_t(c.w) * c.h);
      ReduceColours(bitmap, c.w, c.h, PaddedRowBytes(3ull * c.w), 8, q.get(), bottomUp);
      Bytes indices;
      for (int y = c.h; y-- > 0;)
        indices.insert(indices.end(), bottomUp.begin() + y * c.w, bottomUp.begin() + (y + 1) * c.w);
      Bytes table(768);
      PaletteToColourTable(q.get(), table.data());
      EXPECT_EQ(theirs->indices, indices);
      EXPECT_EQ(theirs->table, table);
      if (!c.noise) {  // few colours: each is its own cell, kept to 5 bits
        for (size_t i = 0; i < indices.size(); ++i)
          ASSERT_EQ(table[3 * indices[i]], pixels[3 * i + 2] & 0xF8) << i;
      }
    }
    // And back through the procedure: the colours of the table, bottom-up BGR.
    auto back = ReadThroughMmio(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bitmap, ExpectedBitmap(*theirs, c.w, c.h));
  }
}

TEST_F(GifProcedure, TwoByTwoReadGivesEighteenBytes) {
  Picture p = MakePicture(2, 2, false);
  std::fill(p.table.begin(), p.table.end(), 0);
  const BYTE colours[] = {10, 20, 30,     // entry 1, red green blue
                          40, 50, 60,     // entry 2
                          70, 80, 90,     // entry 3
                          100, 110, 120};  // entry 4
  std::memcpy(p.table.data() + 3, colours, sizeof colours);
  p.indices = {1, 2, 3, 4};
  const std::string path = PathOf("two.gif");
  WriteBytes(path, GiflibEncode(p));
  auto r = ReadThroughMmio(path);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bitmap, (Bytes{90, 80, 70, 120, 110, 100, 0, 0,  // bottom row: entries 3, 4 blue first, fill
                              30, 20, 10, 60, 50, 40, 0, 0,    // top row: entries 1, 2, fill
                              0, 0}));                         // the buffer's zero bytes behind the bitmap
  EXPECT_EQ(r->header.mmXDIBHeader.BMPInfoHeader2.cbImage, 12u);
  EXPECT_EQ(r->header.mmXDIBHeader.BMPInfoHeader2.cBitCount, 24);
}

TEST_F(GifProcedure, ReadsOddWidthsAndWideImagesFromGiflib) {
  for (auto [w, h] : {std::pair{5, 3}, {1, 1}, {65535, 1}, {9, 200}}) {
    Picture p = MakePicture(w, h, true, unsigned(w));
    const std::string path = PathOf("odd.gif");
    WriteBytes(path, GiflibEncode(p, {.gif89 = true}));
    auto r = ReadThroughMmio(path);
    ASSERT_TRUE(r) << w;
    EXPECT_EQ(r->bitmap, ExpectedBitmap(p, w, h)) << w;
  }
}

TEST_F(GifProcedure, TranslatedReadAndSeekStopAtTheEnd) {
  const std::string path = PathOf("seek.gif");
  WriteBytes(path, GiflibEncode(MakePicture(5, 1, false)));
  HMMIO h = Open(path, MMIO_READ, MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER);
  ASSERT_TRUE(h);
  BYTE buffer[32];
  const LONG size = 18;
  EXPECT_EQ(mmioSeek(h, size - 4, SEEK_SET), size - 4);
  EXPECT_EQ(mmioRead(h, reinterpret_cast<PCHAR>(buffer), 10), 4);
  EXPECT_EQ(mmioRead(h, reinterpret_cast<PCHAR>(buffer), 10), 0);
  EXPECT_EQ(mmioSeek(h, 5, SEEK_END), size);
  EXPECT_EQ(mmioSeek(h, -5, SEEK_END), size - 5);
  EXPECT_EQ(mmioRead(h, reinterpret_cast<PCHAR>(buffer), 32), 5);
  EXPECT_EQ(mmioSeek(h, 3, SEEK_SET), 3);
  EXPECT_EQ(mmioSeek(h, -1, SEEK_SET), -1);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 3);  // unchanged
  EXPECT_EQ(mmioSeek(h, 0x7FFFFFFF, SEEK_CUR), size);  // no wrap
  EXPECT_EQ(mmioSeek(h, 3, SEEK_SET), 3);
  EXPECT_EQ(mmioRead(h, reinterpret_cast<PCHAR>(buffer), -1), 0);  // a negative count moves nothing
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 3);
  EXPECT_EQ(mmioRead(h, nullptr, 4), -1);
  EXPECT_EQ(mmioSeek(h, 0, 7), -1);
  EXPECT_EQ(mmioClose(h, 0), 0);
}

TEST_F(GifProcedure, UntranslatedPositionsCountFromTheNativeHeader) {
  Picture p = MakePicture(640, 480, false);
  const std::string path = PathOf("native.gif");
  Bytes file = GiflibEncode(p);
  WriteBytes(path, file);
  HMMIO h = Open(path, MMIO_READ, 0);
  ASSERT_TRUE(h);
  BYTE native[791];
  LONG got = 0;
  EXPECT_EQ(mmioGetHeader(h, native, 791, &got, 0, 0), 0u);
  EXPECT_EQ(got, 791);
  EXPECT_EQ(std::memcmp(native, file.data(), 10), 0);
  const BYTE fields[] = {0, 0, 0, 0,               // the image's left and top
                         0x80, 0x02, 0xE0, 0x01};  // its width and height
  EXPECT_EQ(std::memcmp(native + 782, fields, 8), 0);
  for (int i = 10; i < 782; ++i) ASSERT_EQ(native[i], 0) << i;
  // The child stays behind the descriptor: the next byte is the code size.
  BYTE b = 0;
  EXPECT_EQ(mmioRead(h, reinterpret_cast<PCHAR>(&b), 1), 1);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
  EXPECT_EQ(mmioRead(h, reinterpret_cast<PCHAR>(&b), 1), 1);
  EXPECT_EQ(b, file[791]);
  EXPECT_EQ(mmioSeek(h, -100, SEEK_CUR), 0);  // lands on 791, never before
  EXPECT_EQ(mmioSeek(h, -5000, SEEK_CUR), -1);  // before the file itself
  EXPECT_EQ(mmioSeek(h, 10, SEEK_SET), 10);
  EXPECT_EQ(mmioSeek(h, 0x7FFFFFFF, SEEK_SET), -1);  // past what a position can say
  // A count past what a LONG says moves nothing, not the LONG's part of it.
  EXPECT_EQ(Send(h, MMIOM_READ, LONG_PTR(&b), LONG_PTR(1) << 32 | 1), -1);
  EXPECT_EQ(mmioClose(h, 0), 0);
}

// The open puts the file where the first image's data begin, for the
// decoding and for an untranslated reader; a seek there that fails fails the
// open, translated or not, so that no other bytes are taken for the picture.
TEST_F(GifProcedure, AFailingSeekAtTheOpenFailsIt) {
  const std::string path = PathOf("seek_fault.gif");
  WriteBytes(path, GiflibEncode(MakePicture(100, 100, true)));  // more than the start's window
  for (ULONG translate : {ULONG(MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER), ULONG(0)}) {
    SCOPED_TRACE(testing::Message() << "translate " << translate);
    setenv("OS2_FAULT", "mmioSeek:6523:1", 1);  // a reason of the file's own, not the fallback
    ASSERT_EQ(Os2ResetMachine(), 0u);
    ULONG error = 0;
    HMMIO h = Open(path, MMIO_READ, translate, &error);
    unsetenv("OS2_FAULT");
    ASSERT_EQ(Os2ResetMachine(), 0u);
    EXPECT_FALSE(h);
    if (h) mmioClose(h, 0);
    EXPECT_EQ(error, ULONG(MMIOERR_SEEK_BEFORE_BEGINNING));
    HMMIO again = Open(path, MMIO_READ, translate);  // the same open without the fault
    EXPECT_TRUE(again);
    if (again) mmioClose(again, 0);
  }
}

// A storage procedure for a file made up as it is read, whose first image's
// data begin past 4 GiB: a 1 x 1 screen, one extension whose sub-blocks
// (every byte 0xFF) fill the way, its terminator, the image descriptor and
// its data. Its position is 64-bit, in aulInfo[0] and [1].
namespace far_file {
const FOURCC kFar = mmioFOURCC('F', 'A', 'R', ' ');
const Bytes kHead = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xFF};
const Bytes kTail = {0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
// The image's data begin 11 bytes behind the terminator, at 2^32 + 26: a
// position that a cast to LONG would cut to 26, which the file can seek to.
const uint64_t kTerminator = kHead.size() + 256 * (uint64_t(1) << 24);
const uint64_t kSize = kTerminator + kTail.size();

uint64_t Position(PMMIOINFO info) { return info->aulInfo[0] | uint64_t(info->aulInfo[1]) << 32; }
void SetPosition(PMMIOINFO info, uint64_t at) {
  info->aulInfo[0] = ULONG(at);
  info->aulInfo[1] = ULONG(at >> 32);
}

LONG Read(PMMIOINFO info, BYTE* buffer, LONG count) {
  const uint64_t at = Position(info), n = std::min<uint64_t>(uint64_t(std::max(count, 0)), kSize - at);
  std::memset(buffer, 0xFF, n);
  for (uint64_t i = at; i < at + n && i < kHead.size(); ++i) buffer[i - at] = kHead[i];
  for (uint64_t i = std::max(at, kTerminator); i < at + n; ++i) buffer[i - at] = kTail[i - kTerminator];
  SetPosition(info, at + n);
  return LONG(n);
}

LONG Proc(PVOID pmmioinfo, USHORT msg, LONG_PTR a, LONG_PTR b) {
  auto* info = static_cast<PMMIOINFO>(pmmioinfo);
  switch (msg) {
    case MMIOM_OPEN: SetPosition(info, 0); return MMIO_SUCCESS;
    case MMIOM_CLOSE: return MMIO_SUCCESS;
    case MMIOM_READ: return Read(info, reinterpret_cast<BYTE*>(a), LONG(b));
    case MMIOM_SEEK: {
      const int64_t base = b == SEEK_SET ? 0 : b == SEEK_CUR ? int64_t(Position(info)) : int64_t(kSize);
      const int64_t target = base + LONG(a);
      if (target < 0 || !FitsLong(uint64_t(target))) return MMIO_ERROR;
      SetPosition(info, uint64_t(target));
      return LONG(target);
    }
    default: return MMIOERR_UNSUPPORTED_MESSAGE;
  }
}
}  // namespace far_file

// An image whose data begin where no LONG position reaches cannot be read
// from there: the open fails rather than put the file somewhere else.
TEST_F(GifProcedure, ImageDataPastWhatAPositionSaysFailTheOpen) {
  ASSERT_EQ(mmioInstallIOProc(far_file::kFar, far_file::Proc, MMIO_INSTALLPROC), far_file::Proc);
  for (ULONG translate : {ULONG(MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER), ULONG(0)}) {
    SCOPED_TRACE(testing::Message() << "translate " << translate);
    MMIOINFO info{};
    info.fccIOProc = kGif;
    info.fccChildIOProc = far_file::kFar;
    info.ulTranslate = translate;
    HMMIO h = mmioOpen(const_cast<PSZ>("far.gif"), &info, MMIO_READ);
    EXPECT_FALSE(h);
    if (h) mmioClose(h, 0);
    EXPECT_EQ(info.ulErrorRet, ULONG(MMIOERR_CANNOTSEEK));
  }
  mmioInstallIOProc(far_file::kFar, nullptr, MMIO_REMOVEPROC);
}

TEST_F(GifProcedure, MemoryThresholdComesFromTheSystem) {
  const std::string path = PathOf("threshold.gif");
  WriteBytes(path, GiflibEncode(MakePicture(320, 240, false)));
  setenv("OS2_TOTAVAILMEM", "900000", 1);
  EXPECT_TRUE(ReadThroughMmio(path));
  setenv("OS2_TOTAVAILMEM", "800000", 1);
  ULONG error = 0;
  EXPECT_FALSE(ReadThroughMmio(path, &error));
  EXPECT_EQ(error, 6507u);
  // Writing makes the same test on the 24-bit size, before anything is written.
  HMMIO h = Open(PathOf("threshold_out.gif"), MMIO_CREATE | MMIO_WRITE,
                 MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER);
  ASSERT_TRUE(h);
  MMIMAGEHEADER header = ImageHeader(320, 240, 8);
  LONG written = 0;
  EXPECT_NE(mmioSetHeader(h, &header, sizeof header, &written, 0, 0), 0u);
  unsetenv("OS2_TOTAVAILMEM");
  EXPECT_EQ(mmioSetHeader(h, &header, sizeof header, &written, 0, 0), 0u);
  EXPECT_EQ(written, 1116);
  EXPECT_EQ(mmioClose(h, 0), 2);  // nothing was written into the picture
  auto back = GiflibDecode(ReadFile(PathOf("threshold_out.gif")));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->indices, Bytes(320 * 240, 0));
}

TEST_F(GifProcedure, OpensThatFail) {
  ULONG error = 0;
  // A file with no image: translated it does not open, and says why; its
  // untranslated header says 0 × 0.
  const std::string ext = PathOf("noimage.gif");
  Bytes noImage = GiflibEncode(MakePicture(8, 8, false), {.gif89 = true, .extension = true});
  noImage.resize(13 + 768 + 8);
  noImage.push_back(0x3B);
  WriteBytes(ext, noImage);
  EXPECT_FALSE(ReadThroughMmio(ext, &error));
  EXPECT_EQ(error, ULONG(MMIOERR_OPEN_FAILED));
  HMMIO h = Open(ext, MMIO_READ, MMIO_TRANSLATEHEADER);
  ASSERT_TRUE(h);
  MMIMAGEHEADER header{};
  LONG got = 0;
  mmioGetHeader(h, &header, sizeof header, &got, 0, 0);
  EXPECT_EQ(header.mmXDIBHeader.BMPInfoHeader2.cx, 0u);
  mmioClose(h, 0);

  // A file that is not a GIF, called directly: -1, the error left alone, no instance.
  const std::string jpeg = PathOf("photo.jpg");
  WriteBytes(jpeg, {0xFF, 0xD8,             // start of image
                    0xFF, 0xE0, 0, 0x10,    // an APP0 segment of 16 bytes:
                    'J', 'F', 'I', 'F', 0,  // its identifier
                    1});                    // and the start of its version
  MMIOINFO info{};
  info.ulFlags = MMIO_READ;
  info.ulTranslate = MMIO_TRANSLATEDATA;
  info.ulErrorRet = 1234;
  EXPECT_EQ(Entry()(&info, MMIOM_OPEN, LONG_PTR(jpeg.c_str()), 0), MMIO_ERROR);
  EXPECT_EQ(info.ulErrorRet, 1234u);
  EXPECT_EQ(info.pExtraInfoStruct, nullptr);
  EXPECT_EQ(info.fccChildIOProc, FOURCC_DOS);

  // A cut file fails to decode, says that it cannot be read, and leaves no instance.
  Bytes cut = GiflibEncode(MakePicture(64, 64, true));
  cut.resize(cut.size() / 2);
  const std::string cutPath = PathOf("cut.gif");
  WriteBytes(cutPath, cut);
  info = MMIOINFO{};
  info.ulFlags = MMIO_READ;
  info.ulTranslate = MMIO_TRANSLATEDATA;
  EXPECT_EQ(Entry()(&info, MMIOM_OPEN, LONG_PTR(cutPath.c_str()), 0), MMIO_ERROR);
  EXPECT_EQ(info.ulErrorRet, ULONG(MMIOERR_CANNOTREAD));
  EXPECT_EQ(info.pExtraInfoStruct, nullptr);

  // A missing file: the child does not open.
  info = MMIOINFO{};
  info.ulFlags = MMIO_READ;
  info.fccChildIOProc = FOURCC_DOS;
  EXPECT_EQ(Entry()(&info, MMIOM_OPEN, LONG_PTR(PathOf("none.gif").c_str()), 0), MMIO_ERROR);
}

TEST_F(GifProcedure, MessagesWithoutAnInstance) {
  MMIOINFO info{};
  for (USHORT msg : {MMIOM_READ, MMIOM_WRITE, MMIOM_SEEK, MMIOM_CLOSE})
    EXPECT_EQ(Entry()(&info, msg, 0, 0), MMIO_ERROR) << msg;
  for (USHORT msg : {MMIOM_READ, MMIOM_WRITE, MMIOM_SEEK, MMIOM_CLOSE, MMIOM_OPEN, MMIOM_SETHEADER})
    EXPECT_EQ(Entry()(nullptr, msg, 0, 0), MMIO_ERROR) << msg;
  EXPECT_EQ(Entry()(nullptr, MMIOM_QUERYHEADERLENGTH, 0, 0), 0);
  EXPECT_EQ(Entry()(&info, MMIOM_QUERYHEADERLENGTH, 0, 0), 791);
  info.ulTranslate = MMIO_TRANSLATEHEADER;
  EXPECT_EQ(Entry()(&info, MMIOM_QUERYHEADERLENGTH, 0, 0), 1116);
  EXPECT_EQ(Entry()(&info, MMIOM_USER + 5, 0, 0), -2);
  EXPECT_EQ(info.ulErrorRet, ULONG(-2));
  EXPECT_EQ(Entry()(&info, MMIOM_GETHEADER, 0, 0), 0);
}

TEST_F(GifProcedure, HeaderRequestsOfAReader) {
  const std::string path = PathOf("header.gif");
  WriteBytes(path, GiflibEncode(MakePicture(6, 4, false)));
  HMMIO h = Open(path, MMIO_READ, 0);
  ASSERT_TRUE(h);
  // The length is checked first, so a null buffer of 790 is a length fault.
  EXPECT_EQ(Send(h, MMIOM_GETHEADER, 0, 790), 0);
  EXPECT_EQ(mmioGetLastError(h), 6510u);
  EXPECT_EQ(Send(h, MMIOM_GETHEADER, 0, 791), 0);
  EXPECT_EQ(mmioGetLastError(h), 6524u);
  mmioClose(h, 0);
}

TEST_F(GifProcedure, SetHeaderRefusesBeforeWritingAnything) {
  const std::string path = PathOf("refused.gif");
  HMMIO h = Open(path, MMIO_CREATE | MMIO_WRITE, MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER);
  ASSERT_TRUE(h);
  BYTE b = 0;
  EXPECT_EQ(mmioWrite(h, reinterpret_cast<const CHAR*>(&b), 1), -1);  // before SETHEADER
  struct Case {
    const char* what;
    MMIMAGEHEADER header;
    LONG length;
    ULONG error;
  };
  MMIMAGEHEADER compressed = ImageHeader(4, 4, 24);
  compressed.mmXDIBHeader.BMPInfoHeader2.ulCompression = 1;
  const Case cases[] = {
      {"compressed", compressed, 1116, 6524},
      {"16 bits", ImageHeader(4, 4, 16), 1116, 6524},
      {"short length", ImageHeader(4, 4, 24), 1115, 6510},
      {"no width", ImageHeader(0, 4, 8), 1116, 6524},
      {"too high", ImageHeader(4, 65536, 8), 1116, 6524},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(h, MMIOM_SETHEADER, LONG_PTR(&c.header), c.length), 0) << c.what;
    EXPECT_EQ(mmioGetLastError(h), c.error) << c.what;
  }
  EXPECT_EQ(Send(h, MMIOM_SETHEADER, 0, 1116), 0);
  EXPECT_EQ(mmioGetLastError(h), 6524u);
  MMIMAGEHEADER good = ImageHeader(2, 2, 8);
  EXPECT_EQ(Send(h, MMIOM_SETHEADER, LONG_PTR(&good), 1116), 1116);
  EXPECT_EQ(Send(h, MMIOM_SETHEADER, LONG_PTR(&good), 1116), 0);  // only once
  const Bytes bitmap{1, 2, 0, 0,   // bottom row: indices 1, 2, fill to 4 bytes
                     3, 4, 0, 0};  // top row
  EXPECT_EQ(mmioWrite(h, reinterpret_cast<const CHAR*>(bitmap.data()), 8), 8);
  EXPECT_EQ(mmioWrite(h, reinterpret_cast<const CHAR*>(bitmap.data()), 8), 0);  // past the end
  EXPECT_EQ(mmioClose(h, 0), 0);
  auto back = GiflibDecode(ReadFile(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->indices, (Bytes{3, 4, 1, 2}));

  // Untranslated: only a GIF89a header of 791 bytes is taken, and written as it is.
  const std::string raw = PathOf("raw.gif");
  h = Open(raw, MMIO_CREATE | MMIO_WRITE, 0);
  ASSERT_TRUE(h);
  Bytes native(791, 0);
  std::memcpy(native.data(), "GIF87a", 6);
  EXPECT_EQ(Send(h, MMIOM_SETHEADER, LONG_PTR(native.data()), 791), 0);
  EXPECT_EQ(mmioGetLastError(h), 6524u);
  std::memcpy(native.data(), "GIF89a", 6);
  EXPECT_EQ(Send(h, MMIOM_SETHEADER, LONG_PTR(native.data()), 790), 0);
  EXPECT_EQ(mmioGetLastError(h), 6510u);
  EXPECT_EQ(Send(h, MMIOM_SETHEADER, LONG_PTR(native.data()), 791), 791);
  EXPECT_EQ(Send(h, MMIOM_WRITE, LONG_PTR(";"), LONG_PTR(1) << 32 | 1), -1);  // past a LONG: nothing
  EXPECT_EQ(mmioWrite(h, ";", 1), 1);
  EXPECT_EQ(mmioClose(h, 0), 0);
  Bytes expected = native;
  expected.push_back(';');
  EXPECT_EQ(ReadFile(raw), expected);
}

TEST_F(GifProcedure, HalfWrittenImageClosesWithTheWarning) {
  const std::string path = PathOf("half.gif");
  Picture p = MakePicture(8, 4, false);
  Bytes bitmap = PackBitmap(p.indices, 8, 4, 8);
  bitmap.resize(16);  // the two bottom rows only
  EXPECT_EQ(WriteThroughMmio(path, ImageHeader(8, 4, 8, p.table), bitmap), 2);
  auto back = GiflibDecode(ReadFile(path));
  ASSERT_TRUE(back);
  Bytes expected(32, 0);
  std::copy(p.indices.begin() + 16, p.indices.end(), expected.begin() + 16);
  EXPECT_EQ(back->indices, expected);
}

TEST_F(GifProcedure, AShortWriteAtCloseIsAnError) {
  // "MEM " never grows: the screen descriptor fits, the rest does not.
  Bytes memory(100, 0);
  MMIOINFO info{};
  info.fccIOProc = kGif;
  info.fccChildIOProc = FOURCC_MEM;
  info.pchBuffer = reinterpret_cast<PCHAR>(memory.data());
  info.cchBuffer = LONG(memory.size());
  info.ulTranslate = MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER;
  HMMIO h = mmioOpen(nullptr, &info, MMIO_CREATE | MMIO_WRITE);
  ASSERT_TRUE(h);
  MMIMAGEHEADER header = ImageHeader(4, 4, 8);
  EXPECT_EQ(Send(h, MMIOM_SETHEADER, LONG_PTR(&header), 1116), 1116);
  EXPECT_EQ(mmioClose(h, 0), MMIOERR_CANNOTEXPAND);  // the child's own reason
  EXPECT_EQ(std::memcmp(memory.data(), "GIF87a", 6), 0);
}

TEST_F(GifProcedure, IdentificationByNameAndByHandle) {
  const std::string big = PathOf("id256.gif"), small = PathOf("id16.gif");
  WriteBytes(big, GiflibEncode(MakePicture(4, 4, false)));
  Bytes sixteen = GiflibEncode(MakePicture(4, 4, false));
  sixteen[10] = 0x83;  // a 16-entry global table, the rest of the file aside
  WriteBytes(small, sixteen);
  EXPECT_EQ(Entry()(nullptr, MMIOM_IDENTIFYFILE, LONG_PTR(big.c_str()), 0), 0);
  EXPECT_EQ(Entry()(nullptr, MMIOM_IDENTIFYFILE, LONG_PTR(small.c_str()), 0), 0);
  EXPECT_EQ(Entry()(nullptr, MMIOM_IDENTIFYFILE, 0, 0), -1);
  EXPECT_EQ(Entry()(nullptr, MMIOM_IDENTIFYFILE, LONG_PTR(PathOf("none.gif").c_str()), 0), -1);
  MMIOINFO dos{};
  dos.fccIOProc = FOURCC_DOS;
  HMMIO h = mmioOpen(const_cast<PSZ>(big.c_str()), &dos, MMIO_READ);
  ASSERT_TRUE(h);
  EXPECT_EQ(Entry()(nullptr, MMIOM_IDENTIFYFILE, 0, LONG_PTR(h)), 0);
  EXPECT_NE(mmioSeek(h, 0, SEEK_SET), -1);  // the handle is still open
  EXPECT_EQ(mmioClose(h, 0), 0);
}

// A file whose global table of entries is cut down to its first keep ones,
// or taken out (keep 0) with the flag that announces it cleared.
Bytes CutGlobalTable(Bytes file, int entries, int keep = 0) {
  file.erase(file.begin() + 13 + 3 * keep, file.begin() + 13 + 3 * entries);
  int code = 0;
  while ((2 << code) < keep) ++code;
  file[10] = keep ? BYTE((file[10] & ~7) | code) : BYTE(file[10] & 0x7F);
  return file;
}

// The first image of files written the way other programs write them, read
// through MMIO, is giflib's first image pixel for pixel: its own rectangle,
// rows in picture order, the table in force, entries it lacks black.
TEST_F(GifProcedure, ReadsTheFirstImageOfWhatGiflibWrites) {
  struct Case {
    const char* what;
    int w, h;
    GiflibOptions options;
    int handCodeSize = 0;  // > 0: written by the plain coder at this code size
    bool noTable = false;
    int keepEntries = 0;   // > 0: the global table cut down to this many
  } cases[] = {
      {"89a, graphic control", 23, 11, {.gif89 = true, .blocks = {0xF9}}},
      {"comment, application, plain text, other",
       17, 9, {.gif89 = true, .blocks = {0xFE, 0xFF, 0x01, 0x42, 0xF9}}},
      {"interlaced", 61, 40, {.gif89 = true, .interlace = true}},
      {"interlaced, fewer than 8 rows", 9, 5, {.interlace = true}},
      {"interlaced, 16 colours", 16, 33, {.interlace = true, .colours = 16}},
      {"2 colours", 31, 7, {.colours = 2}},
      {"4 colours", 9, 9, {.colours = 4}},
      {"8 colours", 40, 3, {.colours = 8}},
      {"16 colours", 64, 64, {.colours = 16}},
      {"32 colours", 7, 70, {.colours = 32}},
      {"64 colours", 100, 30, {.colours = 64}},
      {"128 colours", 33, 33, {.colours = 128}},
      {"local 16 over global 256", 30, 20, {.localTable = true, .colours = 16}},
      {"local 256", 30, 20, {.gif89 = true, .localTable = true}},
      {"transparent index", 12, 12, {.gif89 = true, .colours = 4, .blocks = {0xF9}, .transparent = 2}},
      {"animation", 20, 10, {.gif89 = true, .colours = 64, .blocks = {0xFF, 0xF9}, .frames = 3}},
      {"sub-rectangle", 13, 6, {.gif89 = true, .left = 5, .top = 7, .screenWidth = 40, .screenHeight = 30}},
      {"no table at all", 10, 4, {.gif89 = true, .colours = 8, .blocks = {0xF9}}, 0, true},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (int size = 1; size <= 8; ++size)
    all.push_back(Case{"hand-coded", 50 + size, 40, {}, size});
  for (int size : {1, 4})
    all.push_back(Case{"hand-coded, the table full many times", 300, 200, {}, size});
  all.push_back(Case{"indices without an entry", 30, 20, {}, 8, false, 4});
  for (const Case& c : all) {
    SCOPED_TRACE(testing::Message() << c.what << " " << c.w << "x" << c.h << " code size "
                                    << c.handCodeSize);
    const int colours = c.handCodeSize ? 1 << c.handCodeSize : c.options.colours;
    Picture p = MakePicture(c.w, c.h, true, unsigned(c.w * c.h));
    for (BYTE& i : p.indices) i = BYTE(i % colours);
    Bytes file = c.handCodeSize ? HandCodedGif(p, c.handCodeSize) : GiflibEncode(p, c.options);
    if (c.noTable) file = CutGlobalTable(file, colours);
    if (c.keepEntries) file = CutGlobalTable(file, colours, c.keepEntries);
    auto theirs = GiflibDecode(file);
    ASSERT_TRUE(theirs);
    // The file holds what was meant; giflib stores the rows as they come.
    EXPECT_EQ(c.options.interlace ? Interlace(theirs->indices, c.w, c.h) : theirs->indices, p.indices);
    const std::string path = PathOf("first.gif");
    WriteBytes(path, file);

    auto ours = ReadThroughMmio(path);
    ASSERT_TRUE(ours);
    const auto& info = ours->header.mmXDIBHeader.BMPInfoHeader2;
    EXPECT_EQ(info.cx, ULONG(c.w));
    EXPECT_EQ(info.cy, ULONG(c.h));
    const Bytes expected = ExpectedBitmap(*theirs, c.w, c.h);
    EXPECT_EQ(ours->bitmap, expected);
    if (c.noTable) {
      EXPECT_EQ(ours->bitmap, Bytes(expected.size(), 0));
    }
    if (c.keepEntries) {
      EXPECT_TRUE(std::all_of(theirs->table.begin() + 3 * c.keepEntries, theirs->table.end(),
                              [](BYTE b) { return b == 0; }));
    }

    MMFORMATINFO format{};
    EXPECT_EQ(mmioIdentifyFile(const_cast<PSZ>(path.c_str()), nullptr, &format, nullptr, 0, 0), 0u);
    EXPECT_EQ(format.fccIOProc, kGif);
  }
}

// Pillow's defaults: GIF89a with a graphic control block for transparency,
// a comment, interlaced from 16 rows on, a palette cut to the colours used.
TEST_F(GifProcedure, ReadsWhatPillowWritesByDefault) {
  const std::string name = PathOf("pillow_default");
  ASSERT_EQ(RunPython(R"(
from PIL import Image
for w, h, colours in [(40, 30, 6), (17, 16, 200), (9, 5, 2)]:
    im = Image.new('P', (w, h))
    im.putpalette([c for i in range(256) for c in (i, (i * 5) % 256, 255 - i)])
    im.putdata([(x * 3 + y * 7) % colours for y in range(h) for x in range(w)])
    name = ')" + name + R"(_%dx%d' % (w, h)
    im.save(name + '.gif', transparency=1, comment=b'made by Pillow')
    back = Image.open(name + '.gif')
    back.seek(0)
    open(name + '.rgb', 'wb').write(back.convert('RGB').tobytes())
)"),
            0);
  for (auto [w, h] : {std::pair{40, 30}, {17, 16}, {9, 5}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const std::string stem = name + "_" + std::to_string(w) + "x" + std::to_string(h);
    const Bytes rgb = ReadFile(stem + ".rgb");
    ASSERT_EQ(rgb.size(), size_t(3 * w * h));
    auto ours = ReadThroughMmio(stem + ".gif");
    ASSERT_TRUE(ours);
    const uint64_t stride = ReadBitmapLayout(USHORT(w), USHORT(h)).stride;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(ours->bitmap[(h - 1 - y) * stride + 3 * x + c], rgb[3 * (y * w + x) + 2 - c])
              << x << "," << y;
  }
}

// What mmioIdentifyFile and an open of the header say of small-table and
// no-table files, extensions before the image or not.
TEST_F(GifProcedure, IdentifiesEveryTableSize) {
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"2 colours", GiflibEncode(MakePicture(5, 3, false), {.colours = 2})},
      {"16 colours behind blocks", GiflibEncode(MakePicture(5, 3, false),
                                                {.gif89 = true, .colours = 16, .blocks = {0xFF, 0xFE}})},
      {"no table", CutGlobalTable(GiflibEncode(MakePicture(5, 3, false), {.colours = 4}), 4)},
      {"local table only",
       CutGlobalTable(GiflibEncode(MakePicture(5, 3, false), {.gif89 = true, .localTable = true,
                                                            .blocks = {0xF9}}), 256)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("identify.gif");
    WriteBytes(path, c.file);
    MMFORMATINFO format{};
    ASSERT_EQ(mmioIdentifyFile(const_cast<PSZ>(path.c_str()), nullptr, &format, nullptr, 0, 0), 0u);
    EXPECT_EQ(format.fccIOProc, kGif);
    HMMIO h = Open(path, MMIO_READ, MMIO_TRANSLATEHEADER);
    ASSERT_TRUE(h);
    MMIMAGEHEADER header{};
    LONG got = 0;
    EXPECT_EQ(mmioGetHeader(h, &header, sizeof header, &got, 0, 0), 0u);
    EXPECT_EQ(header.mmXDIBHeader.BMPInfoHeader2.cx, 5u);
    EXPECT_EQ(header.mmXDIBHeader.BMPInfoHeader2.cy, 3u);
    mmioClose(h, 0);
  }
}

// A file that ends too early cannot be read; one whose bytes are no GIF
// cannot be opened; neither is a shortage of memory.
TEST_F(GifProcedure, TruncatedAndDamagedFilesSayWhy) {
  Picture p = MakePicture(40, 30, true, 4);
  for (BYTE& i : p.indices) i &= 15;
  const Bytes good = GiflibEncode(p, {.gif89 = true, .colours = 16, .blocks = {0xFE, 0xF9}});
  auto start = OurDecode(good);
  ASSERT_TRUE(start);
  BYTE native[791], table[768];
  GifStart at;
  ASSERT_TRUE(ParseGifStart(good, native, table, &at));
  const size_t data = size_t(at.dataOffset);  // the minimum code size byte
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + ptrdiff_t(n)); };
  auto with = [&](size_t offset, BYTE value) {
    Bytes f = good;
    f[offset] = value;
    return f;
  };
  // The data's own end: the terminator is the byte before the trailer.
  ASSERT_EQ(good[good.size() - 2], 0);
  struct Case {
    const char* what;
    Bytes file;
    ULONG error;
  } cases[] = {
      {"cut in the screen descriptor", cut(12), MMIOERR_CANNOTREAD},
      {"cut in the global table", cut(30), MMIOERR_CANNOTREAD},
      {"cut in the comment", cut(13 + 48 + 20), MMIOERR_CANNOTREAD},
      {"cut in the descriptor", cut(data - 3), MMIOERR_CANNOTREAD},
      {"cut before the code size", cut(data), MMIOERR_CANNOTREAD},
      {"cut in the image data", cut(data + (good.size() - data) / 2), MMIOERR_CANNOTREAD},
      {"cut before the terminator", cut(good.size() - 2), MMIOERR_CANNOTREAD},
      {"minimum code size 0", with(data, 0), MMIOERR_OPEN_FAILED},
      {"minimum code size 12", with(data, 12), MMIOERR_OPEN_FAILED},
      {"a byte that starts no block", with(13 + 48, 0x00), MMIOERR_OPEN_FAILED},
      {"the trailer first", with(13 + 48, 0x3B), MMIOERR_OPEN_FAILED},
      {"an image of no pixels", with(data - 5, 0) /* width's high byte */, MMIOERR_OPEN_FAILED},
      {"codes the decoder cannot follow", [&] {
         Bytes f = good;
         for (size_t i = data + 2; i < data + 40; ++i) f[i] = 0xFF;
         return f;
       }(), MMIOERR_OPEN_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("damaged.gif");
    WriteBytes(path, c.file);
    ULONG error = 0;
    EXPECT_FALSE(ReadThroughMmio(path, &error));
    EXPECT_EQ(error, c.error);
  }
  // The whole file opens, so each fault above is the case's own.
  WriteBytes(PathOf("damaged.gif"), good);
  EXPECT_TRUE(ReadThroughMmio(PathOf("damaged.gif")));
}

TEST_F(GifProcedure, FormatNameAndInfo) {
  char name[64] = {};
  EXPECT_EQ(Entry()(nullptr, MMIOM_GETFORMATNAME, LONG_PTR(name), 64), 20);
  EXPECT_STREQ(name, "Compuserve GIF Image");
  char six[8] = "xxxxxxx";
  EXPECT_EQ(Entry()(nullptr, MMIOM_GETFORMATNAME, LONG_PTR(six), 6), 6);
  EXPECT_STREQ(six, "Compusx");
  EXPECT_EQ(Entry()(nullptr, MMIOM_GETFORMATNAME, LONG_PTR(name), 0), 0);
  EXPECT_EQ(Entry()(nullptr, MMIOM_GETFORMATNAME, 0, 64), 20);
  MMFORMATINFO f;
  std::memset(&f, 0xAA, sizeof f);
  EXPECT_EQ(Entry()(nullptr, MMIOM_GETFORMATINFO, LONG_PTR(&f), 0), 0);
  EXPECT_EQ(f.ulStructLen, 40u);
  EXPECT_EQ(f.fccIOProc, kGif);
  EXPECT_EQ(f.ulIOProcType, 2u);
  EXPECT_EQ(f.ulMediaType, 1u);
  EXPECT_EQ(f.ulFlags, 251u);
  EXPECT_STREQ(f.szDefaultFormatExt, "GIF");
  EXPECT_EQ(BYTE(f.szDefaultFormatExt[4]), 0xAA);
  EXPECT_EQ(f.ulCodePage, 0x000101B5u);
  EXPECT_EQ(f.ulLanguage, 0x00010009u);
  EXPECT_EQ(f.lNameLength, 20);
  EXPECT_EQ(Entry()(nullptr, MMIOM_GETFORMATINFO, 0, 0), -1);
}

TEST_F(GifProcedure, DeleteOpensOnlyTheChild) {
  const std::string path = PathOf("gone.gif");
  WriteBytes(path, {1, 2, 3});
  MMIOINFO info{};
  info.ulFlags = MMIO_DELETE;
  info.fccChildIOProc = FOURCC_DOS;
  EXPECT_EQ(Entry()(&info, MMIOM_OPEN, LONG_PTR(path.c_str()), 0), 0);
  EXPECT_EQ(info.pExtraInfoStruct, nullptr);
  info = MMIOINFO{};
  info.ulFlags = MMIO_DELETE;
  info.fccChildIOProc = FOURCC_DOS;
  EXPECT_EQ(Entry()(&info, MMIOM_OPEN, LONG_PTR(PathOf("never.gif").c_str()), 0), -1);
  EXPECT_EQ(info.ulErrorRet, 6533u);
}

// Sixteen threads encode different pictures into memory at once; each file
// is byte for byte the one that thread's picture gives alone.
TEST_F(GifProcedure, ConcurrentEncodingsGiveTheFilesEachGivesAlone) {
  constexpr int kThreads = 16;
  auto encode = [](int n) {
    const int w = 40 + n * 3, h = 30 + n;
    Bytes pixels;
    for (int i = 0; i < w * h; ++i)
      pixels.insert(pixels.end(), {BYTE(i * n), BYTE(i / w * 5), BYTE((i % w) * (n + 1))});
    Bytes memory(200000, 0);
    MMIOINFO info{};
    info.fccIOProc = kGif;
    info.fccChildIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<PCHAR>(memory.data());
    info.cchBuffer = LONG(memory.size());
    info.ulTranslate = MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER;
    HMMIO hm = mmioOpen(nullptr, &info, MMIO_CREATE | MMIO_WRITE);
    if (!hm) return Bytes{};
    MMIMAGEHEADER header = ImageHeader(w, h, n % 2 ? 24 : 8);
    mmioSendMessage(hm, MMIOM_SETHEADER, LONG_PTR(&header), 1116);
    Bytes bitmap = n % 2 ? PackBitmap(pixels, w, h, 24) : PackBitmap(Bytes(pixels.begin(), pixels.begin() + w * h), w, h, 8);
    mmioWrite(hm, reinterpret_cast<const CHAR*>(bitmap.data()), LONG(bitmap.size()));
    if (mmioClose(hm, 0) != 0) return Bytes{};
    return memory;
  };
  std::vector<Bytes> alone(kThreads), together(kThreads);
  for (int n = 0; n < kThreads; ++n) alone[n] = encode(n);
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) threads.emplace_back([&, n] { together[n] = encode(n); });
  for (auto& t : threads) t.join();
  for (int n = 0; n < kThreads; ++n) {
    ASSERT_FALSE(alone[n].empty()) << n;
    EXPECT_EQ(together[n], alone[n]) << n;
  }
}

}  // namespace
