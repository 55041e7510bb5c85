// Small fixtures of the GIF tests: whole files through our codec stages and
// through giflib, in memory.
#ifndef QUARDEN_TESTS_GIF_FIXTURES_H
#define QUARDEN_TESTS_GIF_FIXTURES_H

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

// A file decoded by our stages: start parse, gathering, LZW decoding.
std::optional<Picture> OurDecode(const Bytes& file);
// A GIF87a file written by our stages from indices and a colour table.
Bytes OurEncode(const Picture& picture);
// giflib's reading of a file (its first image, full size), or nothing.
std::optional<Picture> GiflibDecode(const Bytes& file);
// giflib's writing: GIF87a or GIF89a, optionally interlaced, optionally with
// the table as a local one, optionally with a graphic control extension.
struct GiflibOptions {
  bool gif89 = false, interlace = false, localTable = false, extension = false;
};
Bytes GiflibEncode(const Picture& picture, GiflibOptions options = {});

// A picture of the given size with indices from a small generator: smooth
// gradients or noise.
Picture MakePicture(int width, int height, bool noise, unsigned seed = 1);

// Runs /usr/bin/python3 with a script; answers its exit code.
int RunPython(const std::string& script);
std::string TempDir();
Bytes ReadFile(const std::string& path);

#endif
