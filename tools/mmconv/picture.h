// mmconv's pictures as rows that flow from a reader to a writer, and the
// host formats it reads and writes itself: BMP (uncompressed, 1, 4, 8 or 24
// bits) and the portable maps (PPM and PGM, binary and plain).
#ifndef MMCONV_PICTURE_H
#define MMCONV_PICTURE_H

#include <os2/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "files.h"

// What a file's first bytes say it is, whatever its name.
enum class Format { Gif, Bmp, Ppm, Pgm, Unknown };
Format SniffFormat(std::span<const BYTE> head);

// Rows are counted from the bottom one (row 0) and laid out as a BMP's
// pixel data and MMIO's translated image data are: bottom-up, each filled to
// a multiple of 4 bytes. 24-bit pixels are blue, green, red; fewer bits are
// indices into the palette (red, green, blue).
struct PictureInfo {
  ULONG width = 0, height = 0;
  USHORT bitCount = 24;
  ULONG colours = 0;  // palette entries the file gives
  std::array<BYTE, 768> palette{};

  uint64_t Stride() const { return ((uint64_t(width) * bitCount + 31) / 32) * 4; }
};

class PictureReader {
 public:
  virtual ~PictureReader() = default;
  const PictureInfo& Info() const { return info_; }
  // Rows first .. first + count - 1, row first at the start of rows.
  virtual std::string ReadRows(ULONG first, ULONG count, BYTE* rows) = 0;

 protected:
  PictureInfo info_;
};

class PictureWriter {
 public:
  virtual ~PictureWriter() = default;
  // The bit count of the rows it takes for a picture: its own or 24.
  virtual USHORT TakesBits(const PictureInfo& picture) const { return 24; }
  // Whether it wants the rows from the top one down.
  virtual bool TopDown() const { return false; }
  // Begin is given the picture as the writer will take it (TakesBits).
  virtual std::string Begin(const PictureInfo& picture) = 0;
  virtual std::string WriteRows(ULONG first, ULONG count, const BYTE* rows) = 0;
  // Completes the file; the output is then ready to be committed.
  virtual std::string Finish() = 0;
};

// Host formats. Each answers the reason on failure.
std::string OpenBmp(Input* input, std::unique_ptr<PictureReader>* reader);
std::string OpenPnm(Input* input, std::unique_ptr<PictureReader>* reader);
std::unique_ptr<PictureWriter> BmpWriter(Output* output);  // 24 bits
std::unique_ptr<PictureWriter> PpmWriter(Output* output);  // binary P6

// GIF through MMIO's "GIF " I/O procedure (gif_mmio.cpp). The input is
// closed: MMIO opens the file by its name (standard input from memory).
std::string OpenGif(Input* input, std::unique_ptr<PictureReader>* reader);
std::unique_ptr<PictureWriter> GifWriter(Output* output);

// Moves every row from the reader to the writer, piece by piece, turning
// them into 24 bits when the writer takes no fewer. On failure *readerAtFault
// says whose the reason is.
std::string CopyRows(PictureReader* reader, PictureWriter* writer, bool* readerAtFault);

// The lines -i prints about a GIF beyond what MMIO says: the depth and the
// colour tables of the file itself, from its own header and first image
// descriptor.
std::string DescribeGifFile(Input* input);
// A FourCC's four characters as -i and -l show them, a NUL byte as a space.
std::string FourccText(FOURCC f);
// -i of a file that mmconv does not read itself: what MMIO identifies, and
// for a GIF the lines above; answers the reason when nothing takes it.
std::string IdentifyThroughMmio(Input* input, bool looksLikeGif, std::string* text);

#endif
