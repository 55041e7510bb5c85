#include "picture.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t LE32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t LE16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(std::vector<BYTE>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(BYTE(x >> (8 * i)));
}
void Put16(std::vector<BYTE>& v, uint16_t x) {
  v.push_back(BYTE(x));
  v.push_back(BYTE(x >> 8));
}

// The BGR triple of a pixel, whatever the bit count.
const BYTE* PixelBgr(const Picture& p, const BYTE* row, uint64_t x, BYTE out[3]) {
  if (p.bitCount == 24) return row + 3 * x;
  unsigned index = 0;
  switch (p.bitCount) {
    case 8: index = row[x]; break;
    case 4: index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15; break;
    case 1: index = (row[x / 8] >> (7 - (x & 7))) & 1; break;
  }
  out[0] = p.palette[3 * index + 2];
  out[1] = p.palette[3 * index + 1];
  out[2] = p.palette[3 * index];
  return out;
}

}  // namespace

std::string ParseBmp(std::span<const BYTE> f, Picture* p) {
  if (f.size() < 26 || f[0] != 'B' || f[1] != 'M') return "not a BMP file";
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
  if (width <= 0 || width > 65535 || height == 0 || height < -65535 || height > 65535)
    return "BMP size out of range";
  p->width = ULONG(width);
  p->height = ULONG(height < 0 ? -height : height);
  p->bitCount = bits;
  p->palette.assign(768, 0);
  if (bits < 24) {
    const uint32_t colours = 1u << bits;
    if (used == 0 || used > colours) used = colours;
    const uint64_t at = 14 + uint64_t(infoSize);
    if (at + 4ull * used > f.size()) return "BMP palette cut short";
    for (uint32_t i = 0; i < used; ++i) {
      p->palette[3 * i] = f[at + 4 * i + 2];
      p->palette[3 * i + 1] = f[at + 4 * i + 1];
      p->palette[3 * i + 2] = f[at + 4 * i];
    }
  }
  const uint64_t stride = p->Stride();
  if (dataOffset > f.size() || f.size() - dataOffset < stride * p->height) return "BMP pixel data cut short";
  p->rows.assign(f.begin() + dataOffset, f.begin() + dataOffset + stride * p->height);
  if (height < 0)  // a top-down BMP: turn it the usual way round
    for (uint64_t y = 0; y < p->height / 2; ++y)
      std::swap_ranges(p->rows.begin() + y * stride, p->rows.begin() + (y + 1) * stride,
                       p->rows.begin() + (p->height - 1 - y) * stride);
  return {};
}

std::string ParsePpm(std::span<const BYTE> f, Picture* p) {
  size_t at = 0;
  auto skipSpace = [&] {
    while (at < f.size()) {
      if (f[at] == '#') {
        while (at < f.size() && f[at] != '\n') ++at;
      } else if (f[at] == ' ' || f[at] == '\t' || f[at] == '\r' || f[at] == '\n') {
        ++at;
      } else {
        break;
      }
    }
  };
  auto number = [&](uint64_t* out) {
    skipSpace();
    size_t start = at;
    uint64_t n = 0;
    while (at < f.size() && f[at] >= '0' && f[at] <= '9' && n < 1000000) n = n * 10 + (f[at++] - '0');
    *out = n;
    return at > start;
  };
  if (f.size() < 2 || f[0] != 'P' || f[1] != '6') return "not a binary PPM (P6) file";
  at = 2;
  uint64_t w, h, maxval;
  if (!number(&w) || !number(&h) || !number(&maxval)) return "PPM header damaged";
  if (w == 0 || h == 0 || w > 65535 || h > 65535) return "PPM size out of range";
  if (maxval == 0 || maxval > 255) return "PPM with more than 8 bits a sample is not supported";
  if (at >= f.size()) return "PPM pixel data cut short";
  ++at;  // the single white space before the samples
  if (f.size() - at < w * h * 3) return "PPM pixel data cut short";
  p->width = ULONG(w);
  p->height = ULONG(h);
  p->bitCount = 24;
  p->palette.assign(768, 0);
  const uint64_t stride = p->Stride();
  p->rows.assign(stride * h, 0);
  for (uint64_t y = 0; y < h; ++y) {
    const BYTE* in = f.data() + at + y * w * 3;
    BYTE* out = p->rows.data() + (h - 1 - y) * stride;
    for (uint64_t x = 0; x < w; ++x) {
      out[3 * x] = BYTE(in[3 * x + 2] * 255 / maxval);
      out[3 * x + 1] = BYTE(in[3 * x + 1] * 255 / maxval);
      out[3 * x + 2] = BYTE(in[3 * x] * 255 / maxval);
    }
  }
  return {};
}

std::vector<BYTE> BuildBmp24(const Picture& p) {
  const uint64_t stride = ((uint64_t(p.width) * 24 + 31) / 32) * 4;
  const uint64_t size = 54 + stride * p.height;
  std::vector<BYTE> out;
  out.reserve(size);
  out.push_back('B');
  out.push_back('M');
  Put32(out, uint32_t(size));
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, p.width);
  Put32(out, p.height);
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, uint32_t(stride * p.height));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  out.resize(size, 0);
  const uint64_t inStride = p.Stride();
  for (uint64_t y = 0; y < p.height; ++y) {
    const BYTE* row = p.rows.data() + y * inStride;
    BYTE* o = out.data() + 54 + y * stride;
    for (uint64_t x = 0; x < p.width; ++x) {
      BYTE bgr[3];
      std::memcpy(o + 3 * x, PixelBgr(p, row, x, bgr), 3);
    }
  }
  return out;
}

std::vector<BYTE> BuildPpm(const Picture& p) {
  std::string head = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  std::vector<BYTE> out(head.begin(), head.end());
  out.reserve(head.size() + uint64_t(p.width) * p.height * 3);
  const uint64_t stride = p.Stride();
  for (uint64_t y = p.height; y-- > 0;) {
    const BYTE* row = p.rows.data() + y * stride;
    for (uint64_t x = 0; x < p.width; ++x) {
      BYTE bgr[3];
      const BYTE* c = PixelBgr(p, row, x, bgr);
      out.insert(out.end(), {c[2], c[1], c[0]});
    }
  }
  return out;
}
