// mmconv: converts pictures through MMIO. GIF goes through the "GIF " I/O
// procedure (found in MMIO's registry, or installed for this run with -p);
// BMP, PPM and PGM are read and written here. The command line follows the
// image tools of the host: options anywhere, "--", "-" for standard input
// and output, several files converted at once.
#include <os2/doscalls.h>
#include <os2/mmio.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Ascii.h"
#include "files.h"
#include "picture.h"

#ifndef MMCONV_VERSION
// Used only when the build does not define the macro itself, so that -V has something to print in
// either case.
#define MMCONV_VERSION "unknown"
#endif

namespace {

// The same code that gif_mmio.cpp opens GIFs with. InstallProcedure registers the module's entry
// under it, so the two must stay equal or a procedure given with -p would not be the one asked
// for.
const FOURCC kGif = mmioFOURCC('G', 'I', 'F', ' ');

// For work that was tried and failed. kExitUsage is for a command line that is refused before any
// file is converted; scripts can tell the two apart.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: mmconv [OPTIONS] INPUT OUTPUT\n"
    "       mmconv [OPTIONS] -o DIR -f FORMAT FILE...\n"
    "       mmconv [OPTIONS] -i FILE...\n"
    "       mmconv [OPTIONS] -l\n";

const char kHelp[] =
    "Converts pictures through MMIO: GIF by MMIO's \"GIF \" I/O procedure, BMP, PPM and PGM\n"
    "by mmconv itself. The input's format is found from its content; the output's from -f\n"
    "or OUTPUT's extension (.gif, .bmp, .ppm). \"-\" is standard input or standard output.\n"
    "\n"
    "  -o, --output-dir DIR    convert each FILE into DIR, under its name with the format's\n"
    "                          extension; the files are converted at once on every processor\n"
    "  -f, --format FORMAT     the output format: gif, bmp or ppm\n"
    "  -j, --jobs N            convert at most N files at once (default: one a processor)\n"
    "  -i, --identify          say what each FILE is instead of converting it\n"
    "  -l, --list              list the I/O procedures MMIO knows\n"
    "  -p, --module MODULE[:ENTRY]\n"
    "                          install the \"GIF \" procedure from MODULE for this run (entry\n"
    "                          GIF_IOProc_Entry unless named); without it MMIO's registry is asked\n"
    "  -q, --quiet             no summary line after several files\n"
    "  -v, --verbose           a line for each file converted\n"
    "  -h, --help              this text\n"
    "  -V, --version           mmconv's version\n"
    "  --                      what follows are files, even when it begins with '-'\n"
    "\n"
    "Reads GIF (the first image, through MMIO), BMP (uncompressed, 1, 4, 8 or 24 bits), PPM\n"
    "and PGM (binary P6 and P5, plain P3 and P2). Writes GIF87a (a 24-bit picture reduced to\n"
    "256 colours, a 1-, 4- or 8-bit BMP and a PGM at its own depth), BMP (24 bits) and PPM (P6).\n"
    "An existing output is replaced only by a whole new file; a failed conversion leaves it\n"
    "as it was and leaves nothing else behind.\n"
    "\n"
    "Exit status: 0 when every file was converted (or identified, or listed); 1 when one or\n"
    "more could not be, each named with the reason on standard error; 2 for a usage error.\n";

// Filled by ParseCommandLine and only read afterwards, which is why the workers of ConvertMany can
// share it without a lock.
struct Options {
  std::string module;
  std::string outputDir;
  // Empty until -f is given; main then goes by the extension of OUTPUT, while ConvertMany insists
  // on -f.
  std::optional<Format> format;
  // 0 means that -j was not given and stands for one job a processor; -j itself refuses 0.
  unsigned jobs = 0;
  bool identify = false, list = false, quiet = false, verbose = false;
  // In the order of the command line. Without -i, -l or -o there are exactly two: [0] is the input
  // and [1] the output.
  std::vector<std::string> files;
};

// Held for one whole line by Say, as the workers of ConvertMany report at the same time.
std::mutex g_printLock;

void Say(FILE* stream, const std::string& line) {
  std::lock_guard hold(g_printLock);
  std::fprintf(stream, "%s\n", line.c_str());
}

// Answers the exit code, so that a caller can print and leave in one return statement. It writes
// without g_printLock, so it may only be called while no worker is running.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "mmconv: %s\nTry 'mmconv --help' for more information.\n", what.c_str());
  return kExitUsage;
}

// Serves both as the extension of output files and as the name that -f accepts. Formats that are
// only read, such as PGM, give an empty string.
const char* ExtensionOf(Format f) {
  switch (f) {
    case Format::Gif: return "gif";
    case Format::Bmp: return "bmp";
    case Format::Ppm: return "ppm";
    default: return "";
  }
}

// The list in the loop is the set of formats that can be written. "GIF" and "gif" both match;
// "pgm" gives nothing, though PGM can be read.
std::optional<Format> OutputFormatNamed(std::string_view name) {
  for (Format f : {Format::Gif, Format::Bmp, Format::Ppm})
    if (EqualsIgnoreCase(name, ExtensionOf(f))) return f;
  return std::nullopt;
}

// A dot counts only when it comes after the last separator. In "a.b/cat" the dot is at 1 and the
// slash at 3, so the name has no extension; "C:cat.gif" has its colon at 1 and its dot at 5 and
// gives GIF. "-" has no dot and gives nothing.
std::optional<Format> OutputFormatOfName(const std::string& name) {
  const size_t dot = name.find_last_of('.'), slash = name.find_last_of("\\/:");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  return OutputFormatNamed(name.substr(dot + 1));
}

// ---- The command line ------------------------------------------------------------
// Answers -1 when the options are good, else the exit code to end with.
int ParseCommandLine(int argc, char** argv, Options* o) {
  struct OptionForm {
    char letter;
    const char* name;
    bool takesValue;
  };
  // Both the long and the short spelling are looked up here, and apply then switches on the
  // letter. A new option needs a row here and a case there; a row alone would be accepted and do
  // nothing.
  static const OptionForm kOptionForms[] = {
      {'o', "output-dir", true}, {'f', "format", true},  {'j', "jobs", true},     {'p', "module", true},
      {'i', "identify", false},  {'l', "list", false},   {'q', "quiet", false},   {'v', "verbose", false},
      {'h', "help", false},      {'V', "version", false},
  };
  // Carries out one option. It answers -1 to go on parsing, or an exit code that ends the program:
  // 0 after -h or -V, 2 after a bad value. shown is the option as the user spelled it, for the
  // messages.
  auto apply = [&](const OptionForm& s, const std::string& shown, const std::string& value) -> int {
    switch (s.letter) {
      case 'o': o->outputDir = value; break;
      case 'p': o->module = value; break;
      case 'f':
        o->format = OutputFormatNamed(value);
        if (!o->format) return UsageError("unknown output format '" + value + "' for " + shown + " (gif, bmp or ppm)");
        break;
      case 'j': {
        char* end = nullptr;
        unsigned long n = std::strtoul(value.c_str(), &end, 10);
        // *end is not zero when something follows the digits, as in "4x". strtoul turns "-1" into
        // a huge unsigned number and answers its largest value on overflow, so the upper limit
        // refuses both.
        if (value.empty() || *end || n < 1 || n > 1024)
          return UsageError(shown + " needs a number from 1 to 1024, not '" + value + "'");
        o->jobs = unsigned(n);
        break;
      }
      case 'i': o->identify = true; break;
      case 'l': o->list = true; break;
      case 'q': o->quiet = true; break;
      case 'v': o->verbose = true; break;
      case 'h':
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
      case 'V': std::printf("mmconv %s (Kelvanor)\n", MMCONV_VERSION); return 0;
    }
    return -1;
  };
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is standard input or output, not an option. The test for an empty argument must
    // come before arg[0] is looked at; such an argument is kept as a file name.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      o->files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg.rfind("--", 0) == 0) {
      // For "--format=gif" eq is 8, so the name is the 6 characters from 2, "format", and the
      // value is what follows from 9. Without a '=' the name runs to the end of the word.
      const size_t eq = arg.find('=');
      const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const OptionForm* s = nullptr;
      for (const OptionForm& k : kOptionForms)
        if (name == k.name) s = &k;
      if (!s) return UsageError("unknown option '" + arg.substr(0, eq) + "'");
      const std::string shown = "--" + name;
      std::string value;
      // The value comes from behind the '=' or else from the next argument, which ++i takes out of
      // the outer loop. That argument is taken even when it begins with '-'. A flag given a value
      // is refused instead of losing it silently.
      if (s->takesValue) {
        if (eq != std::string::npos) value = arg.substr(eq + 1);
        else if (i + 1 < argc) value = argv[++i];
        else return UsageError("option '" + shown + "' needs a value");
      } else if (eq != std::string::npos) {
        return UsageError("option '" + shown + "' takes no value");
      }
      // Options take effect from left to right, so --help ends the run with 0 before a wrong
      // option behind it is seen, while a wrong one in front of it ends the run with 2.
      if (int code = apply(*s, shown, value); code >= 0) return code;
    } else {
      // Short options, several flags in one word; a value follows in the
      // same word or as the next argument.
      for (size_t at = 1; at < arg.size(); ++at) {
        const OptionForm* s = nullptr;
        for (const OptionForm& k : kOptionForms)
          if (arg[at] == k.letter) s = &k;
        const std::string shown = std::string("-") + arg[at];
        if (!s) return UsageError("unknown option '" + shown + "'");
        std::string value;
        // An option with a value uses up the rest of the word. "-vfgif" sets v, then gives f the
        // value "gif"; in "-vf gif" nothing is left after f, so the next argument is taken.
        if (s->takesValue) {
          if (at + 1 < arg.size()) value = arg.substr(at + 1);
          else if (i + 1 < argc) value = argv[++i];
          else return UsageError("option '" + shown + "' needs a value");
          // Ends the loop over this word; the value's own characters would otherwise be read as
          // further options.
          at = arg.size();
        }
        if (int code = apply(*s, shown, value); code >= 0) return code;
      }
    }
  }
  return -1;
}

// ---- The procedure of this run -----------------------------------------------------
std::string InstallProcedure(const std::string& argument) {
  // MODULE[:ENTRY]; a colon right after a drive letter belongs to the path.
  std::string module = argument, entry = "GIF_IOProc_Entry";
  // The last colon is the one that can split off an entry. "C:\X.DLL" has its only colon at 1 and
  // stays whole; "C:\X.DLL:Entry" has its last at 8 and gives "C:\X.DLL" and "Entry".
  size_t colon = argument.find_last_of(':');
  if (colon != std::string::npos && colon > 1) {
    module = argument.substr(0, colon);
    entry = argument.substr(colon + 1);
  }
  CHAR failed[CCHMAXPATH] = {};
  // The handle is not kept and the module is not freed, so the procedure's code stays loaded for
  // as long as MMIO may call it.
  HMODULE hmod = 0;
  if (APIRET rc = DosLoadModule(failed, sizeof failed, module.c_str(), &hmod))
    return module + ": cannot load the module: " + DosReason(rc);
  PFN proc = nullptr;
  if (APIRET rc = DosQueryProcAddr(hmod, 0, entry.c_str(), &proc))
    return module + ": no entry " + entry + ": " + DosReason(rc);
  // Must happen before the first GIF is opened or the procedures are listed; main calls this ahead
  // of every way of running.
  mmioInstallIOProc(kGif, reinterpret_cast<PMMIOPROC>(reinterpret_cast<void*>(proc)), MMIO_INSTALLPROC);
  return {};
}

// ---- Converting -----------------------------------------------------------------------
// Answers "" or the message: the file at fault and the reason.
std::string Convert(const std::string& inputName, const std::string& outputName, Format to) {
  // The order of the declarations matters on the early returns: locals are destroyed last to
  // first, so the writer goes before the output it points to, and the reader before the input.
  Input input;
  if (std::string e = input.Open(inputName); !e.empty()) return inputName + ": " + e;
  std::unique_ptr<PictureReader> reader;
  std::string e;
  // The content decides, not the name: a BMP called cat.gif is read as a BMP.
  const Format from = SniffFormat(input.Head());
  switch (from) {
    case Format::Gif: e = OpenGif(&input, &reader); break;
    case Format::Bmp: e = OpenBmp(&input, &reader); break;
    case Format::Ppm:
    case Format::Pgm: e = OpenPnm(&input, &reader); break;
    case Format::Unknown: e = "not a picture mmconv reads (GIF, BMP, PPM or PGM)"; break;
  }
  if (!e.empty()) return inputName + ": " + e;

  // Opened only once the reader has accepted the input, so an input that cannot be read never gets
  // as far as the output's name.
  Output output;
  if (std::string e = output.Open(outputName); !e.empty()) return outputName + ": " + e;
  std::unique_ptr<PictureWriter> writer =
      to == Format::Gif ? GifWriter(&output) : to == Format::Bmp ? BmpWriter(&output) : PpmWriter(&output);
  // Set by CopyRows, which drives both sides, so that the message names the file that caused the
  // failure.
  bool readerAtFault = false;
  e = CopyRows(reader.get(), writer.get(), &readerAtFault);
  if (!e.empty()) return (readerAtFault ? inputName : outputName) + ": " + e;
  // Nothing holds either file open when the new one takes its place, as
  // the input may be the very file it replaces.
  writer.reset();
  // The destructor of the GIF reader closes its MMIO handle, so this has to come before Commit
  // puts the new file in place.
  reader.reset();
  input.Close();
  // Reached only when all rows were copied; each failure above returns without committing.
  if (std::string e = output.Commit(); !e.empty()) return outputName + ": " + e;
  return {};
}

// The name of FILE's conversion in DIR.
std::string OutputNameIn(const std::string& dir, const std::string& file, Format to) {
  // With no separator find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
  // name. "pics/cat.tar.gif" becomes "cat.tar.gif", and below loses only its last extension: with
  // DIR "out" and BMP the result is "out/cat.tar.bmp".
  std::string base = file.substr(file.find_last_of("\\/:") + 1);
  const size_t dot = base.find_last_of('.');
  // A dot at the very start is part of the name, so ".gif" is kept whole rather than cut down to
  // nothing.
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  // An empty DIR is treated as if it ended in a separator, so none is added and the result does
  // not turn into a path from the root.
  const char last = dir.empty() ? '/' : dir.back();
  return dir + (last == '/' || last == '\\' || last == ':' ? "" : "/") + base + "." + ExtensionOf(to);
}

// Converts every file into the one folder. All refusals come before the first conversion; after
// that a failed file is reported and counted, and the others still go on.
int ConvertMany(const Options& o) {
  if (!o.format) return UsageError("-o needs the output format: -f gif, bmp or ppm");
  std::vector<std::string> outputs;
  for (const std::string& f : o.files) {
    if (f == "-") return UsageError("standard input has no name to convert into " + o.outputDir + "; give INPUT OUTPUT");
    // outputs[i] belongs to o.files[i]; the workers rely on both having the same order and length.
    outputs.push_back(OutputNameIn(o.outputDir, f, *o.format));
  }
  // Names of files match without regard to case on this platform, so two
  // inputs that would write one output are refused before anything is done.
  for (size_t i = 0; i < outputs.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (EqualsIgnoreCase(outputs[i], outputs[j]))
        return UsageError(o.files[j] + " and " + o.files[i] + " would both be written to " + outputs[i]);
  FILESTATUS3 status;
  // Asked once here, so that a missing folder gives one message rather than one for each file.
  // "File not found" is reworded as "path not found", since it is a folder that was named.
  if (APIRET rc = DosQueryPathInfo(o.outputDir.c_str(), FIL_STANDARD, &status, sizeof status)) {
    Say(stderr, "mmconv: " + o.outputDir + ": " + DosReason(rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc));
    return kExitFailed;
  }
  if (!(status.attrFile & FILE_DIRECTORY)) {
    Say(stderr, "mmconv: " + o.outputDir + ": not a folder");
    return kExitFailed;
  }

  // next hands out the files: each next++ gives an index to exactly one worker, so no file is
  // converted twice and a slow one holds up only its own worker. failed is atomic because several
  // workers may raise it at once.
  std::atomic<size_t> next{0}, failed{0};
  auto work = [&] {
    // Each worker ends by drawing one index past the end, so next finishes above the number of
    // files; it must not be used as a count of work done.
    for (size_t i; (i = next++) < o.files.size();) {
      std::string e = Convert(o.files[i], outputs[i], *o.format);
      if (!e.empty()) {
        ++failed;
        Say(stderr, "mmconv: " + e);
      } else if (o.verbose) {
        Say(stderr, o.files[i] + " -> " + outputs[i]);
      }
    }
  };
  // hardware_concurrency may answer 0 when it does not know, hence the floor of 1.
  unsigned jobs = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = unsigned(std::min<size_t>(jobs, o.files.size()));
  std::vector<std::thread> workers;
  // Counts from 1 because the calling thread works too. With 8 processors and 3 files jobs is 3,
  // so two threads are started and the third share is done here.
  for (unsigned j = 1; j < jobs; ++j) workers.emplace_back(work);
  work();
  // The threads use next, failed and outputs by reference, so they must have ended before the
  // total is read and before this function returns.
  for (std::thread& t : workers) t.join();

  const size_t total = o.files.size(), bad = failed;
  if (!o.quiet) {
    std::string line = "mmconv: " + std::to_string(total - bad) + " of " + std::to_string(total) +
                       (total == 1 ? " file" : " files") + " converted";
    if (bad) line += ", " + std::to_string(bad) + " failed";
    Say(stderr, line);
  }
  return bad ? kExitFailed : 0;
}

// ---- Identifying and listing --------------------------------------------------------------
std::string Identify(const std::string& name, std::string* text) {
  Input input;
  if (std::string e = input.Open(name); !e.empty()) return e;
  const Format format = SniffFormat(input.Head());
  // Unknown content goes to MMIO as well as GIF, since a registered procedure may recognise what
  // SniffFormat does not.
  if (format != Format::Bmp && format != Format::Ppm && format != Format::Pgm)
    return IdentifyThroughMmio(&input, format == Format::Gif, text);
  // For PPM and PGM this is the digit after the 'P': '2' and '3' are the plain forms, '5' and '6'
  // the binary ones. It is not used for a BMP.
  const char variant = input.Head()[1];
  std::unique_ptr<PictureReader> reader;
  std::string e = format == Format::Bmp ? OpenBmp(&input, &reader) : OpenPnm(&input, &reader);
  if (!e.empty()) return e;
  const PictureInfo& p = reader->Info();
  *text = "Format: ";
  *text += format == Format::Bmp ? "BMP" : std::string(format == Format::Ppm ? "PPM" : "PGM") +
                                               " (P" + variant + (variant <= '3' ? ", plain" : ", binary") + ")";
  *text += " (read by mmconv)\nWidth: " + std::to_string(p.width) + "\nHeight: " + std::to_string(p.height) +
           "\nBits: " + std::to_string(p.bitCount) + "\n";
  // PGM is tested first so that a grey picture does not get the palette line.
  if (format == Format::Pgm) *text += "Colours: 256 grey levels\n";
  else if (p.bitCount < 24) *text += "Colours: " + std::to_string(p.colours) + " (palette)\n";
  return {};
}

// Takes the files one after another, so the listings come out in the order given. Results go to
// standard output and failures to standard error; a failure does not stop the rest but makes the
// exit code 1.
int IdentifyAll(const Options& o) {
  size_t failed = 0;
  for (size_t i = 0; i < o.files.size(); ++i) {
    std::string text;
    std::string e = Identify(o.files[i], &text);
    if (!e.empty()) {
      ++failed;
      Say(stderr, "mmconv: " + o.files[i] + ": " + e);
      continue;
    }
    std::printf("%sFile: %s\n%s", i ? "\n" : "", o.files[i].c_str(), text.c_str());
  }
  return failed ? kExitFailed : 0;
}

int List() {
  // Left at zero, the mask asks for no particular format. The same mask goes to both calls, so
  // that the count and the listing are about the same set.
  MMFORMATINFO mask{};
  LONG count = 0;
  if (ULONG rc = mmioQueryFormatCount(&mask, &count, 0, 0)) {
    Say(stderr, "mmconv: cannot list the I/O procedures: " + MmioReason(rc));
    return kExitFailed;
  }
  // An empty registry is no failure; a line says so rather than nothing, so
  // that a user can tell an empty listing from a tool that printed nothing.
  if (count <= 0) {
    std::printf("No I/O procedures are known.\n");
    return 0;
  }
  // count is above zero here, so the cast to an unsigned size cannot wrap.
  std::vector<MMFORMATINFO> formats(static_cast<size_t>(count));
  // The number of entries really filled in; the loop below goes by it and not by count.
  LONG read = 0;
  if (ULONG rc = mmioGetFormats(&mask, count, formats.data(), &read, 0, 0)) {
    Say(stderr, "mmconv: cannot list the I/O procedures: " + MmioReason(rc));
    return kExitFailed;
  }
  static const struct {
    ULONG bit;
    const char* word;
  } kCaps[] = {{MMIO_CANREADTRANSLATED, "read-translated"},
               {MMIO_CANWRITETRANSLATED, "write-translated"},
               {MMIO_CANREADWRITETRANSLATED, "readwrite-translated"},
               {MMIO_CANREADUNTRANSLATED, "read"},
               {MMIO_CANWRITEUNTRANSLATED, "write"},
               {MMIO_CANREADWRITEUNTRANSLATED, "readwrite"},
               {MMIO_CANSEEKTRANSLATED, "seek-translated"},
               {MMIO_CANSEEKUNTRANSLATED, "seek"}};
  for (LONG i = 0; i < read; ++i) {
    MMFORMATINFO& f = formats[size_t(i)];
    // One byte longer than the field and zeroed, so the text ends properly even when the extension
    // fills the field without a terminating zero.
    char ext[sizeof f.szDefaultFormatExt + 1] = {};
    std::memcpy(ext, f.szDefaultFormatExt, sizeof f.szDefaultFormatExt);
    std::string caps;
    for (const auto& c : kCaps)
      if (f.ulFlags & c.bit) caps += (caps.empty() ? "" : ",") + std::string(c.word);
    // A negative length counts as 0, and the extra byte means data() has room even for an empty
    // name.
    std::vector<CHAR> name(size_t(std::max<LONG>(f.lNameLength, 0)) + 1, 0);
    LONG got = 0;
    // A procedure whose name cannot be had is still listed, with that column blank. The string
    // below is built from got characters, so it does not need a terminating zero.
    if (mmioGetFormatName(&f, name.data(), &got, 0, 0) != 0) got = 0;
    std::printf("%s  %-28s  %-4s  %s\n", FourccText(f.fccIOProc).c_str(),
                std::string(name.data(), size_t(std::max<LONG>(got, 0))).c_str(), ext, caps.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Any code from 0 up ends the run, which includes 0 after -h or -V; only -1 goes on.
  if (int code = ParseCommandLine(argc, argv, &o); code >= 0) return code;
  // At most one of the three may be chosen. None of them, a count of 0, means the plain form with
  // INPUT and OUTPUT.
  const int modes = int(o.identify) + int(o.list) + int(!o.outputDir.empty());
  if (modes > 1) return UsageError("-i, -l and -o are ways of running of which one is chosen");
  if (o.list && !o.files.empty()) return UsageError("-l takes no files");
  if (o.identify && o.files.empty()) return UsageError("-i needs a file");
  if (!o.outputDir.empty() && o.files.empty()) return UsageError("-o needs the files to convert");
  if (modes == 0 && o.files.size() != 2)
    return UsageError(o.files.empty() ? "no files given"
                                      : "give INPUT and OUTPUT, or -o DIR -f FORMAT for several files");
  // Worked out only for the plain form; -f wins over the extension, so "-f bmp a.gif b.dat" writes
  // a BMP.
  std::optional<Format> to = o.format;
  if (modes == 0 && !to) {
    to = OutputFormatOfName(o.files[1]);
    if (!to)
      return UsageError(o.files[1] == "-" ? "standard output needs the format: -f gif, bmp or ppm"
                                          : o.files[1] + ": unknown picture format (use .gif, .bmp or .ppm, or -f)");
  }

  // Comes after the checks above, so a wrong command line is refused without loading a module, and
  // before all the ways of running, so that -l and -i see the procedure too.
  if (!o.module.empty()) {
    if (std::string e = InstallProcedure(o.module); !e.empty()) {
      Say(stderr, "mmconv: -p " + e);
      return kExitFailed;
    }
  }
  if (o.list) return List();
  if (o.identify) return IdentifyAll(o);
  if (!o.outputDir.empty()) return ConvertMany(o);
  // Only the plain form gets here, and the checks above made sure that it has two files and that
  // to holds a format.
  if (std::string e = Convert(o.files[0], o.files[1], *to); !e.empty()) {
    Say(stderr, "mmconv: " + e);
    return kExitFailed;
  }
  return 0;
}
