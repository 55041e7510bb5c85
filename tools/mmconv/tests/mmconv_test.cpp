// mmconv run as a user runs it: conversions through QUARDEN (installed with
// -p), identification, the listing, and failures that leave no output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder of this test process, removed when the process ends.
const fs::path& Dir() {
  static const fs::path* dir = [] {
    char pattern[] = "/tmp/mmconv_test_XXXXXX";
    auto* d = new fs::path(mkdtemp(pattern));
    setenv("OS2_ROOT", (*d / "machine").c_str(), 1);
    std::atexit([] { fs::remove_all(*dir); });
    return d;
  }();
  return *dir;
}

struct Outcome {
  int exitCode;
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Outcome Mmconv(const std::string& args) {
  const fs::path out = Dir() / "stdout", err = Dir() / "stderr";
  // QUARDEN is installed for the run unless the arguments name a module.
  const std::string install = args.rfind("-p ", 0) == 0 ? "" : std::string(" -p ") + QUARDEN_PATH;
  std::string command = std::string(MMCONV_PATH) + install + " " + args + " >" + out.string() +
                        " 2>" + err.string();
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

int Python(const std::string& script) {
  const fs::path p = Dir() / "make.py";
  std::ofstream(p) << script;
  return std::system(("/usr/bin/python3 " + p.string()).c_str());
}

// Pictures made by Pillow: a 24-bit PPM whose colours are multiples of 8
// (so that they survive the reduction exactly), an 8-bit and a 1-bit BMP.
void MakeInputs() {
  static bool made = false;
  if (made) return;
  ASSERT_EQ(Python("from PIL import Image\n"
                   "d = '" + Dir().string() + "/'\n"
                   "im = Image.new('RGB', (37, 21))\n"
                   "im.putdata([((x % 8) * 32, (y % 4) * 64, 200 if (x // 5 + y // 3) % 2 else 48)\n"
                   "            for y in range(21) for x in range(37)])\n"
                   "im.save(d + 'in.ppm')\n"
                   "im.quantize(200).save(d + 'in8.bmp')\n"
                   "im.convert('1').save(d + 'in1.bmp')\n"
                   "open(d + 'rle.bmp', 'wb').write(open(d + 'in8.bmp', 'rb').read()[:30] + b'\\x01' + open(d + 'in8.bmp', 'rb').read()[31:])\n"),
            0);
  made = true;
}

// Pillow's pixels of a file, as RGB bytes.
std::string PillowPixels(const fs::path& file) {
  const fs::path raw = Dir() / "pixels.raw";
  fs::remove(raw);
  EXPECT_EQ(Python("from PIL import Image\nopen('" + raw.string() + "', 'wb').write(Image.open('" +
                   file.string() + "').convert('RGB').tobytes())\n"),
            0);
  return Slurp(raw);
}

// Nothing but the inputs and what the test made is left in the folder.
bool NoPartialLeft() {
  for (const auto& e : fs::directory_iterator(Dir()))
    if (e.path().string().find("partial") != std::string::npos) return false;
  return true;
}

TEST(Mmconv, ConvertsBetweenEveryFormat) {
  MakeInputs();
  const fs::path d = Dir();
  struct Case {
    const char* input;
    const char* through;
    const char* output;
  } cases[] = {{"in.ppm", "a.gif", "a.ppm"}, {"in8.bmp", "b.gif", "b.bmp"},
               {"in1.bmp", "c.gif", "c.bmp"}, {"in.ppm", "d.bmp", "d.gif"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Outcome first = Mmconv((d / c.input).string() + " " + (d / c.through).string());
    ASSERT_EQ(first.exitCode, 0) << first.err;
    Outcome second = Mmconv((d / c.through).string() + " " + (d / c.output).string());
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const std::string pixels = PillowPixels(d / c.input);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(PillowPixels(d / c.through), pixels);
    EXPECT_EQ(PillowPixels(d / c.output), pixels);
  }
  EXPECT_TRUE(NoPartialLeft());
}

TEST(Mmconv, IdentifiesAndLists) {
  MakeInputs();
  const fs::path gif = Dir() / "id.gif";
  ASSERT_EQ(Mmconv((Dir() / "in8.bmp").string() + " " + gif.string()).exitCode, 0);
  Outcome id = Mmconv("-i " + gif.string());
  EXPECT_EQ(id.exitCode, 0) << id.err;
  EXPECT_NE(id.out.find("FourCC: GIF"), std::string::npos) << id.out;
  EXPECT_NE(id.out.find("Compuserve GIF Image"), std::string::npos) << id.out;
  EXPECT_NE(id.out.find("Width: 37"), std::string::npos) << id.out;
  EXPECT_NE(id.out.find("Height: 21"), std::string::npos) << id.out;
  EXPECT_NE(id.out.find("Bits: 24"), std::string::npos) << id.out;
  // The entry named after the module.
  Outcome named = Mmconv("-p " + std::string(QUARDEN_PATH) + ":GIF_IOProc_Entry -i " + gif.string());
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.out, id.out);
  Outcome list = Mmconv("-l");
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("GIF   Compuserve GIF Image"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("read-translated"), std::string::npos) << list.out;
}

TEST(Mmconv, ListsAnEmptyRegistryAsNoError) {
  // A machine laid out on first use has a registry without procedures, and
  // no -p installs one.
  const fs::path out = Dir() / "stdout", err = Dir() / "stderr";
  const std::string command = "OS2_ROOT=" + (Dir() / "empty-machine").string() + " " + MMCONV_PATH +
                              " -l >" + out.string() + " 2>" + err.string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << Slurp(err);
  EXPECT_EQ(Slurp(out), "No I/O procedures are known.\n");
  EXPECT_EQ(Slurp(err), "");
}

TEST(Mmconv, FailuresNameTheFileAndLeaveNoOutput) {
  MakeInputs();
  const fs::path d = Dir();
  std::ofstream(d / "cut.gif", std::ios::binary) << Slurp(d / "a.gif").substr(0, 900);
  std::ofstream(d / "text.gif") << "this is not a picture at all";
  struct Case {
    std::string args, file, words;
  } cases[] = {
      {(d / "none.gif").string() + " " + (d / "x.bmp").string(), "none.gif", "MMIO error"},
      {(d / "cut.gif").string() + " " + (d / "x.bmp").string(), "cut.gif", "MMIO error"},
      {(d / "text.gif").string() + " " + (d / "x.ppm").string(), "text.gif", "MMIO error"},
      {(d / "rle.bmp").string() + " " + (d / "x.gif").string(), "rle.bmp", "compressed"},
      {(d / "in.ppm").string() + " " + (d / "x.jpg").string(), "x.jpg", "unknown picture format"},
      {(d / "in.ppm").string() + " " + (d / "nowhere" / "x.gif").string(), "x.gif", "MMIO error"},
      {"-p " + std::string(QUARDEN_PATH) + ":NoSuchEntry " + (d / "in.ppm").string() + " " +
           (d / "x.gif").string(),
       "NoSuchEntry", "no entry"},
  };
  for (const Case& c : cases) {
    Outcome r = Mmconv(c.args);
    EXPECT_NE(r.exitCode, 0) << c.args;
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
  }
  for (const char* name : {"x.bmp", "x.ppm", "x.gif", "x.jpg"}) EXPECT_FALSE(fs::exists(d / name)) << name;
  EXPECT_TRUE(NoPartialLeft());
  EXPECT_EQ(Mmconv("").exitCode, 2);
}

}  // namespace
