// The writer: what a translated SETHEADER takes, the screen descriptor it
// writes, and the rows of the application's bitmap turned into indices for
// the encoder at CLOSE.
#include "gif.h"

#include <cstring>

bool WriterTakesHeader(const MMIMAGEHEADER* header) {
  const BITMAPINFOHEADER2& info = header->mmXDIBHeader.BMPInfoHeader2;
  if (info.ulCompression != 0 || info.cPlanes != 1) return false;
  if (info.cBitCount != 24 && info.cBitCount != 8 && info.cBitCount != 4 && info.cBitCount != 1)
    return false;
  // A GIF holds 16-bit dimensions; a size of 0 has no pixels to write.
  return info.cx >= 1 && info.cx <= 0xFFFF && info.cy >= 1 && info.cy <= 0xFFFF;
}

void BuildScreenDescriptor(ULONG cx, ULONG cy, BYTE* out) {
  std::memcpy(out, "GIF87a", 6);
  out[6] = BYTE(cx);
  out[7] = BYTE(cx >> 8);
  out[8] = BYTE(cy);
  out[9] = BYTE(cy >> 8);
  out[10] = 0xFF;  // a global table of 256 entries, resolution 8, sorted
  out[11] = 0;     // background index
  out[12] = 0;     // aspect ratio
}

uint64_t WriteRowBytes(ULONG cx, USHORT bitCount) {
  return (uint64_t(cx) * bitCount + 7) / 8;
}

uint64_t PaddedRowBytes(uint64_t rowBytes) { return (rowBytes + 3) & ~uint64_t(3); }

void UnpackIndices(std::span<const BYTE> bitmap, ULONG width, ULONG height, USHORT bitCount,
                   std::span<BYTE> indices) {
  const uint64_t w = width, h = height;
  const uint64_t padded = PaddedRowBytes(WriteRowBytes(width, bitCount));
  if (bitmap.size() < padded * h || indices.size() < w * h) return;
  for (uint64_t y = 0; y < h; ++y) {
    // The bitmap's rows run bottom-up, the GIF's top-down.
    const BYTE* row = bitmap.data() + (h - 1 - y) * padded;
    BYTE* out = indices.data() + y * w;
    switch (bitCount) {
      case 8:
        std::memcpy(out, row, w);
        break;
      case 4:
        for (uint64_t x = 0; x < w; ++x) out[x] = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
        break;
      case 1:
        for (uint64_t x = 0; x < w; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        break;
      default:
        return;
    }
  }
}

void BuildImagePrologue(const BYTE* colourTable, USHORT width, USHORT height, BYTE* out) {
  std::memcpy(out, colourTable, kColourTableBytes);
  BYTE* d = out + kColourTableBytes;
  d[0] = 0x2C;
  d[1] = d[2] = d[3] = d[4] = 0;  // left and top
  d[5] = BYTE(width);
  d[6] = BYTE(width >> 8);
  d[7] = BYTE(height);
  d[8] = BYTE(height >> 8);
  d[9] = 0;  // no local table, not interlaced
}
