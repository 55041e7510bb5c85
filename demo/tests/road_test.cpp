// The whole road, as make demo walks it without a terminal: a fresh
// machine, the sample product's media built from this build, install run
// unattended on them with the demo's own input script, TEMBRISK's
// registration, and then a GIF read through the machine's MMIO registry by
// mmconv and checked byte for byte against the picture it was written from.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Ran {
  int status = -1;
  std::string out;  // standard output and error
};

// A command line of the shell with no terminal on either side.
Ran Shell(const std::string& command, const fs::path& outFile) {
  Ran run;
  const std::string line = command + " </dev/null >'" + outFile.string() + "' 2>&1";
  const int raw = std::system(line.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFile(outFile);
  return run;
}

// An uncompressed BMP's pixels as blue-green-red triples, bottom row
// first, without row padding; 8-bit pictures through their palette.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;
};

uint32_t Le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

bool ReadBmp(const fs::path& path, Pixels* px) {
  const std::string b = ReadFile(path);
  if (b.size() < 54 || b.compare(0, 2, "BM") != 0 || Le(b, 30, 4) != 0) return false;
  const uint32_t offset = Le(b, 10, 4), infoSize = Le(b, 14, 4);
  px->width = static_cast<int>(Le(b, 18, 4));
  px->height = static_cast<int>(Le(b, 22, 4));
  const int bits = static_cast<int>(Le(b, 28, 2));
  if (bits != 8 && bits != 24) return false;
  const size_t stride = (static_cast<size_t>(px->width) * bits / 8 + 3) / 4 * 4;
  if (b.size() < offset + stride * px->height) return false;
  px->bgr.clear();
  for (int y = 0; y < px->height; ++y) {
    for (int x = 0; x < px->width; ++x) {
      const size_t at = offset + y * stride;
      if (bits == 24) {
        px->bgr.insert(px->bgr.end(), b.begin() + at + 3 * x, b.begin() + at + 3 * x + 3);
      } else {
        const size_t colour = 14 + infoSize + 4 * static_cast<uint8_t>(b[at + x]);
        px->bgr.insert(px->bgr.end(), b.begin() + colour, b.begin() + colour + 3);
      }
    }
  }
  return true;
}

struct Road {
  const char* name;
  const char* media;  // demo/run's second argument
};

class RoadTest : public ::testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kelvanor-road-" + std::string(GetParam().name) + "-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Machine(const std::string& relative = "") const { return dir_ / "machine" / relative; }
  fs::path Media(const std::string& relative) const { return dir_ / "media" / relative; }

  // mmconv of this build on the installed machine, asking its registry.
  Ran Mmconv(const std::string& args, const fs::path& program = KEL_BIN "/mmconv") {
    return Shell("OS2_ROOT='" + Machine().string() + "' '" + program.string() + "' " + args,
                 dir_ / "mmconv.out");
  }

  fs::path dir_;
};

TEST_P(RoadTest, FreshMachineToGifReadThroughTheRegistry) {
  const bool diskettes = *GetParam().media != '\0';
  const fs::path screens = dir_ / "screens.log";
  // A slow machine (a sanitizer build) gets more time for each wait.
  const Ran demo = Shell("env -u OS2_INPUT -u OS2_ROOT -u OS2_DRIVES -u MMBASE OS2_HEADLESS=1 "
                         "OS2_INPUT_TIMEOUT=60 OS2_MEDIA_RATE=4M "
                         "OS2_SCREENLOG='" + screens.string() + "' DEMO_MACHINE='" +
                             Machine().string() + "' DEMO_WORK='" + (dir_ / "media").string() +
                             "' '" KEL_DEMO "/run' '" KEL_BUILD "' " + GetParam().media,
                         dir_ / "demo.out");
  ASSERT_EQ(demo.status, 0) << demo.out;
  EXPECT_TRUE(Contains(demo.out, "No terminal: installing unattended with the input script"))
      << demo.out;
  const std::string shown = ReadFile(screens);

  // The road as the user sees it: the main window with the product, the
  // disk prompt only from the media, TEMBRISK's success.
  EXPECT_TRUE(Contains(shown, "Kelvanor GIF Image Support"));
  EXPECT_TRUE(Contains(shown, "GIF I/O Procedure"));
  EXPECT_TRUE(Contains(shown, "Files would be installed to existing directory!"));
  // From the hard disk the status dialog comes and goes while no key is
  // taken, so no frame of it is logged; from the media it stands behind
  // the disk prompt.
  if (diskettes) {
    EXPECT_TRUE(Contains(shown, "Installation Status"));
  }
  EXPECT_EQ(Contains(shown, "Please insert disk 2 in drive A: and press Ok to"), diskettes);
  EXPECT_TRUE(Contains(shown, "The MMPMMMIO.INI file of your system has"));
  EXPECT_TRUE(Contains(shown, "has been backed up to MMPMMMIO.$$$"));
  EXPECT_FALSE(Contains(shown, "An error has occured while updating"));
  EXPECT_FALSE(Contains(shown, "Installation not successfull!"));
  // The closing hint names the sample where it was installed.
  EXPECT_TRUE(Contains(demo.out, "mmconv 'C:\\MMOS2\\IMAGES\\SUNSET.GIF' sunset.bmp")) << demo.out;

  // Every file of every feature, as it is on the media.
  const std::pair<const char*, const char*> files[] = {
      {"KELGIF1/IOPROC/QUARDEN.DLL", "C/MMOS2/DLL/QUARDEN.DLL"},
      {"KELGIF1/INSTALL/TEMBRISK.DLL", "C/MMOS2/INSTALL/TEMBRISK.DLL"},
      {"KELGIF2/SAMPLES/SUNSET.GIF", "C/MMOS2/IMAGES/SUNSET.GIF"},
      {"KELGIF2/SAMPLES/TILES.GIF", "C/MMOS2/IMAGES/TILES.GIF"},
      {"KELGIF2/TOOLS/mmconv", "C/MMOS2/TOOLS/mmconv"},
  };
  for (const auto& [from, to] : files) {
    ASSERT_TRUE(fs::exists(Machine(to))) << to;
    EXPECT_EQ(ReadFile(Machine(to)), ReadFile(Media(from))) << to;
  }

  // TEMBRISK registered the procedures and kept the original registry,
  // which the fresh machine had empty.
  const std::string registry = ReadFile(Machine("C/MMOS2/MMPMMMIO.INI"));
  EXPECT_TRUE(Contains(registry, "[GIF ]")) << registry;
  EXPECT_TRUE(Contains(registry, "QUARDEN"));
  EXPECT_TRUE(Contains(registry, "GIF_IOProc_Entry"));
  EXPECT_TRUE(Contains(registry, "MOLVENA"));
  ASSERT_TRUE(fs::exists(Machine("C/MMOS2/MMPMMMIO.$$$")));
  EXPECT_EQ(ReadFile(Machine("C/MMOS2/MMPMMMIO.$$$")), "");

  // The multimedia installer was started; it runs on in a session of its
  // own after install has ended, so its log may come a moment later.
  const fs::path minstallLog = Machine("C/MMOS2/MINSTALL.LOG");
  for (int i = 0; i < 100 && ReadFile(minstallLog).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(Contains(ReadFile(minstallLog), "MINSTALL started"));

  // The desktop folder and its program objects.
  std::string desktop;
  for (const auto& entry : fs::recursive_directory_iterator(Machine("C/DESKTOP")))
    if (entry.is_regular_file()) desktop += ReadFile(entry.path()) + "\n";
  for (const char* title : {"Kelvanor GIF Image Support", "Convert Sunset to BMP",
                            "Identify Tiles Picture", "MMIO Image Formats"})
    EXPECT_TRUE(Contains(desktop, title)) << title << " in\n" << desktop;
  EXPECT_TRUE(Contains(desktop, "EXENAME=C:\\MMOS2\\TOOLS\\mmconv")) << desktop;

  // MMIO finds "GIF " in the registry and loads QUARDEN.DLL from the LIBPATH.
  Ran listed = Mmconv("-l");
  ASSERT_EQ(listed.status, 0) << listed.out;
  EXPECT_TRUE(Contains(listed.out, "Compuserve GIF Image")) << listed.out;

  const fs::path converted = dir_ / "tiles.bmp";
  Ran run = Mmconv("'C:\\MMOS2\\IMAGES\\TILES.GIF' '" + converted.string() + "'");
  ASSERT_EQ(run.status, 0) << run.out;
  Pixels original, back;
  ASSERT_TRUE(ReadBmp(Media("pictures/TILES.BMP"), &original));
  ASSERT_TRUE(ReadBmp(converted, &back));
  EXPECT_EQ(back.width, original.width);
  EXPECT_EQ(back.height, original.height);
  EXPECT_TRUE(back.bgr == original.bgr) << "TILES.GIF reads back as the picture it was written from";

  // The installed copy of mmconv runs from where it landed.
  Ran identified = Mmconv("-i 'C:\\MMOS2\\IMAGES\\SUNSET.GIF'", Machine("C/MMOS2/TOOLS/mmconv"));
  ASSERT_EQ(identified.status, 0) << identified.out;
  EXPECT_TRUE(Contains(identified.out, "GIF ")) << identified.out;
  EXPECT_TRUE(Contains(identified.out, "160")) << identified.out;
  EXPECT_TRUE(Contains(identified.out, "100")) << identified.out;
}

// A target directory of the user's own: the closing hint names the sample
// picture there, where the installation put it.
TEST(DemoRun, TheClosingHintNamesTheTargetChosen) {
  const fs::path dir = fs::temp_directory_path() / ("kelvanor-demo-hint-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path keys = dir / "elsewhere.keys";
  {
    std::ofstream script(keys);
    script << "wait Available features:\nEnter\nEnter\nEnter\nTab\nTab\nTab\nTab\n";
    for (int i = 0; i < 8; ++i) script << "BSpace\n";  // C:\MMOS2
    script << "C:\\KELGIF\nEnter\nwait has been backed up to MMPMMMIO.$$$\nEnter\n";
  }
  const Ran demo = Shell("env -u OS2_ROOT -u OS2_DRIVES -u MMBASE OS2_HEADLESS=1 OS2_INPUT_TIMEOUT=60 "
                         "OS2_INPUT='" + keys.string() + "' DEMO_MACHINE='" + (dir / "machine").string() +
                             "' DEMO_WORK='" + (dir / "media").string() + "' '" KEL_DEMO "/run' '" KEL_BUILD "'",
                         dir / "demo.out");
  ASSERT_EQ(demo.status, 0) << demo.out;
  EXPECT_TRUE(fs::exists(dir / "machine" / "C" / "KELGIF" / "IMAGES" / "SUNSET.GIF")) << demo.out;
  EXPECT_TRUE(Contains(demo.out, "mmconv 'C:\\KELGIF\\IMAGES\\SUNSET.GIF' sunset.bmp")) << demo.out;
  fs::remove_all(dir);
}

// The README's captures, between their markers.
std::map<std::string, std::string> Captures(const std::string& text) {
  static const std::regex marked("<!-- capture ([a-z-]+) -->\n([^]*?)<!-- /capture -->");
  std::map<std::string, std::string> found;
  for (std::sregex_iterator m(text.begin(), text.end(), marked), end; m != end; ++m)
    found[(*m)[1]] = (*m)[2];
  return found;
}

// The sizes in KB go, and runs of blanks become one: the free space differs
// from one machine to the next, and a right-aligned number moves its
// neighbours.
std::string WithoutSizes(const std::string& text) {
  return std::regex_replace(std::regex_replace(text, std::regex("[0-9]+KB"), "KB"), std::regex(" +"), " ");
}

// demo/captures writes every capture of the README from a real run, and
// the README holds what a run shows today (the status dialog, caught in
// the middle of the copy, aside).
TEST(DemoCaptures, EveryCaptureComesFromARun) {
  const fs::path dir = fs::temp_directory_path() / ("kelvanor-captures-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string readme = ReadFile(KEL_README);
  const auto inReadme = Captures(readme);
  std::string stale = readme;
  for (const auto& [name, shot] : inReadme) {
    const std::string marker = "<!-- capture " + name + " -->\n";
    const size_t at = stale.find(marker) + marker.size();
    stale.replace(at, shot.size(), "stale\n");
  }
  const fs::path copy = dir / "README.md";
  std::ofstream(copy, std::ios::binary) << stale;
  const Ran run = Shell("env OS2_MEDIA_RATE=256K '" KEL_DEMO "/captures' '" KEL_BUILD "' '" + copy.string() + "'",
                        dir / "captures.out");
  ASSERT_EQ(run.status, 0) << run.out;
  const auto written = Captures(ReadFile(copy));
  const std::pair<const char*, const char*> shows[] = {
      {"main-window", "Available features:"},
      {"status", "Copying file:"},
      {"disk-prompt", "Please insert disk 2 in drive A:"},
      {"registered", "The MMPMMMIO.INI file of your system has"},
  };
  for (const auto& [name, text] : shows) {
    SCOPED_TRACE(name);
    ASSERT_EQ(written.count(name), 1u);
    EXPECT_TRUE(Contains(written.at(name), text)) << written.at(name);
    if (std::string(name) != "status") {
      EXPECT_EQ(WithoutSizes(written.at(name)), WithoutSizes(inReadme.at(name)))
          << "the README's capture is stale: run demo/captures";
    }
  }
  EXPECT_EQ(written.size(), inReadme.size());
  fs::remove_all(dir);
}

// demo/run replaces only a machine or media folder of its own: a file that
// DEMO_MACHINE or DEMO_WORK names by mistake stays as it was.
TEST(DemoRun, LeavesAFileNamedAsItsMachineOrMediaAlone) {
  const fs::path dir = fs::temp_directory_path() / ("kelvanor-demo-run-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path precious = dir / "notes.txt";
  for (const char* variable : {"DEMO_MACHINE", "DEMO_WORK"}) {
    std::ofstream(precious) << "keep me\n";
    const std::string other = std::string(variable) == "DEMO_MACHINE" ? "DEMO_WORK" : "DEMO_MACHINE";
    const Ran demo = Shell("env -u OS2_INPUT OS2_HEADLESS=1 OS2_INPUT_TIMEOUT=5 " + std::string(variable) +
                               "='" + precious.string() + "' " + other + "='" + (dir / "other").string() +
                               "' '" KEL_DEMO "/run' '" KEL_BUILD "'",
                           dir / "demo.out");
    EXPECT_NE(demo.status, 0) << variable << "\n" << demo.out;
    EXPECT_EQ(ReadFile(precious), "keep me\n") << variable << "\n" << demo.out;
  }
  fs::remove_all(dir);
}

void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }

INSTANTIATE_TEST_SUITE_P(From, RoadTest,
                         ::testing::Values(Road{"HardDisk", ""}, Road{"Diskettes", "diskettes"}),
                         [](const ::testing::TestParamInfo<Road>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
