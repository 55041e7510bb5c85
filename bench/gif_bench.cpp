// QUARDEN beside giflib, measured in one run on the same 4096 × 4096
// picture, its upper half smooth and its lower half noise:
//   read:   translated open + reads  vs  DGifSlurp + palette expansion to the
//           same bottom-up BGR bitmap
//   encode: 8-bit SETHEADER + WRITE + CLOSE  vs  EGifPutLine row by row
//   24-bit: reduction + encode
//   memory: the peak resident growth of a translated open against
//           imageSize + file size
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <os2/doscalls.h>
#include <os2/mmio.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gif.h"

namespace {

using Bytes = std::vector<BYTE>;
// A row takes 4096 bytes at 8 bits and 12 288 at 24, both multiples of 4, so the fixture's bitmaps
// need no padding. Another side length could break that.
constexpr int kSide = 4096;
const FOURCC kGif = mmioFOURCC('G', 'I', 'F', ' ');

// The indices and the table are the source of the other three members. The 24-bit bitmap alone
// departs from them, in the green of its lower half.
struct Fixture {
  Bytes indices;  // top-down
  Bytes table;
  Bytes bitmap8;   // bottom-up rows for SETHEADER/WRITE
  Bytes bitmap24;  // bottom-up BGR rows
  Bytes file;      // the picture as giflib writes it
};

// Built once, however often the library calls a benchmark again with more iterations. The
// benchmarks call it ahead of their timed loops, and the fixed seed gives the same noise in every
// run.
const Fixture& Data() {
  static Fixture f = [] {
    Fixture f;
    f.indices.resize(size_t(kSide) * kSide);
    std::mt19937 random(42);
    // The upper half is made of 16 × 16 blocks whose index rises by one per block to the right or
    // down, modulo 256: at x = 4095, y = 2047 it is (255 + 127) & 0xFF = 126.
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        f.indices[size_t(y) * kSide + x] =
            y < kSide / 2 ? BYTE((x / 16 + y / 16) & 0xFF) : BYTE(random());
    f.table.resize(768);
    for (int i = 0; i < 256; ++i) {
      f.table[3 * i] = BYTE(i);
      f.table[3 * i + 1] = BYTE(255 - i);
      // 37 is odd, so the 256 blue values are all different; for i = 7 it is 259 & 0xFF = 3.
      f.table[3 * i + 2] = BYTE((i * 37) & 0xFF);
    }
    f.bitmap8.resize(f.indices.size());
    f.bitmap24.resize(f.indices.size() * 3);
    for (int y = 0; y < kSide; ++y) {
      const BYTE* row = &f.indices[size_t(y) * kSide];
      // Row 0 of the picture lands in row 4095 of the bitmap, the bottom-up order that both
      // bitmaps share.
      std::memcpy(&f.bitmap8[size_t(kSide - 1 - y) * kSide], row, kSide);
      BYTE* out = &f.bitmap24[size_t(kSide - 1 - y) * kSide * 3];
      for (int x = 0; x < kSide; ++x) {
        // The noise half draws from many more colours than 256.
        BYTE i = row[x];
        out[3 * x] = f.table[3 * i + 2];
        // In the lower half green comes from the position, not the palette: x = 100, y = 2048
        // gives 3348, cut to 20. The upper half keeps to the palette's 256 colours, so only the
        // lower half gives the reduction real work.
        out[3 * x + 1] = y < kSide / 2 ? f.table[3 * i + 1] : BYTE(x * 13 + y);
        out[3 * x + 2] = f.table[3 * i];
      }
    }
    int error = 0;
    // The callback captures nothing, since giflib takes a plain function pointer; the target
    // vector travels in UserData. Returning n tells giflib that all bytes were taken.
    GifFileType* gif = EGifOpen(&f.file, [](GifFileType* g, const GifByteType* d, int n) {
      auto* out = static_cast<Bytes*>(g->UserData);
      out->insert(out->end(), d, d + n);
      return n;
    }, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) map->Colors[i] = {f.table[3 * i], f.table[3 * i + 1], f.table[3 * i + 2]};
    EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map);
    // No local colour map and no extension blocks are written, and LzwDecodeStage counts on that
    // when it skips a fixed number of bytes to the image data.
    EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr);
    for (int y = 0; y < kSide; ++y) EGifPutLine(gif, &f.indices[size_t(y) * kSide], kSide);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return f;
  }();
  return f;
}

// Runs once and keeps its answer, a failure included, so later callers do not try again. It must
// succeed before OpenMemory, whose opens name the procedure installed here. OS2_ROOT is set ahead
// of the first Dos call, and a value already present is left alone.
bool InstallQuarden() {
  static bool done = [] {
    if (!std::getenv("OS2_ROOT")) setenv("OS2_ROOT", "/tmp/kelvanor_gif_bench_machine", 1);
    HMODULE module = 0;
    CHAR failed[260];
    PFN fn = nullptr;
    if (DosLoadModule(failed, sizeof failed, QUARDEN_PATH, &module) != NO_ERROR) return false;
    // The procedure is looked up by ordinal 1, hence no name.
    if (DosQueryProcAddr(module, 1, nullptr, &fn) != NO_ERROR) return false;
    mmioInstallIOProc(kGif, reinterpret_cast<PMMIOPROC>(reinterpret_cast<void*>(fn)), MMIO_INSTALLPROC);
    return true;
  }();
  return done;
}

// Opens a GIF held in memory: FOURCC_MEM as the child procedure puts the caller's buffer where a
// file would be. The vector must stay alive and must not be resized until mmioClose, because the
// handle works on its storage. With both translate flags set, callers exchange standard headers
// and bitmap rows, not GIF bytes. The length is passed as a LONG, so the buffer has to stay below
// 2 GiB.
HMMIO OpenMemory(Bytes* memory, ULONG flags) {
  MMIOINFO info{};
  info.fccIOProc = kGif;
  info.fccChildIOProc = FOURCC_MEM;
  info.pchBuffer = reinterpret_cast<PCHAR>(memory->data());
  info.cchBuffer = LONG(memory->size());
  info.ulTranslate = MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER;
  return mmioOpen(nullptr, &info, flags);
}

void QuardenRead(benchmark::State& state) {
  if (!InstallQuarden()) return state.SkipWithError("QUARDEN.DLL did not load");
  // A copy, because OpenMemory wants a buffer it may modify and the shared fixture is const.
  Bytes file = Data().file;
  Bytes out(ReadBitmapLayout(kSide, kSide).imageSize);
  for (auto _ : state) {
    HMMIO h = OpenMemory(&file, MMIO_READ);
    if (!h) return state.SkipWithError("open failed");
    LONG n = mmioRead(h, reinterpret_cast<PCHAR>(out.data()), LONG(out.size()));
    benchmark::DoNotOptimize(n);
    mmioClose(h, 0);
  }
  // One byte is counted per pixel, whatever the bitmap's depth, so the rates of the read, encode
  // and stage benchmarks can be compared directly as pixels per second.
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void GiflibRead(benchmark::State& state) {
  const Bytes& file = Data().file;
  // Rounds a row up to 4 bytes: 12 288 stays as it is, while a width of 5 would turn 15 into 16.
  const uint64_t stride = (3 * kSide + 3) & ~3;
  Bytes out(stride * kSide);
  for (auto _ : state) {
    struct In {
      const Bytes* bytes;
      size_t at;
    } in{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, [](GifFileType* g, GifByteType* d, int n) {
      auto* in = static_cast<In*>(g->UserData);
      // The copy is clamped to what is left, so at the end of the data giflib gets a short count
      // instead of bytes from beyond the vector.
      size_t k = std::min(size_t(n), in->bytes->size() - in->at);
      std::memcpy(d, in->bytes->data() + in->at, k);
      in->at += k;
      return int(k);
    }, &error);
    // Decodes the whole file into SavedImages, one index per byte with unpadded rows. The
    // expansion below stays in the timing because the translated read delivers BGR rows too.
    DGifSlurp(gif);
    const SavedImage& image = gif->SavedImages[0];
    const GifColorType* colours = gif->SColorMap->Colors;
    for (int y = 0; y < kSide; ++y) {
      const GifByteType* row = image.RasterBits + size_t(y) * kSide;
      BYTE* o = out.data() + size_t(kSide - 1 - y) * stride;
      for (int x = 0; x < kSide; ++x) {
        const GifColorType& c = colours[row[x]];
        o[3 * x] = c.Blue;
        o[3 * x + 1] = c.Green;
        o[3 * x + 2] = c.Red;
      }
    }
    benchmark::DoNotOptimize(out.data());
    // Frees the decoded image as well, so row and colours must not be used after it; without it
    // every pass would leave a whole picture behind.
    DGifCloseFile(gif, &error);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void QuardenEncode(benchmark::State& state, USHORT bits) {
  if (!InstallQuarden()) return state.SkipWithError("QUARDEN.DLL did not load");
  const Bytes& bitmap = bits == 24 ? Data().bitmap24 : Data().bitmap8;
  // Sized once for the worst case of the LZW data, with 2048 bytes more for what surrounds it,
  // such as the 768-byte palette. Every pass writes over the same buffer.
  Bytes memory(LzwEncodedBound(uint64_t(kSide) * kSide) + 2048);
  MMIMAGEHEADER header{};
  header.ulHeaderLength = sizeof header;
  auto& b = header.mmXDIBHeader.BMPInfoHeader2;
  b.cbFix = sizeof b;
  b.cx = kSide;
  b.cy = kSide;
  b.cPlanes = 1;
  b.cBitCount = bits;
  // The header's entries run blue, green, red, reserved, while the table holds red, green, blue,
  // hence the offsets 2, 1, 0.
  for (int i = 0; i < 256; ++i)
    header.bmiColors[i] = {Data().table[3 * i + 2], Data().table[3 * i + 1], Data().table[3 * i], 0};
  for (auto _ : state) {
    HMMIO h = OpenMemory(&memory, MMIO_CREATE | MMIO_WRITE);
    // The header has to come before the pixels, since it carries the size and depth by which they
    // are read.
    mmioSendMessage(h, MMIOM_SETHEADER, LONG_PTR(&header), sizeof header);
    mmioWrite(h, reinterpret_cast<const CHAR*>(bitmap.data()), LONG(bitmap.size()));
    // The close belongs to the timed work: the 24-bit reduction and encode happen there, and an
    // encoding failure can surface in its result.
    if (mmioClose(h, 0) != 0) return state.SkipWithError("close failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void GiflibEncode(benchmark::State& state) {
  const Fixture& f = Data();
  Bytes out;
  // GIF codes have at most 12 bits, so even one code per pixel needs about 1.5 bytes. Two bytes
  // per pixel therefore suffice, and as clear() keeps the capacity, no pass pays for growing the
  // vector.
  out.reserve(f.indices.size() * 2);
  for (auto _ : state) {
    out.clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* d, int n) {
      auto* o = static_cast<Bytes*>(g->UserData);
      o->insert(o->end(), d, d + n);
      return n;
    }, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) map->Colors[i] = {f.table[3 * i], f.table[3 * i + 1], f.table[3 * i + 2]};
    EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr);
    for (int y = 0; y < kSide; ++y)
      EGifPutLine(gif, const_cast<GifPixelType*>(&f.indices[size_t(y) * kSide]), kSide);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// The field is given with its colon, and the one character skipped after it is the tab: from
// "VmRSS:", a tab and "5120 kB" the result is 5120. Returns -1 when no line starts with the field.
long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n + 1, nullptr, 10);
  return -1;
}

// The peak growth of the resident set while a translated open runs, against
// imageSize + file size (the bound is 1.4).
void QuardenReadPeakMemory(benchmark::State& state) {
  if (!InstallQuarden()) return state.SkipWithError("QUARDEN.DLL did not load");
  // Copied before the baseline is taken, so the copy itself does not count as growth.
  Bytes file = Data().file;
  double ratio = 0, peakMiB = 0;
  for (auto _ : state) {
    // The temporary stream closes at the end of the statement, so the reset has reached the kernel
    // before the baseline is read.
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark restarts here
    const long before = StatusKiB("VmRSS:");
    HMMIO h = OpenMemory(&file, MMIO_READ);
    // Read straight after the open, before anything else can raise the mark.
    const long peak = StatusKiB("VmHWM:");
    if (!h) return state.SkipWithError("open failed");
    mmioClose(h, 0);
    const double grown = double(peak - before) * 1024;
    const double base = double(ReadBitmapLayout(kSide, kSide).imageSize + file.size());
    ratio = grown / base;
    peakMiB = grown / (1 << 20);
  }
  // Both counters hold the figures of the last pass, not an average.
  state.counters["peak_MiB"] = peakMiB;
  state.counters["peak_ratio"] = ratio;
}

// The encoder stage alone, on the same indices.
void LzwEncodeStage(benchmark::State& state) {
  const Bytes& indices = Data().indices;
  Bytes out(LzwEncodedBound(indices.size()));
  auto encoder = std::make_unique<LzwEncoder>();
  for (auto _ : state) benchmark::DoNotOptimize(LzwEncode(indices, encoder.get(), out));
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// The encoder stage alone, on the indices that the reduction of the 24-bit
// bitmap gives, as the 24-bit encode at CLOSE feeds it.
void LzwEncodeReducedStage(benchmark::State& state) {
  const Bytes& bitmap = Data().bitmap24;
  Bytes indices(size_t(kSide) * kSide);
  auto q = std::make_unique<Quantizer>();
  // Done once outside the loop, so only the encoder is timed; the row length is passed in bytes,
  // 12 288.
  ReduceColours(bitmap, kSide, kSide, 3ull * kSide, 8, q.get(), indices);
  Bytes out(LzwEncodedBound(indices.size()));
  auto encoder = std::make_unique<LzwEncoder>();
  uint64_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = LzwEncode(indices, encoder.get(), out));
  state.counters["encoded_MiB"] = double(bytes) / (1 << 20);
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// The decoder stage alone, on the image data of the same file in memory.
void LzwDecodeStage(benchmark::State& state) {
  const Bytes& file = Data().file;
  // Skips the 13 bytes of signature and screen descriptor, the 768-byte global table and the
  // 10-byte image descriptor, so the data starts at offset 791 with the LZW minimum code size.
  const std::span<const BYTE> data(file.data() + 13 + 768 + 10, file.size() - (13 + 768 + 10));
  Bytes pixels(size_t(kSide) * kSide);
  auto decoder = std::make_unique<LzwDecoder>();
  for (auto _ : state) {
    // Decoding uses the reader up, so each pass needs a new one; the decoder's tables are
    // allocated once and reused.
    GifReader in = GifMemoryReader(data);
    benchmark::DoNotOptimize(LzwDecode(&in, decoder.get(), pixels));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// The colour reduction alone, on the 24-bit bitmap.
void ReduceStage(benchmark::State& state) {
  const Bytes& bitmap = Data().bitmap24;
  Bytes indices(size_t(kSide) * kSide);
  auto q = std::make_unique<Quantizer>();
  for (auto _ : state) ReduceColours(bitmap, kSide, kSide, 3ull * kSide, 8, q.get(), indices);
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

BENCHMARK(ReduceStage)->Unit(benchmark::kMillisecond);
BENCHMARK(LzwEncodeStage)->Unit(benchmark::kMillisecond);
BENCHMARK(LzwEncodeReducedStage)->Unit(benchmark::kMillisecond);
BENCHMARK(LzwDecodeStage)->Unit(benchmark::kMillisecond);
BENCHMARK(QuardenRead)->Unit(benchmark::kMillisecond);
BENCHMARK(GiflibRead)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QuardenEncode, 8bit, 8)->Unit(benchmark::kMillisecond);
BENCHMARK(GiflibEncode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QuardenEncode, 24bit, 24)->Unit(benchmark::kMillisecond);
// The pass count is fixed because this benchmark reports memory, and more passes would not sharpen
// the figure.
BENCHMARK(QuardenReadPeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
