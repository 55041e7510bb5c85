// Files that other writers make, written at test time: giflib's GIF87a and
// GIF89a with global and local tables and interlace, and Pillow's; and our
// files read back by giflib.
#include <gtest/gtest.h>

#include "gif_fixture.h"

namespace {

TEST(Interop, ReadsWhatGiflibWrites) {
  struct Case {
    int w, h;
    bool noise;
    GiflibOptions options;
  } cases[] = {
      {1, 1, false, {}},
      {7, 3, true, {.gif89 = true}},
      {33, 17, false, {.localTable = true}},
      {61, 40, true, {.gif89 = true, .interlace = true}},
      {65535, 1, false, {}},
      {300, 200, true, {.gif89 = true, .localTable = true}},
      {8, 8, false, {.gif89 = true, .extension = true}},
  };
  for (const Case& c : cases) {
    Picture p = MakePicture(c.w, c.h, c.noise, 7);
    Bytes file = GiflibEncode(p, c.options);
    auto ours = OurDecode(file);
    ASSERT_TRUE(ours) << c.w << "x" << c.h;
    EXPECT_EQ(ours->width, c.w);
    EXPECT_EQ(ours->height, c.h);
    // Interlaced rows come in the order they are stored.
    EXPECT_EQ(ours->indices, p.indices) << c.w << "x" << c.h;
    EXPECT_EQ(ours->table, p.table);
  }
}

TEST(Interop, ReadsWhatPillowWrites) {
  // Pillow writes each picture and the indices it holds; 256-entry palettes
  // give streams of minimum code size 8.
  const std::string dir = TempDir();
  const std::string script = R"(
import random
from PIL import Image
random.seed(5)
cases = [(1, 1, 'GIF87a'), (13, 7, 'GIF89a'), (255, 3, 'GIF89a'), (640, 480, 'GIF87a')]
palette = []
for i in range(256):
    palette += [i, (i * 3) % 256, 255 - i]
for w, h, version in cases:
    im = Image.new('P', (w, h))
    im.putpalette(palette)
    data = bytes(((x * 7 + y * 3) % 256) if (x + y) % 3 else random.randrange(256)
                 for y in range(h) for x in range(w))
    im.frombytes(data)
    name = '%s/pil_%dx%d' % (')" + dir + R"(', w, h)
    im.info['version'] = version.encode()
    im.save(name + '.gif', optimize=False, interlace=False)
    open(name + '.raw', 'wb').write(data)
    im.save(name + '_interlaced.gif', optimize=False, interlace=True)
)";
  ASSERT_EQ(RunPython(script), 0);
  for (auto [w, h] : {std::pair{1, 1}, {13, 7}, {255, 3}, {640, 480}}) {
    std::string name = dir + "/pil_" + std::to_string(w) + "x" + std::to_string(h);
    Bytes file = ReadFile(name + ".gif");
    Bytes expected = ReadFile(name + ".raw");
    ASSERT_FALSE(file.empty());
    auto ours = OurDecode(file);
    ASSERT_TRUE(ours) << name;
    EXPECT_EQ(ours->width, w);
    EXPECT_EQ(ours->height, h);
    EXPECT_EQ(ours->indices, expected) << name;
    EXPECT_EQ(ours->table[3 * 200 + 2], 55) << name;

    // Interlaced rows come in the order they are stored: every 8th from 0,
    // every 8th from 4, every 4th from 2, every 2nd from 1. (Pillow does not
    // interlace pictures below 16 pixels on a side.)
    if (std::min(w, h) < 16) continue;
    auto interlaced = OurDecode(ReadFile(name + "_interlaced.gif"));
    ASSERT_TRUE(interlaced) << name;
    Bytes stored;
    for (auto [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int y = first; y < h; y += step)
        stored.insert(stored.end(), expected.begin() + y * w, expected.begin() + (y + 1) * w);
    EXPECT_EQ(interlaced->indices, stored) << name;
  }
}

TEST(Interop, PillowReadsWhatWeWrite) {
  Picture p = MakePicture(97, 31, true, 3);
  Bytes file = OurEncode(p);
  const std::string name = TempDir() + "/ours_97x31";
  FILE* f = fopen((name + ".gif").c_str(), "wb");
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);
  ASSERT_EQ(RunPython("from PIL import Image\nim = Image.open('" + name +
                      ".gif')\nopen('" + name + ".raw', 'wb').write(im.tobytes())\n"),
            0);
  EXPECT_EQ(ReadFile(name + ".raw"), p.indices);
}

}  // namespace
