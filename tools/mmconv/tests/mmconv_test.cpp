// mmconv run as a user runs it: conversions through QUARDEN (installed with
// -p), the command line's options and exit codes, standard input and output,
// several files at once, identification, the listing, and outputs that are
// replaced whole or not at all.
#include <gtest/gtest.h>

#include <cstdint>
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

std::string P(const char* name) { return (Dir() / name).string(); }

struct Outcome {
  int exitCode;
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// mmconv with QUARDEN installed for the run (unless the machine is to be
// asked), in the test's folder; redirect may feed standard input.
Outcome Mmconv(const std::string& args, const std::string& redirect = "", bool withProcedure = true) {
  const fs::path out = Dir() / "stdout", err = Dir() / "stderr";
  const std::string install = withProcedure ? std::string(" -p ") + QUARDEN_PATH : "";
  std::string command = "cd " + Dir().string() + " && " + MMCONV_PATH + install + " " + args + " " +
                        redirect + " >" + out.string() + " 2>" + err.string();
  return {ExitCodeOf(std::system(command.c_str())), Slurp(out), Slurp(err)};
}

int Python(const std::string& script) {
  const fs::path p = Dir() / "make.py";
  std::ofstream(p) << script;
  return std::system(("/usr/bin/python3 " + p.string()).c_str());
}

// Pictures made by Pillow: a 24-bit PPM whose colours are multiples of 8
// (so that they survive the reduction exactly), an 8-bit and a 1-bit BMP,
// a top-down BMP, a PGM, plain P3 and P2 maps, and Pillow's own GIFs, plain
// and interlaced.
void MakeInputs() {
  static bool made = false;
  if (made) return;
  ASSERT_EQ(Python("from PIL import Image\n"
                   "import struct\n"
                   "d = '" + Dir().string() + "/'\n"
                   "im = Image.new('RGB', (37, 21))\n"
                   "im.putdata([((x % 8) * 32, (y % 4) * 64, 200 if (x // 5 + y // 3) % 2 else 48)\n"
                   "            for y in range(21) for x in range(37)])\n"
                   "im.save(d + 'in.ppm')\n"
                   "im.quantize(200).save(d + 'in8.bmp')\n"
                   "im.convert('1').save(d + 'in1.bmp')\n"
                   "im.convert('L').save(d + 'in.pgm')\n"
                   "im.save(d + 'pillow.gif', interlace=False)\n"
                   "im.save(d + 'interlaced.gif')\n"
                   "b = bytearray(open(d + 'in8.bmp', 'rb').read())\n"
                   "open(d + 'rle.bmp', 'wb').write(b[:30] + b'\\x01' + b[31:])\n"
                   // The same 8-bit picture stored top row first.
                   "off = struct.unpack('<I', b[10:14])[0]; stride = (37 + 3) // 4 * 4\n"
                   "rows = [b[off + y * stride: off + (y + 1) * stride] for y in range(21)]\n"
                   "b[22:26] = struct.pack('<i', -21)\n"
                   "open(d + 'topdown.bmp', 'wb').write(bytes(b[:off]) + b''.join(reversed(rows)))\n"
                   "px = list(im.getdata())\n"
                   "open(d + 'plain.ppm', 'w').write('P3\\n# plain\\n37 21\\n255\\n' + '\\n'.join('%d %d %d' % p for p in px) + '\\n')\n"
                   // Maxval 15: every level scales back to a multiple of 17.
                   "grey = list(im.convert('L').getdata())\n"
                   "open(d + 'plain.pgm', 'w').write('P2 37 21 15\\n' + ' '.join(str(g * 15 // 255) for g in grey) + '\\n')\n"
                   "open(d + 'plain.expected', 'wb').write(bytes((g * 15 // 255) * 17 for g in grey))\n"),
            0);
  made = true;
}

// Pillow's pixels of each file, as RGB bytes (or grey with mode 'L'), all
// read in one run of Python.
std::vector<std::string> PillowPixels(const std::vector<fs::path>& files, const char* mode = "RGB") {
  std::string script = "from PIL import Image\n";
  for (size_t i = 0; i < files.size(); ++i) {
    const fs::path raw = Dir() / ("pixels" + std::to_string(i) + ".raw");
    fs::remove(raw);
    script += "open('" + raw.string() + "', 'wb').write(Image.open('" + files[i].string() + "').convert('" +
              mode + "').tobytes())\n";
  }
  EXPECT_EQ(Python(script), 0);
  std::vector<std::string> pixels;
  for (size_t i = 0; i < files.size(); ++i) pixels.push_back(Slurp(Dir() / ("pixels" + std::to_string(i) + ".raw")));
  return pixels;
}

std::string PillowPixels(const fs::path& file, const char* mode = "RGB") {
  return PillowPixels(std::vector<fs::path>{file}, mode)[0];
}

// No scratch file is left anywhere in the folder.
bool NoScratchLeft(const fs::path& dir = Dir()) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().string().find(".partial") != std::string::npos) return false;
  return true;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Mmconv, ConvertsBetweenEveryFormat) {
  MakeInputs();
  struct Case {
    const char* input;
    const char* through;
    const char* output;
  } cases[] = {{"in.ppm", "a.gif", "a.ppm"},       {"in8.bmp", "b.gif", "b.bmp"},
               {"in1.bmp", "c.gif", "c.bmp"},      {"in.ppm", "d.bmp", "d.gif"},
               {"topdown.bmp", "e.gif", "e.ppm"},  {"in.pgm", "f.gif", "f.bmp"},
               {"plain.ppm", "g.gif", "g.bmp"},    {"pillow.gif", "h.bmp", "h.gif"}};
  std::vector<fs::path> files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Outcome first = Mmconv(P(c.input) + " " + P(c.through));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    Outcome second = Mmconv(P(c.through) + " " + P(c.output));
    ASSERT_EQ(second.exitCode, 0) << second.err;
    files.insert(files.end(), {Dir() / c.input, Dir() / c.through, Dir() / c.output});
  }
  const std::vector<std::string> pixels = PillowPixels(files);
  for (size_t i = 0; i < files.size(); i += 3) {
    SCOPED_TRACE(files[i]);
    ASSERT_FALSE(pixels[i].empty());
    EXPECT_TRUE(pixels[i + 1] == pixels[i]);
    EXPECT_TRUE(pixels[i + 2] == pixels[i]);
  }
  // A plain PGM's levels are scaled from its maxval to 255.
  ASSERT_EQ(Mmconv(P("plain.pgm") + " " + P("p.gif")).exitCode, 0);
  EXPECT_TRUE(PillowPixels(Dir() / "p.gif", "L") == Slurp(Dir() / "plain.expected"));
  EXPECT_TRUE(NoScratchLeft());
}

TEST(Mmconv, TheInputFormatComesFromTheContentNotTheName) {
  MakeInputs();
  fs::copy_file(Dir() / "in8.bmp", Dir() / "looks.gif", fs::copy_options::overwrite_existing);
  fs::copy_file(Dir() / "pillow.gif", Dir() / "looks.ppm", fs::copy_options::overwrite_existing);
  // A version after "GIF" other than 87a or 89a is still the GIF procedure's
  // to take, as identification through MMIO takes it.
  std::string otherVersion = Slurp(Dir() / "pillow.gif");
  otherVersion.replace(3, 3, "90a");
  std::ofstream(Dir() / "version90a.gif", std::ios::binary) << otherVersion;
  const struct {
    const char* name;
    const char* samePixelsAs;
  } inputs[] = {{"looks.gif", "looks.gif"}, {"looks.ppm", "looks.ppm"},
                {"version90a.gif", "pillow.gif"}};
  for (const auto& input : inputs) {
    Outcome r = Mmconv(P(input.name) + " " + P("looks-out.bmp"));
    EXPECT_EQ(r.exitCode, 0) << input.name << ": " << r.err;
    EXPECT_TRUE(PillowPixels(Dir() / "looks-out.bmp") == PillowPixels(Dir() / input.samePixelsAs))
        << input.name;
  }
  // -f names the output's format whatever its name.
  ASSERT_EQ(Mmconv("-f gif " + P("in8.bmp") + " " + P("named.bmp")).exitCode, 0);
  EXPECT_EQ(Slurp(Dir() / "named.bmp").substr(0, 6), "GIF87a");
}

TEST(Mmconv, CommandLineOptionsAndExitCodes) {
  MakeInputs();
  fs::create_directories(Dir() / "cl");
  fs::copy_file(Dir() / "in.ppm", Dir() / "-dash.ppm", fs::copy_options::overwrite_existing);
  struct Case {
    std::string args;
    int exitCode;
    const char* out;  // a part of standard output
    const char* err;  // a part of standard error ("" for none at all)
  } cases[] = {
      {"--help", 0, "usage: mmconv", ""},
      {"-h", 0, "Exit status:", ""},
      {"--version", 0, "mmconv ", ""},
      {"-V", 0, "mmconv ", ""},
      {"-x in.ppm a.gif", 2, "", "unknown option '-x'"},
      {"--bogus", 2, "", "unknown option '--bogus'"},
      {"--quiet=yes in.ppm a.gif", 2, "", "option '--quiet' takes no value"},
      {"in.ppm a.gif -o", 2, "", "option '-o' needs a value"},
      {"-f jpg in.ppm a.gif", 2, "", "unknown output format 'jpg'"},
      {"-j 0 -o cl -f gif in.ppm", 2, "", "-j needs a number"},
      {"", 2, "", "no files given"},
      {"in.ppm", 2, "", "give INPUT and OUTPUT"},
      {"in.ppm a.gif b.gif", 2, "", "give INPUT and OUTPUT"},
      {"in.ppm out.jpg", 2, "", "unknown picture format"},
      {"in.ppm -", 2, "", "standard output needs the format"},
      {"-i", 2, "", "-i needs a file"},
      {"-l in.ppm", 2, "", "-l takes no files"},
      {"-i -l in.ppm", 2, "", "one is chosen"},
      {"-o cl in.ppm", 2, "", "-o needs the output format"},
      {"-o cl -f gif - ", 2, "", "standard input has no name"},
      {"-o cl -f bmp in.ppm in.pgm", 2, "", "would both be written to cl/in.bmp"},
      {"-o nowhere -f bmp in.ppm", 1, "", "nowhere: folder not found (error 3)"},
      {"-- -dash.ppm dash.bmp", 0, "", ""},
      {"-fgif in.ppm attached.out", 0, "", ""},
      {"--format=bmp --jobs=3 in.ppm equals.out", 0, "", ""},
      {"none.gif x.bmp", 1, "", "none.gif: file not found (error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = Mmconv(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_TRUE(Has(r.out, c.out)) << r.out;
    if (*c.err) {
      EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    if (c.exitCode == 2) {
      EXPECT_TRUE(Has(r.err, "Try 'mmconv --help'")) << r.err;
    }
  }
  EXPECT_TRUE(fs::exists(Dir() / "dash.bmp"));
  EXPECT_EQ(Slurp(Dir() / "attached.out").substr(0, 6), "GIF87a");
  EXPECT_EQ(Slurp(Dir() / "equals.out").substr(0, 2), "BM");
  EXPECT_TRUE(fs::is_empty(Dir() / "cl"));
  // The help names every exit code it can end with.
  const std::string help = Mmconv("--help").out;
  for (const char* part : {"0 when", "1 when", "2 for"}) EXPECT_TRUE(Has(help, part)) << part;
}

TEST(Mmconv, StandardInputAndOutput) {
  MakeInputs();
  ASSERT_EQ(Mmconv("in8.bmp file.gif").exitCode, 0);
  ASSERT_EQ(Mmconv("file.gif file.ppm").exitCode, 0);
  struct Case {
    std::string args, redirect;
    const char* sameAs;  // the file the standard output must equal, or "" when it goes to a file
    const char* written;
  } cases[] = {
      {"- - -f gif", "< in8.bmp", "file.gif", ""},
      {"file.gif - -f ppm", "", "file.ppm", ""},
      {"- - -f ppm", "< file.gif", "file.ppm", ""},
      {"- stdin.gif", "< in8.bmp", "", "stdin.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.redirect);
    Outcome r = Mmconv(c.args, c.redirect);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (*c.sameAs) {
      EXPECT_TRUE(r.out == Slurp(Dir() / c.sameAs)) << r.out.size() << " bytes";
    }
    if (*c.written) {
      EXPECT_TRUE(Slurp(Dir() / c.written) == Slurp(Dir() / "file.gif"));
    }
  }
  Outcome id = Mmconv("-i -", "< file.gif");
  EXPECT_EQ(id.exitCode, 0) << id.err;
  EXPECT_TRUE(Has(id.out, "File: -\nFourCC: GIF")) << id.out;
  Outcome empty = Mmconv("- x.bmp", "< /dev/null");
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_TRUE(Has(empty.err, "-: not a picture mmconv reads")) << empty.err;
}

TEST(Mmconv, SeveralFilesAtOnceWithOneFailing) {
  MakeInputs();
  const fs::path out = Dir() / "many";
  fs::create_directories(out);
  std::ofstream(Dir() / "broken.bmp") << "BM but nothing more";
  const std::string files = "in.ppm in8.bmp broken.bmp in1.bmp topdown.bmp pillow.gif";
  Outcome r = Mmconv("-o many -f gif " + files);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "mmconv: broken.bmp: ")) << r.err;
  EXPECT_TRUE(Has(r.err, "mmconv: 5 of 6 files converted, 1 failed\n")) << r.err;
  const std::vector<std::pair<const char*, const char*>> made = {
      {"in.gif", "in.ppm"}, {"in8.gif", "in8.bmp"}, {"in1.gif", "in1.bmp"}, {"topdown.gif", "topdown.bmp"},
      {"pillow.gif", "pillow.gif"}};
  std::vector<fs::path> pairs;
  for (const auto& [name, source] : made) pairs.insert(pairs.end(), {out / name, Dir() / source});
  const std::vector<std::string> pixels = PillowPixels(pairs);
  for (size_t i = 0; i < pairs.size(); i += 2) EXPECT_TRUE(pixels[i] == pixels[i + 1]) << pairs[i];
  EXPECT_FALSE(fs::exists(out / "broken.gif"));
  EXPECT_TRUE(NoScratchLeft());
  // All well: exit 0 and the summary; -q keeps it quiet, -v names each file.
  Outcome good = Mmconv("-o many -f bmp in.ppm in8.bmp");
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_EQ(good.err, "mmconv: 2 of 2 files converted\n");
  Outcome quiet = Mmconv("-q -j 1 -o many -f bmp in.ppm in8.bmp");
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
  Outcome verbose = Mmconv("-qv -o many -f ppm in8.bmp");
  EXPECT_EQ(verbose.err, "in8.bmp -> many/in8.ppm\n");
}

TEST(Mmconv, IdentifiesEveryFormatItReads) {
  MakeInputs();
  ASSERT_EQ(Mmconv("in8.bmp id.gif").exitCode, 0);
  struct Case {
    const char* file;
    std::vector<const char*> lines;
  } cases[] = {
      {"id.gif", {"FourCC: GIF", "Format: Compuserve GIF Image", "Width: 37", "Height: 21", "Bits: 24",
                  "Version: GIF87a", "Global table: 256 colours", "File bits: 8"}},
      {"interlaced.gif", {"Bits: 24", "File bits: 6 (64 colours", "Interlaced: yes"}},
      {"in8.bmp", {"Format: BMP", "Width: 37", "Bits: 8", "Colours: 256 (palette)"}},
      {"in1.bmp", {"Bits: 1", "Colours: 2 (palette)"}},
      {"topdown.bmp", {"Format: BMP", "Height: 21"}},
      {"in.ppm", {"Format: PPM (P6, binary)", "Bits: 24"}},
      {"plain.ppm", {"Format: PPM (P3, plain)"}},
      {"in.pgm", {"Format: PGM (P5, binary)", "Bits: 8", "256 grey levels"}},
      {"plain.pgm", {"Format: PGM (P2, plain)", "Width: 37"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Outcome r = Mmconv(std::string("-i ") + c.file);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, std::string("File: ") + c.file + "\n")) << r.out;
    for (const char* line : c.lines) EXPECT_TRUE(Has(r.out, line)) << line << " in\n" << r.out;
  }
  // The entry named after the module; several files, one of them missing.
  Outcome named = Mmconv("-p " + std::string(QUARDEN_PATH) + ":GIF_IOProc_Entry -i id.gif", "", false);
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.out, Mmconv("-i id.gif").out);
  Outcome some = Mmconv("-i in.ppm none.bmp in8.bmp");
  EXPECT_EQ(some.exitCode, 1);
  EXPECT_TRUE(Has(some.out, "File: in.ppm")) << some.out;
  EXPECT_TRUE(Has(some.out, "File: in8.bmp")) << some.out;
  EXPECT_TRUE(Has(some.err, "none.bmp: file not found (error 2)")) << some.err;
  Outcome list = Mmconv("-l");
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(Has(list.out, "GIF   Compuserve GIF Image")) << list.out;
  EXPECT_TRUE(Has(list.out, "read-translated")) << list.out;
}

TEST(Mmconv, AMachineWithoutTheProcedureGetsAHint) {
  MakeInputs();
  // A machine laid out on first use has a registry without procedures: its
  // listing is empty but no failure, and a GIF cannot be read.
  const std::string empty = "OS2_ROOT=" + (Dir() / "empty-machine").string();
  const std::string command = "cd " + Dir().string() + " && " + empty + " " + MMCONV_PATH;
  auto runEmpty = [&](const std::string& args) {
    const fs::path out = Dir() / "stdout", err = Dir() / "stderr";
    int status = std::system((command + " " + args + " >" + out.string() + " 2>" + err.string()).c_str());
    return Outcome{ExitCodeOf(status), Slurp(out), Slurp(err)};
  };
  Outcome listed = runEmpty("-l");
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "No I/O procedures are known.\n");
  EXPECT_EQ(listed.err, "");
  for (const char* args : {"pillow.gif x.bmp", "-i pillow.gif"}) {
    SCOPED_TRACE(args);
    Outcome r = runEmpty(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, "pillow.gif: no file-format procedure takes this file (MMIO error 6537)")) << r.err;
    EXPECT_TRUE(Has(r.err, "-p ")) << r.err;
    EXPECT_TRUE(Has(r.err, "QUARDEN.DLL")) << r.err;
    EXPECT_TRUE(Has(r.err, "OS2_ROOT=")) << r.err;
  }
  // A file that is no picture gets no such hint.
  std::ofstream(Dir() / "text.gif") << "this is not a picture at all";
  Outcome text = runEmpty("-i text.gif");
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_FALSE(Has(text.err, "QUARDEN")) << text.err;
  EXPECT_FALSE(fs::exists(Dir() / "x.bmp"));
}

TEST(Mmconv, FailuresNameTheFileAndLeaveNoOutput) {
  MakeInputs();
  ASSERT_EQ(Mmconv("in.ppm a.gif").exitCode, 0);
  std::ofstream(Dir() / "cut.gif", std::ios::binary) << Slurp(Dir() / "a.gif").substr(0, 900);
  std::ofstream(Dir() / "text.gif") << "this is not a picture at all";
  std::ofstream(Dir() / "cut.bmp", std::ios::binary) << Slurp(Dir() / "in8.bmp").substr(0, 800);
  std::ofstream(Dir() / "existing.bmp") << "an older picture";
  {
    // A 24-bit BMP of 2.4 GiB whose top rows, which a PPM takes first, lie
    // past what the file pointer (a LONG) reaches. Its pixels are a hole of
    // the file system: no disk is used, nothing but the header is read.
    const uint32_t width = 65535, height = 13000, stride = (width * 3 + 3) / 4 * 4;
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; ++i) header[at + i] = uint8_t(v >> (8 * i));
    };
    put32(10, sizeof header);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    header[26] = 1;
    header[28] = 24;
    std::ofstream(Dir() / "big.bmp", std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    fs::resize_file(Dir() / "big.bmp", sizeof header + uint64_t(stride) * height);
  }
  struct Case {
    std::string args, file, words;
  } cases[] = {
      {"big.bmp x.ppm", "big.bmp", "too large"},
      {"cut.gif x.bmp", "cut.gif", "GIF"},
      {"text.gif x.ppm", "text.gif", "not a picture mmconv reads"},
      {"rle.bmp x.gif", "rle.bmp", "compressed"},
      {"cut.bmp x.gif", "cut.bmp", "cut short"},
      {"in.ppm nowhere/x.gif", "nowhere/x.gif", "folder not found (error 3)"},
      {"cut.gif existing.bmp", "cut.gif", "GIF"},
      {"-p " + std::string(QUARDEN_PATH) + ":NoSuchEntry in.ppm x.gif", "NoSuchEntry", "no entry"},
      {"-p NOSUCH.DLL in.ppm x.gif", "NOSUCH", "cannot load the module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = Mmconv(c.args, "", c.args.rfind("-p ", 0) != 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, "mmconv: ")) << r.err;
    EXPECT_TRUE(Has(r.err, c.file)) << r.err;
    EXPECT_TRUE(Has(r.err, c.words)) << r.err;
  }
  for (const char* name : {"x.bmp", "x.ppm", "x.gif"}) EXPECT_FALSE(fs::exists(Dir() / name)) << name;
  EXPECT_EQ(Slurp(Dir() / "existing.bmp"), "an older picture");
  EXPECT_TRUE(NoScratchLeft());
}

// A large output is flushed to the disk behind its writing; a flush that
// fails there fails the conversion as the final one would, and the target
// keeps its old content.
TEST(Mmconv, AFlushFailingBehindTheWritingFailsTheConversion) {
  ASSERT_EQ(Python("from PIL import Image\n"
                   "Image.new('RGB', (2048, 1536), (40, 80, 120)).save('" + P("large.ppm") + "')\n"),
            0);
  ASSERT_EQ(Mmconv("large.ppm large.bmp").exitCode, 0);  // 9 MiB, past the first flush behind
  std::ofstream(Dir() / "kept.bmp") << "an older picture";
  setenv("OS2_FAULT", "DosResetBuffer:29:1", 1);
  Outcome r = Mmconv("large.ppm kept.bmp");
  unsetenv("OS2_FAULT");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "kept.bmp: write fault (error 29)")) << r.err;
  EXPECT_EQ(Slurp(Dir() / "kept.bmp"), "an older picture");
  EXPECT_TRUE(NoScratchLeft());
}

// Sixteen runs write one output at once: each ends as it says, and the file
// left is one whole conversion, never a mixture, a part or nothing.
TEST(Mmconv, RunsWritingOneOutputAtOnceLeaveOneWholeFile) {
  MakeInputs();
  ASSERT_EQ(Python("from PIL import Image\nimport random\nr = random.Random(5)\n"
                   "im = Image.new('RGB', (400, 300))\n"
                   "im.putdata([(r.randrange(256), r.randrange(256), r.randrange(256)) for _ in range(400 * 300)])\n"
                   "im.save('" + P("noise.ppm") + "')\n"),
            0);
  ASSERT_EQ(Mmconv("noise.ppm reference.gif").exitCode, 0);
  std::ofstream(Dir() / "shared.gif") << "an older picture";
  std::string script = "cd " + Dir().string() + "\nfor i in $(seq 16); do\n  (" + MMCONV_PATH + " -p " +
                       QUARDEN_PATH + " noise.ppm shared.gif 2>err.$i; echo $? >rc.$i) &\ndone\nwait\n";
  std::ofstream(Dir() / "race.sh") << script;
  ASSERT_EQ(std::system(("/bin/sh " + P("race.sh")).c_str()), 0);
  int succeeded = 0;
  for (int i = 1; i <= 16; ++i) {
    const std::string rc = Slurp(Dir() / ("rc." + std::to_string(i)));
    const std::string err = Slurp(Dir() / ("err." + std::to_string(i)));
    if (rc == "0\n") {
      ++succeeded;
      EXPECT_EQ(err, "");
    } else {
      // A run that could not put its file in place says so.
      EXPECT_TRUE(Has(err, "shared.gif: ")) << rc << err;
    }
  }
  EXPECT_GE(succeeded, 1);
  EXPECT_TRUE(Slurp(Dir() / "shared.gif") == Slurp(Dir() / "reference.gif"));
  EXPECT_TRUE(NoScratchLeft());
}

}  // namespace
