// QUARDEN against giflib on GIF files nobody here wrote: every row of the
// corpus's MANIFEST.tsv is decoded by giflib's record reader (its first
// image, as gif/tests' fixtures read it) and by QUARDEN through MMIO
// (identification, then a translated open and read), and the two pictures
// are compared pixel for pixel. Files giflib rejects must end in a clear
// error: each QUARDEN run is a child process, so a crash or a hang (a time
// limit) is seen and counted, never taken for an answer.
//
//   gif_corpus [FOLDER]     FOLDER holds MANIFEST.tsv (../shared/gif-corpus beside the repository)
//
// Exit 0 when every file giflib decodes gives giflib's picture and is
// identified and every file it rejects ends in a clear error, or when there
// is no corpus (it says that it skipped); 1 otherwise.
#include <os2/doscalls.h>
#include <os2/mmio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gif.h"
#include "gif_fixture.h"

namespace {

const FOURCC kGif = mmioFOURCC('G', 'I', 'F', ' ');
constexpr unsigned kSecondsPerFile = 20;

// What one QUARDEN run found, as the child's exit code.
enum Verdict : int {
  kSame = 0,          // giflib's picture, identified
  kDiffers,           // another picture
  kNotIdentified,     // mmioIdentifyFile named no GIF procedure, or another size
  kOpenFailed,        // a file giflib decodes did not open
  kClearError,        // a file giflib rejects ended in an error code
  kMemoryError,       // a file giflib rejects, refused for want of memory it truly lacks
  kOpened,            // a file giflib rejects opened
  kWrongError,        // a file giflib rejects failed without a fitting code
  kCrashed = 100,     // from the parent: a signal
  kHung,              // from the parent: the time limit
};

bool InstallQuarden() {
  if (!std::getenv("OS2_ROOT")) setenv("OS2_ROOT", "/tmp/kelvanor_gif_corpus_machine", 1);
  HMODULE module = 0;
  CHAR failed[260];
  PFN fn = nullptr;
  if (DosLoadModule(failed, sizeof failed, QUARDEN_PATH, &module) != NO_ERROR) return false;
  if (DosQueryProcAddr(module, 1, nullptr, &fn) != NO_ERROR) return false;
  return mmioInstallIOProc(kGif, reinterpret_cast<PMMIOPROC>(reinterpret_cast<void*>(fn)),
                           MMIO_INSTALLPROC) != nullptr;
}

// giflib's first image as the bitmap a translated read gives: bottom row
// first, blue, green, red, rows filled to 4 bytes, then zero bytes up to the
// size QUARDEN delivers. Written here from the format's rules alone.
Bytes ExpectedBitmap(const Picture& p, size_t deliveredSize) {
  const size_t stride = (3 * size_t(p.width) + 3) & ~size_t(3);
  Bytes out(std::max(deliveredSize, stride * p.height), 0);
  for (int y = 0; y < p.height; ++y) {
    BYTE* row = out.data() + size_t(p.height - 1 - y) * stride;
    for (int x = 0; x < p.width; ++x) {
      const BYTE i = p.indices[size_t(y) * p.width + x];
      row[3 * x] = p.table[3 * i + 2];
      row[3 * x + 1] = p.table[3 * i + 1];
      row[3 * x + 2] = p.table[3 * i];
    }
  }
  return out;
}

// The QUARDEN side of one file, in the child: prints what it found after
// the file's name and answers the verdict.
Verdict CheckWithQuarden(const std::string& path, const std::optional<Picture>& theirs) {
  PSZ name = const_cast<PSZ>(path.c_str());
  MMIOINFO info{};
  info.fccIOProc = kGif;
  info.ulTranslate = MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER;
  HMMIO h = mmioOpen(name, &info, MMIO_READ | MMIO_DENYWRITE);
  if (!theirs) {
    if (h) {
      mmioClose(h, 0);
      std::printf("opens, though giflib rejects it");
      return kOpened;
    }
    if (info.ulErrorRet == MMIOERR_OUTOFMEMORY) {
      // Only a picture too large for the memory there is may say so.
      MMIOINFO headerOnly{};
      headerOnly.fccIOProc = kGif;
      headerOnly.ulTranslate = MMIO_TRANSLATEHEADER;
      HMMIO hh = mmioOpen(name, &headerOnly, MMIO_READ | MMIO_DENYWRITE);
      MMIMAGEHEADER header{};
      LONG got = 0;
      if (hh) mmioGetHeader(hh, &header, sizeof header, &got, 0, 0), mmioClose(hh, 0);
      ULONG available = 0;
      DosQuerySysInfo(QSV_TOTAVAILMEM, QSV_TOTAVAILMEM, &available, sizeof available);
      const auto& b = header.mmXDIBHeader.BMPInfoHeader2;
      const bool tooLarge = !EnoughMemoryFor(available, USHORT(b.cx), USHORT(b.cy));
      std::printf("error %lu (%ux%u)", static_cast<unsigned long>(info.ulErrorRet), b.cx, b.cy);
      return tooLarge ? kMemoryError : kWrongError;
    }
    std::printf("error %lu", static_cast<unsigned long>(info.ulErrorRet));
    return info.ulErrorRet != 0 ? kClearError : kWrongError;
  }
  if (!h) {
    std::printf("does not open: MMIO error %lu", static_cast<unsigned long>(info.ulErrorRet));
    return kOpenFailed;
  }
  MMIMAGEHEADER header{};
  LONG got = 0;
  mmioGetHeader(h, &header, sizeof header, &got, 0, 0);
  const auto& b = header.mmXDIBHeader.BMPInfoHeader2;
  const LONG size = mmioSeek(h, 0, SEEK_END);
  mmioSeek(h, 0, SEEK_SET);
  Bytes ours(size_t(std::max<LONG>(size, 0)));
  const LONG read = mmioRead(h, reinterpret_cast<PCHAR>(ours.data()), LONG(ours.size()));
  mmioClose(h, 0);
  const Bytes expected = ExpectedBitmap(*theirs, ours.size());
  if (b.cx != ULONG(theirs->width) || b.cy != ULONG(theirs->height) || read != size ||
      ours != expected) {
    size_t at = 0;
    while (at < ours.size() && at < expected.size() && ours[at] == expected[at]) ++at;
    std::printf("differs: %ux%u against %dx%d, first at byte %zu of %zu", b.cx, b.cy,
                theirs->width, theirs->height, at, expected.size());
    return kDiffers;
  }
  MMFORMATINFO format{};
  FOURCC storage = 0;
  const ULONG rc = mmioIdentifyFile(name, nullptr, &format, &storage, 0, 0);
  if (rc != 0 || format.fccIOProc != kGif) {
    std::printf("same picture, not identified (%lu)", static_cast<unsigned long>(rc));
    return kNotIdentified;
  }
  std::printf("same picture, %dx%d, identified", theirs->width, theirs->height);
  return kSame;
}

std::vector<std::vector<std::string>> ReadManifest(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (!fields.empty()) rows.push_back(fields);
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : KEL_SOURCE_DIR "/../shared/gif-corpus";
  const std::string manifest = folder + "/MANIFEST.tsv";
  if (!std::filesystem::exists(manifest)) {
    std::printf("gif_corpus: skipped: no corpus at %s (no MANIFEST.tsv there)\n", folder.c_str());
    return 0;
  }
  if (!InstallQuarden()) {
    std::fprintf(stderr, "gif_corpus: QUARDEN.DLL did not load from %s\n", QUARDEN_PATH);
    return 1;
  }
  std::map<int, int> counts[2];  // [giflib decodes][verdict]
  int disagreements = 0;
  for (const auto& row : ReadManifest(manifest)) {
    const std::string path = folder + "/" + row[0];
    const std::optional<Picture> theirs = GiflibDecode(ReadFile(path));
    // The manifest's own word on giflib's first image, beside ours.
    const bool manifestSaysOk = row.size() > 15 && row[15].rfind("ok", 0) == 0;
    if (manifestSaysOk != theirs.has_value()) ++disagreements;
    std::printf("%-60s giflib %-8s QUARDEN ", row[0].c_str(), theirs ? "decodes" : "rejects");
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      alarm(kSecondsPerFile);
      const Verdict v = CheckWithQuarden(path, theirs);
      std::fflush(stdout);
      _exit(v);
    }
    int status = 0;
    waitpid(child, &status, 0);
    int verdict;
    if (WIFSIGNALED(status)) {
      verdict = WTERMSIG(status) == SIGALRM ? kHung : kCrashed;
      std::printf(verdict == kHung ? "hangs (over %u s)" : "crashes (signal %d)",
                  verdict == kHung ? kSecondsPerFile : unsigned(WTERMSIG(status)));
    } else {
      verdict = WEXITSTATUS(status);
    }
    std::printf("\n");
    ++counts[theirs ? 1 : 0][verdict];
  }

  auto count = [&](bool decodes, int verdict) {
    auto it = counts[decodes].find(verdict);
    return it == counts[decodes].end() ? 0 : it->second;
  };
  int decoded = 0, rejected = 0;
  for (auto [v, n] : counts[1]) decoded += n;
  for (auto [v, n] : counts[0]) rejected += n;
  std::printf("\n%d files: giflib decodes %d, rejects %d", decoded + rejected, decoded, rejected);
  if (disagreements) std::printf(" (%d where the manifest's giflib says otherwise)", disagreements);
  std::printf("\n  decoded by giflib: %d the same picture and identified, %d another picture, "
              "%d not identified, %d not opened, %d crashed, %d hung\n",
              count(true, kSame), count(true, kDiffers), count(true, kNotIdentified),
              count(true, kOpenFailed), count(true, kCrashed), count(true, kHung));
  std::printf("  rejected by giflib: %d a clear error, %d refused for memory they need, "
              "%d opened, %d failed without a fitting code, %d crashed, %d hung\n",
              count(false, kClearError), count(false, kMemoryError), count(false, kOpened),
              count(false, kWrongError), count(false, kCrashed), count(false, kHung));
  const bool done = count(true, kSame) == decoded &&
                    count(false, kClearError) + count(false, kMemoryError) == rejected;
  std::printf("%s\n", done ? "every file as it should be" : "NOT every file as it should be");
  return done ? 0 : 1;
}
