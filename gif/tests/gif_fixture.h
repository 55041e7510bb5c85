// Small fixtures of the GIF tests: whole files through our codec stages and
// through giflib, in memory.
#ifndef QUARDEN_TESTS_GIF_FIXTURE_H
#define QUARDEN_TESTS_GIF_FIXTURE_H

#include "gif.h"

#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

struct Picture {
  int width = 0, height = 0;
  Bytes indices;  // top-down, one a pixel
  Bytes table;    // 768 bytes, red, green, blue
};

// A file decoded by our stages: start parse and LZW decoding, the indices
// in stored row order.
std::optional<Picture> OurDecode(const Bytes& file);
// A GIF87a file written by our stages from indices and a colour table.
Bytes OurEncode(const Picture& picture);
// giflib's reading of a file record by record: its first image in picture
// row order, through the local table if it has one, else the global one,
// entries neither has zero; or nothing when giflib cannot read it.
std::optional<Picture> GiflibDecode(const Bytes& file);
// giflib's writing: GIF87a or GIF89a, optionally interlaced, optionally with
// the table as a local one, optionally with a graphic control extension.
// colours: the table's entries (a power of two from 2 to 256; the code size
// follows it); blocks: the labels of extension blocks written before the
// image (0xF9 with transparent as its transparent index, 0xFE, 0xFF, 0x01,
// any other); frames: the picture again after the first, its indices
// reversed; left, top, screen: the image's place on a larger screen.
struct GiflibOptions {
  bool gif89 = false, interlace = false, localTable = false, extension = false;
  int colours = 256;
  std::vector<int> blocks = {};
  int transparent = 0;
  int frames = 1;
  int left = 0, top = 0, screenWidth = 0, screenHeight = 0;
};
Bytes GiflibEncode(const Picture& picture, GiflibOptions options = {});

// A GIF89a file of one image whose data are LZW-coded at the given minimum
// code size (1 to 8) by a plain coder of the format's own rules, for sizes
// no library writes; the global table has 2^max(size, 1) entries.
Bytes HandCodedGif(const Picture& picture, int minCodeSize);

// A picture of the given size with indices from a small generator: smooth
// gradients or noise.
Picture MakePicture(int width, int height, bool noise, unsigned seed = 1);

// The stored order of an interlaced picture's rows: its four passes.
Bytes Interlace(const Bytes& picture, int width, int height);

// Runs /usr/bin/python3 with a script; answers its exit code.
int RunPython(const std::string& script);
std::string TempDir();
Bytes ReadFile(const std::string& path);

#endif
