// mmconv's picture in memory, and the host formats it reads and writes
// itself: BMP (uncompressed, 1, 4, 8 or 24 bits) and binary PPM.
#ifndef MMCONV_PICTURE_H
#define MMCONV_PICTURE_H

#include <os2/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Rows bottom-up, each filled to a multiple of 4 bytes: the layout of a BMP
// and of MMIO's translated image data alike. 24-bit pixels are blue, green,
// red; fewer bits are indices into the palette (red, green, blue).
struct Picture {
  ULONG width = 0, height = 0;
  USHORT bitCount = 24;
  std::vector<BYTE> palette;  // 256 × red, green, blue
  std::vector<BYTE> rows;

  uint64_t Stride() const { return ((uint64_t(width) * bitCount + 31) / 32) * 4; }
};

// Each answers an empty string on success, else the reason.
std::string ParseBmp(std::span<const BYTE> file, Picture* picture);
std::string ParsePpm(std::span<const BYTE> file, Picture* picture);
std::vector<BYTE> BuildBmp24(const Picture& picture);  // any bit count in, 24 bits out
std::vector<BYTE> BuildPpm(const Picture& picture);

#endif
