#include "gif_fixture.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

std::optional<Picture> OurDecode(const Bytes& file) {
  Picture p;
  BYTE native[kNativeHeaderLength];
  p.table.assign(kColourTableBytes, 0);
  GifReader in = GifMemoryReader(file);
  GifStart start;
  if (!ReadGifStart(&in, native, p.table.data(), &start) || start.fault != kGifReadable)
    return std::nullopt;
  p.width = start.width;
  p.height = start.height;
  p.indices.assign(size_t(p.width) * p.height, 0);
  auto decoder = std::make_unique<LzwDecoder>();
  if (LzwDecode(&in, decoder.get(), p.indices) != kGifReadable) return std::nullopt;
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
  if (n > 0) std::memcpy(out, in->bytes->data() + in->at, n);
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
  // Record by record up to the first image; nothing after it is read.
  GifRecordType record;
  while (DGifGetRecordType(gif, &record) == GIF_OK && record == EXTENSION_RECORD_TYPE) {
    int label;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &label, &block) != GIF_OK) break;
    while (block && DGifGetExtensionNext(gif, &block) == GIF_OK) {
    }
    if (block) break;
  }
  if (record == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(gif) == GIF_OK &&
      gif->Image.Width > 0 && gif->Image.Height > 0) {
    Picture p;
    p.width = gif->Image.Width;
    p.height = gif->Image.Height;
    p.indices.assign(size_t(p.width) * p.height, 0);
    bool whole = true;
    // Interlaced rows come in their four passes and go to their picture rows.
    const bool interlaced = gif->Image.Interlace;
    const int firsts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; whole && pass < (interlaced ? 4 : 1); ++pass) {
      const int first = interlaced ? firsts[pass] : 0, step = interlaced ? steps[pass] : 1;
      for (int y = first; whole && y < p.height; y += step)
        whole = DGifGetLine(gif, p.indices.data() + size_t(y) * p.width, p.width) == GIF_OK;
    }
    p.table.assign(kColourTableBytes, 0);
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    for (int i = 0; map && i < map->ColorCount && i < 256; ++i) {
      p.table[3 * i] = map->Colors[i].Red;
      p.table[3 * i + 1] = map->Colors[i].Green;
      p.table[3 * i + 2] = map->Colors[i].Blue;
    }
    if (whole) result = p;
  }
  DGifCloseFile(gif, &error);
  return result;
}

namespace {

void PutExtension(GifFileType* gif, int label, std::initializer_list<Bytes> blocks) {
  EGifPutExtensionLeader(gif, label);
  for (const Bytes& b : blocks) EGifPutExtensionBlock(gif, int(b.size()), b.data());
  EGifPutExtensionTrailer(gif);
}

void PutBlock(GifFileType* gif, int label, int transparent) {
  switch (label) {
    case GRAPHICS_EXT_FUNC_CODE:
      // transparency on, a delay of 10 hundredths, the transparent index
      PutExtension(gif, label, {{1, 10, 0, BYTE(transparent)}});
      break;
    case COMMENT_EXT_FUNC_CODE:
      PutExtension(gif, label, {Bytes(200, 'c'), {'e', 'n', 'd'}});
      break;
    case APPLICATION_EXT_FUNC_CODE:
      // the application's name, then its data: loop for ever
      PutExtension(gif, label, {{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {1, 0, 0}});
      break;
    case PLAINTEXT_EXT_FUNC_CODE:
      PutExtension(gif, label, {{0, 0, 0, 0,    // the grid's left and top
                                 16, 0, 8, 0,   // its width 16 and height 8
                                 8, 8,          // a cell's width and height
                                 1, 0},         // foreground and background indices
                                {'h', 'i'}});   // the text
      break;
    default:
      // bytes that would start an image and end the file, were they not data
      PutExtension(gif, label, {{BYTE(label), 0x2C, 0x3B}});
  }
}

}  // namespace

Bytes GiflibEncode(const Picture& picture, GiflibOptions options) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
  EGifSetGifVersion(gif, options.gif89);
  ColorMapObject* map = GifMakeMapObject(options.colours, nullptr);
  for (int i = 0; i < options.colours; ++i)
    map->Colors[i] = GifColorType{picture.table[3 * i], picture.table[3 * i + 1],
                                  picture.table[3 * i + 2]};
  // Beside a local table the screen has a global one of other colours.
  ColorMapObject* other = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) other->Colors[i] = GifColorType{BYTE(i), 99, BYTE(255 - i)};
  EGifPutScreenDesc(gif, std::max(options.screenWidth, picture.width),
                    std::max(options.screenHeight, picture.height), 8, 0,
                    options.localTable ? other : map);
  if (options.extension) {
    GifByteType control[4] = {0, 0, 0, 0};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  for (int label : options.blocks) PutBlock(gif, label, options.transparent);
  Bytes later(picture.indices.rbegin(), picture.indices.rend());
  for (int frame = 0; frame < options.frames; ++frame) {
    if (frame > 0) PutBlock(gif, GRAPHICS_EXT_FUNC_CODE, options.transparent);
    EGifPutImageDesc(gif, options.left, options.top, picture.width, picture.height,
                     options.interlace, options.localTable ? map : nullptr);
    // An interlaced image is handed over in its stored row order: giflib
    // writes the rows as they come.
    const Bytes& rows = frame == 0 ? picture.indices : later;
    for (int y = 0; y < picture.height; ++y)
      EGifPutLine(gif, const_cast<GifPixelType*>(rows.data()) + size_t(y) * picture.width,
                  picture.width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  GifFreeMapObject(other);
  return out;
}

Bytes HandCodedGif(const Picture& picture, int minCodeSize) {
  const int tableBits = std::max(minCodeSize, 1);
  Bytes f{'G', 'I', 'F', '8', '9', 'a',                          // signature and version
          BYTE(picture.width), BYTE(picture.width >> 8),         // screen width
          BYTE(picture.height), BYTE(picture.height >> 8),       // screen height
          BYTE(0x80 | (tableBits - 1)),                          // a global table of 2^tableBits
          0, 0};                                                 // background index, aspect ratio
  f.insert(f.end(), picture.table.begin(), picture.table.begin() + (3 << tableBits));
  f.insert(f.end(), {0x2C,                                              // image separator
                     0, 0, 0, 0,                                        // left 0, top 0
                     BYTE(picture.width), BYTE(picture.width >> 8),     // width
                     BYTE(picture.height), BYTE(picture.height >> 8),   // height
                     0,                                                 // flags: no local table
                     BYTE(minCodeSize)});                               // minimum code size
  // The codes, least significant bit first: a clear code, then the longest
  // known string each time, a new string for each code written, widths
  // growing when the next code would not fit, a clear code when the table
  // is full.
  const unsigned clear = 1u << minCodeSize;
  Bytes data;
  uint64_t acc = 0;
  unsigned bits = 0, width = minCodeSize + 1, next = clear + 2;
  auto put = [&](unsigned code) {
    acc |= uint64_t(code) << bits;
    for (bits += width; bits >= 8; bits -= 8, acc >>= 8) data.push_back(BYTE(acc));
  };
  auto grow = [&] {
    if (next < 4096 && ++next > (1u << width) && width < 12) ++width;
  };
  std::map<std::pair<unsigned, BYTE>, unsigned> strings;
  put(clear);
  int prefix = -1;
  for (BYTE b : picture.indices) {
    if (prefix < 0) {
      prefix = b;
      continue;
    }
    auto known = strings.find({unsigned(prefix), b});
    if (known != strings.end()) {
      prefix = int(known->second);
      continue;
    }
    put(unsigned(prefix));
    if (next < 4096) {
      strings[{unsigned(prefix), b}] = next;
      grow();
    } else {
      put(clear);
      strings.clear();
      width = minCodeSize + 1;
      next = clear + 2;
    }
    prefix = b;
  }
  if (prefix >= 0) {
    put(unsigned(prefix));
    grow();
  }
  put(clear + 1);
  if (bits) data.push_back(BYTE(acc));
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    f.push_back(BYTE(n));
    f.insert(f.end(), data.begin() + at, data.begin() + at + n);
  }
  f.insert(f.end(), {0, 0x3B});
  return f;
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

Bytes Interlace(const Bytes& picture, int width, int height) {
  Bytes stored;
  for (auto [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
    for (int y = first; y < height; y += step)
      stored.insert(stored.end(), picture.begin() + ptrdiff_t(y) * width,
                    picture.begin() + ptrdiff_t(y + 1) * width);
  return stored;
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
