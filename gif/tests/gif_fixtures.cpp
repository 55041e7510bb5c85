#include "gif_fixtures.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

std::optional<Picture> OurDecode(const Bytes& file) {
  Picture p;
  BYTE native[kNativeHeaderLength];
  p.table.assign(kColourTableBytes, 0);
  GifStart start;
  if (!ParseGifStart({file.data(), std::min(file.size(), kGifStartMax)}, native, p.table.data(),
                     &start))
    return std::nullopt;
  if (start.dataOffset > file.size()) return std::nullopt;
  p.width = start.width;
  p.height = start.height;
  Bytes data(file.begin() + start.dataOffset, file.end());
  data.resize(data.size() + kLzwFetchPad, 0);
  int64_t run = GatherSubBlocks({data.data(), data.size() - kLzwFetchPad});
  if (run < 0) return std::nullopt;
  p.indices.assign(size_t(p.width) * p.height, 0);
  if (!LzwDecode({data.data(), size_t(run)}, p.indices)) return std::nullopt;
  return p;
}

Bytes OurEncode(const Picture& picture) {
  Bytes file(13 + kImagePrologueBytes + LzwEncodedBound(picture.indices.size()));
  BuildScreenDescriptor(picture.width, picture.height, file.data());
  BuildImagePrologue(picture.table.data(), USHORT(picture.width), USHORT(picture.height),
                     file.data() + 13);
  auto encoder = std::make_unique<LzwEncoder>();
  uint64_t n = LzwEncode(picture.indices, encoder.get(),
                         std::span<BYTE>(file).subspan(13 + kImagePrologueBytes));
  file.resize(13 + kImagePrologueBytes + n);
  return file;
}

namespace {

struct MemoryIn {
  const Bytes* bytes;
  size_t at;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* in = static_cast<MemoryIn*>(gif->UserData);
  size_t n = std::min(size_t(count), in->bytes->size() - in->at);
  std::memcpy(out, in->bytes->data() + in->at, n);
  in->at += n;
  return int(n);
}

int WriteToMemory(GifFileType* gif, const GifByteType* data, int count) {
  static_cast<Bytes*>(gif->UserData)->insert(static_cast<Bytes*>(gif->UserData)->end(), data,
                                             data + count);
  return count;
}

}  // namespace

std::optional<Picture> GiflibDecode(const Bytes& file) {
  MemoryIn in{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, ReadFromMemory, &error);
  if (!gif) return std::nullopt;
  std::optional<Picture> result;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    Picture p;
    p.width = image.ImageDesc.Width;
    p.height = image.ImageDesc.Height;
    p.indices.assign(image.RasterBits, image.RasterBits + size_t(p.width) * p.height);
    p.table.assign(kColourTableBytes, 0);
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    for (int i = 0; map && i < map->ColorCount; ++i) {
      p.table[3 * i] = map->Colors[i].Red;
      p.table[3 * i + 1] = map->Colors[i].Green;
      p.table[3 * i + 2] = map->Colors[i].Blue;
    }
    result = p;
  }
  DGifCloseFile(gif, &error);
  return result;
}

Bytes GiflibEncode(const Picture& picture, GiflibOptions options) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
  EGifSetGifVersion(gif, options.gif89);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i)
    map->Colors[i] = GifColorType{picture.table[3 * i], picture.table[3 * i + 1],
                                  picture.table[3 * i + 2]};
  EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, options.localTable ? nullptr : map);
  if (options.extension) {
    GifByteType control[4] = {0, 0, 0, 0};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, options.interlace,
                   options.localTable ? map : nullptr);
  // An interlaced image is handed over in its stored row order: giflib
  // writes the rows as they come.
  for (int y = 0; y < picture.height; ++y)
    EGifPutLine(gif, const_cast<GifPixelType*>(picture.indices.data()) + size_t(y) * picture.width,
                picture.width);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

Picture MakePicture(int width, int height, bool noise, unsigned seed) {
  Picture p;
  p.width = width;
  p.height = height;
  p.indices.resize(size_t(width) * height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.indices[size_t(y) * width + x] = noise ? BYTE(random()) : BYTE((x / 7 + y / 5) & 0xFF);
  p.table.resize(kColourTableBytes);
  for (int i = 0; i < 256; ++i) {
    p.table[3 * i] = BYTE(i);
    p.table[3 * i + 1] = BYTE(255 - i);
    p.table[3 * i + 2] = BYTE(i * 7);
  }
  return p;
}

int RunPython(const std::string& script) {
  std::string path = TempDir() + "/script.py";
  std::ofstream(path) << script;
  return std::system(("/usr/bin/python3 " + path).c_str());
}

// A folder of this test process, removed when the process ends (its name
// outlives every static object, so that the removal at exit can use it).
std::string TempDir() {
  static const std::string* dir = [] {
    char pattern[] = "/tmp/gif_test_XXXXXX";
    auto* made = new std::string(mkdtemp(pattern));
    std::atexit([] { std::filesystem::remove_all(*dir); });
    return made;
  }();
  return *dir;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
