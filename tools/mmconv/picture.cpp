/*
 * Reads BMP and portable-map pictures and writes 24-bit BMP and P6 files, with rows travelling in
 * pieces through one bottom-up, 4-byte-aligned layout. SniffFormat picks the format; OpenBmp or
 * OpenPnm then checks the header and makes a reader that holds the picture's size, depth and
 * palette. CopyRows joins a reader to a writer: it calls Begin once, then ReadRows and WriteRows
 * in turn, then Finish, and expands palette rows with RowsToBgr24 in between when the writer wants
 * 24 bits. Functions that can fail answer a text, and an empty string means success. Byte and row
 * order are turned at the edges, in the readers and writers.
 */
#include "picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Built byte by byte, so p needs no alignment and the host's byte order does not matter. The top
// byte is widened to unsigned first, because shifting a value of 128 or more by 24 would not fit a
// signed int.
uint32_t LE32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t LE16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(BYTE* p, uint32_t x) {
  for (int i = 0; i < 4; ++i) p[i] = BYTE(x >> (8 * i));
}

// Reverses the order of count rows of stride bytes, in place.
void TurnRows(BYTE* rows, ULONG count, uint64_t stride) {
  // Only half the rows are visited, since each swap settles two: with 5 rows, 0 and 4 change
  // places, then 1 and 3, and row 2 stays.
  for (ULONG y = 0; y < count / 2; ++y)
    std::swap_ranges(rows + y * stride, rows + (y + 1) * stride, rows + (count - 1 - y) * stride);
}

// ---- BMP ------------------------------------------------------------------------
class BmpReader : public PictureReader {
 public:
  BmpReader(Input* input, const PictureInfo& info, uint64_t dataOffset, bool topDown)
      : input_(input), dataOffset_(dataOffset), topDown_(topDown) {
    info_ = info;
  }
  std::string ReadRows(ULONG first, ULONG count, BYTE* rows) override {
    const uint64_t stride = info_.Stride();
    // A top-down file holds the wanted rows as one run too, only counted from the other end. With
    // height 21, rows 0 to 7 are file rows 13 to 20, so reading starts at 21 - 0 - 8 = 13 and
    // TurnRows then puts row 0 first.
    const uint64_t fileRow = topDown_ ? info_.height - first - count : first;
    if (std::string e = input_->ReadAt(dataOffset_ + fileRow * stride, rows, count * stride); !e.empty())
      return e;
    if (topDown_) TurnRows(rows, count, stride);
    return {};
  }

 private:
  // Borrowed: the input has to stay open and outlive the reader, because pixels are fetched only
  // when ReadRows is called.
  Input* input_;
  uint64_t dataOffset_;
  bool topDown_;
};

// Writes the whole header in Begin, from sizes known in advance, so nothing has to be patched
// later and Finish has no work.
class BmpWriter24 : public PictureWriter {
 public:
  explicit BmpWriter24(Output* output) : output_(output) {}
  std::string Begin(const PictureInfo& p) override {
    // Kept for WriteRows, which is not told the width; Begin therefore has to come first.
    stride_ = p.Stride();
    const uint64_t pixelBytes = stride_ * p.height;
    // The header's size fields have 32 bits. The sum is made in 64 bits, so a large picture is
    // refused here instead of wrapping to a small size.
    if (54 + pixelBytes > 0xFFFFFFFFu) return "too large for a BMP file";
    BYTE h[54] = {'B', 'M'};
    Put32(h + 2, uint32_t(54 + pixelBytes));
    // Pixels follow the 14-byte file header and the 40-byte info header directly, as 24-bit rows
    // need no palette. Fields not set stay zero, which for compression means none.
    Put32(h + 10, 54);
    Put32(h + 14, 40);
    Put32(h + 18, p.width);
    // A positive height marks the rows as bottom-up, which is the order WriteRows receives.
    Put32(h + 22, p.height);
    h[26] = 1;   // planes
    h[28] = 24;  // bits a pixel
    Put32(h + 34, uint32_t(pixelBytes));
    Put32(h + 38, 2835);  // 72 dots an inch
    Put32(h + 42, 2835);
    return output_->Write(h, sizeof h);
  }
  // The rows come bottom-up, as the file holds them.
  std::string WriteRows(ULONG, ULONG count, const BYTE* rows) override {
    return output_->Write(rows, count * stride_);
  }
  std::string Finish() override { return {}; }

 private:
  Output* output_;
  uint64_t stride_ = 0;
};

// ---- Portable maps ----------------------------------------------------------------
// The samples of a PPM (red, green, blue) or PGM (grey), top row first, one
// byte each; a binary map of maxval 255 is read where it lies in the file.
class PnmReader : public PictureReader {
 public:
  PnmReader(std::vector<BYTE> bytes, uint64_t offset, bool colour, const PictureInfo& info)
      : bytes_(std::move(bytes)), offset_(offset), colour_(colour) {
    info_ = info;
  }
  std::string ReadRows(ULONG first, ULONG count, BYTE* rows) override {
    const uint64_t w = info_.width, stride = info_.Stride(), samples = colour_ ? 3 * w : w;
    for (ULONG i = 0; i < count; ++i) {
      // The map is stored top row first and without padding, so rows are found from the end: with
      // height 21, row 0 is the map's row 20.
      const BYTE* in = bytes_.data() + offset_ + (info_.height - 1 - (first + i)) * samples;
      BYTE* out = rows + i * stride;
      if (colour_) {
        for (uint64_t x = 0; x < w; ++x) {
          out[3 * x] = in[3 * x + 2];
          out[3 * x + 1] = in[3 * x + 1];
          out[3 * x + 2] = in[3 * x];
        }
      } else {
        std::memcpy(out, in, w);
      }
      // Fills the row up to its stride. A colour row 37 wide has 111 samples in a stride of 112,
      // so one zero byte is added.
      std::memset(out + samples, 0, stride - samples);
    }
    return {};
  }

 private:
  std::vector<BYTE> bytes_;
  uint64_t offset_;
  bool colour_;
};

// Undoes the BMP layout on the way out: padding is dropped, blue and red change places, and rows
// go out from the top. TopDown makes CopyRows deliver the upper pieces first, while the rows
// inside a piece are still bottom-up.
class PpmWriter6 : public PictureWriter {
 public:
  explicit PpmWriter6(Output* output) : output_(output) {}
  bool TopDown() const override { return true; }
  std::string Begin(const PictureInfo& p) override {
    width_ = p.width;
    std::string head = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    return output_->Write(reinterpret_cast<const BYTE*>(head.data()), head.size());
  }
  std::string WriteRows(ULONG, ULONG count, const BYTE* rows) override {
    // The incoming rows are padded although the output is not, so the stride is worked out again
    // from the width that Begin stored.
    const uint64_t w = width_, stride = ((w * 24 + 31) / 32) * 4;
    line_.resize(count * 3 * w);
    BYTE* out = line_.data();
    for (ULONG i = count; i-- > 0;) {  // the top row of the piece first
      const BYTE* in = rows + i * stride;
      for (uint64_t x = 0; x < w; ++x, out += 3) {
        out[0] = in[3 * x + 2];
        out[1] = in[3 * x + 1];
        out[2] = in[3 * x];
      }
    }
    return output_->Write(line_.data(), line_.size());
  }
  std::string Finish() override { return {}; }

 private:
  Output* output_;
  ULONG width_ = 0;
  std::vector<BYTE> line_;
};

// The numbers of a map's header and of a plain map's samples: decimal
// digits between white space, '#' starting a comment to the end of the line.
struct PnmScanner {
  std::span<const BYTE> bytes;
  // After a number this rests on the first byte behind its last digit. OpenPnm relies on that to
  // find where binary samples begin.
  uint64_t at = 0;

  bool Number(uint64_t* out) {
    while (at < bytes.size()) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
      } else if (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n' ||
                 bytes[at] == '\v' || bytes[at] == '\f') {
        ++at;
      } else {
        break;
      }
    }
    const uint64_t start = at;
    uint64_t n = 0;
    // Digits stop being taken once n passes 32 bits, so n cannot overflow its 64 bits however long
    // the run of digits is.
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && n <= 0xFFFFFFFFu)
      n = n * 10 + (bytes[at++] - '0');
    *out = n;
    // False when no digit was found, be it the end of the data or some other character; *out is
    // then 0.
    return at > start;
  }
};

BYTE Scaled(uint64_t sample, uint64_t maxval) {
  // Half of maxval is added to round to the nearest level: 1 of 100 gives (255 + 50) / 100 = 3,
  // where plain division would give 2. A sample above maxval counts as maxval, which keeps the
  // result within a byte. maxval must not be 0.
  return BYTE((std::min(sample, maxval) * 255 + maxval / 2) / maxval);
}

}  // namespace

Format SniffFormat(std::span<const BYTE> head) {
  auto starts = [&](const char* magic) {
    const size_t n = std::strlen(magic);
    return head.size() >= n && std::memcmp(head.data(), magic, n) == 0;
  };
  // Any version after "GIF" goes to the GIF procedure, which decides, as
  // MMIO's identification does.
  if (starts("GIF")) return Format::Gif;
  if (starts("BM")) return Format::Bmp;
  if (starts("P6") || starts("P3")) return Format::Ppm;
  if (starts("P5") || starts("P2")) return Format::Pgm;
  return Format::Unknown;
}

std::string OpenBmp(Input* input, std::unique_ptr<PictureReader>* reader) {
  std::span<const BYTE> f = input->Head();
  // The fixed offsets read below, up to byte 49, rest on these 54 bytes being present.
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return "not a BMP file";
  const uint32_t dataOffset = LE32(&f[10]);
  const uint32_t infoSize = LE32(&f[14]);
  if (infoSize < 40 || f.size() < 14 + uint64_t(infoSize)) return "unsupported BMP header";
  const int32_t width = int32_t(LE32(&f[18]));
  const int32_t height = int32_t(LE32(&f[22]));
  const uint16_t planes = LE16(&f[26]);
  const uint16_t bits = LE16(&f[28]);
  const uint32_t compression = LE32(&f[30]);
  uint32_t used = LE32(&f[46]);
  if (planes != 1 || compression != 0) return "compressed BMP files are not supported";
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return "BMP bit count not 1, 4, 8 or 24";
  // The height is bounded on both sides before its sign is dropped below, so the negation cannot
  // overflow.
  if (width <= 0 || width > 65535 || height == 0 || height < -65535 || height > 65535)
    return "BMP size out of range";
  PictureInfo p;
  p.width = ULONG(width);
  p.height = ULONG(height < 0 ? -height : height);
  p.bitCount = bits;
  if (bits < 24) {
    const uint32_t colours = 1u << bits;
    // Zero stands for a full palette, 256 colours at 8 bits. A larger count is cut to what the
    // bits can index, which also keeps the loop inside the palette array.
    if (used == 0 || used > colours) used = colours;
    const uint64_t at = 14 + uint64_t(infoSize);
    if (at + 4ull * used > f.size()) return "BMP palette cut short";
    for (uint32_t i = 0; i < used; ++i) {
      // File entries are blue, green, red and an unused byte; the palette here is red, green,
      // blue. Entries the file does not give stay black, so an index beyond them is still valid.
      p.palette[3 * i] = f[at + 4 * i + 2];
      p.palette[3 * i + 1] = f[at + 4 * i + 1];
      p.palette[3 * i + 2] = f[at + 4 * i];
    }
    p.colours = used;
  }
  // The offset is compared first because the unsigned subtraction after it would wrap for an
  // offset past the end.
  if (dataOffset > input->Size() || input->Size() - dataOffset < p.Stride() * p.height)
    return "BMP pixel data cut short";
  *reader = std::make_unique<BmpReader>(input, p, dataOffset, height < 0);
  return {};
}

std::string OpenPnm(Input* input, std::unique_ptr<PictureReader>* reader) {
  std::vector<BYTE> f;
  if (std::string e = input->ReadAll(&f); !e.empty()) return e;
  // The whole file is in memory now and the reader will own those bytes, so the input is no longer
  // needed.
  input->Close();
  if (f.size() < 2 || f[0] != 'P' || (f[1] != '2' && f[1] != '3' && f[1] != '5' && f[1] != '6'))
    return "not a PPM or PGM file";
  const bool colour = f[1] == '3' || f[1] == '6', plain = f[1] == '2' || f[1] == '3';
  PnmScanner scan{f, 2};
  uint64_t w, h, maxval;
  if (!scan.Number(&w) || !scan.Number(&h) || !scan.Number(&maxval)) return "PPM/PGM header damaged";
  if (w == 0 || h == 0 || w > 65535 || h > 65535) return "PPM/PGM size out of range";
  if (maxval == 0 || maxval > 65535) return "PPM/PGM maxval out of range";
  PictureInfo p;
  p.width = ULONG(w);
  p.height = ULONG(h);
  if (colour) {
    p.bitCount = 24;
  } else {
    // Grey levels are the indices of a grey palette, so a PGM is written
    // as an 8-bit GIF without any colour reduction.
    p.bitCount = 8;
    p.colours = 256;
    for (int i = 0; i < 256; ++i) p.palette[3 * i] = p.palette[3 * i + 1] = p.palette[3 * i + 2] = BYTE(i);
  }
  const uint64_t samples = w * h * (colour ? 3 : 1);
  // One-byte samples that already span 0 to 255 need no scaling, so the file's bytes are moved
  // into the reader, not copied. Other maps are first turned into such samples in a new buffer
  // that starts at offset 0.
  if (!plain && maxval == 255) {
    if (scan.at >= f.size()) return "PPM/PGM pixel data cut short";
    const uint64_t offset = scan.at + 1;  // one white space before the samples
    if (f.size() - offset < samples) return "PPM/PGM pixel data cut short";
    *reader = std::make_unique<PnmReader>(std::move(f), offset, colour, p);
    return {};
  }
  std::vector<BYTE> scaled(samples);
  if (plain) {
    for (uint64_t i = 0; i < samples; ++i) {
      uint64_t v;
      if (!scan.Number(&v)) return "PPM/PGM pixel data cut short or damaged";
      scaled[i] = Scaled(v, maxval);
    }
  } else {
    // Samples above 255 take two bytes, the more significant first.
    const uint64_t offset = scan.at + 1, size = maxval > 255 ? 2 : 1;
    if (scan.at >= f.size() || f.size() - offset < samples * size) return "PPM/PGM pixel data cut short";
    for (uint64_t i = 0; i < samples; ++i) {
      const BYTE* s = f.data() + offset + i * size;
      scaled[i] = Scaled(size == 2 ? uint64_t(s[0]) << 8 | s[1] : s[0], maxval);
    }
  }
  *reader = std::make_unique<PnmReader>(std::move(scaled), 0, colour, p);
  return {};
}

// The writers keep the output's pointer without owning it, so the output has to outlive them.
std::unique_ptr<PictureWriter> BmpWriter(Output* output) { return std::make_unique<BmpWriter24>(output); }
std::unique_ptr<PictureWriter> PpmWriter(Output* output) { return std::make_unique<PpmWriter6>(output); }

// Turns palette rows of 1, 4 or 8 bits into padded blue, green, red rows. It is not meant for
// 24-bit input, which has no case in the switch.
void RowsToBgr24(const PictureInfo& p, const BYTE* rows, ULONG count, BYTE* out) {
  const uint64_t inStride = p.Stride(), outStride = ((uint64_t(p.width) * 24 + 31) / 32) * 4;
  for (ULONG y = 0; y < count; ++y) {
    const BYTE* row = rows + y * inStride;
    BYTE* o = out + y * outStride;
    for (uint64_t x = 0; x < p.width; ++x) {
      unsigned index = 0;
      switch (p.bitCount) {
        case 8: index = row[x]; break;
        // The left pixel of a pair sits in the high four bits: pixel 3 is the low half of byte 1.
        case 4: index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15; break;
        // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted right by 7 - 2 =
        // 5.
        case 1: index = (row[x / 8] >> (7 - (x & 7))) & 1; break;
      }
      o[3 * x] = p.palette[3 * index + 2];
      o[3 * x + 1] = p.palette[3 * index + 1];
      o[3 * x + 2] = p.palette[3 * index];
    }
    // The caller's buffer is not zeroed, so without this the padding would carry stray memory into
    // the output.
    std::memset(o + 3 * uint64_t(p.width), 0, outStride - 3 * uint64_t(p.width));
  }
}

std::string CopyRows(PictureReader* reader, PictureWriter* writer, bool* readerAtFault) {
  *readerAtFault = false;
  const PictureInfo& in = reader->Info();
  PictureInfo out = in;
  // Changed before Begin, so that the writer works out its stride and sizes from the rows it will
  // really get.
  out.bitCount = writer->TakesBits(in);
  const bool expand = out.bitCount != in.bitCount;
  if (std::string e = writer->Begin(out); !e.empty()) return e;
  const uint64_t widest = std::max(in.Stride(), out.Stride());
  // Sized by the wider of the two layouts, so that neither buffer exceeds the piece size unless a
  // single row does; then the piece is one row. The clamp needs a height of at least 1, which
  // OpenBmp and OpenPnm ensure.
  const ULONG piece = ULONG(std::clamp<uint64_t>(kPieceBytes / widest, 1, in.height));
  // Every byte of a piece is written before it is used, so none is zeroed first.
  const auto rows = std::make_unique_for_overwrite<BYTE[]>(piece * in.Stride());
  const auto expanded = std::make_unique_for_overwrite<BYTE[]>(expand ? piece * out.Stride() : 0);
  for (ULONG done = 0; done < in.height;) {
    const ULONG count = std::min(piece, in.height - done);
    // A top-down writer gets pieces from the upper end. With 21 rows in pieces of 8, first is 13,
    // then 5, then 0 with the last 5 rows.
    const ULONG first = writer->TopDown() ? in.height - done - count : done;
    if (std::string e = reader->ReadRows(first, count, rows.get()); !e.empty()) {
      *readerAtFault = true;
      return e;
    }
    if (expand) RowsToBgr24(in, rows.get(), count, expanded.get());
    if (std::string e = writer->WriteRows(first, count, expand ? expanded.get() : rows.get()); !e.empty())
      return e;
    done += count;
  }
  return writer->Finish();
}
