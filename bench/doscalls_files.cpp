// Opening files by platform path against a plain open, a case-mismatched
// name in a folder of 10 000 entries, and DosRead/DosWrite in 1 MiB chunks
// against read/write.
#include "doscalls_bench.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace {

using namespace bench_doscalls;

// A missing file fails to open rather than being created, so a wrong path shows up as an error
// instead of a timing of an empty new file.
constexpr ULONG kOpenExisting = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
constexpr ULONG kReadShared = OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE;

// Built once, on first use. Data() goes through Scratch(), which maps D: to the data folder, so
// this host path and D:\MMOS2\DLL\QUARDEN.DLL name the same file.
const fs::path& NestedFile() {
  static const fs::path p = [] {
    fs::path f = Data() / "MMOS2" / "DLL" / "QUARDEN.DLL";
    WriteFile(f, 4096);
    return f;
  }();
  return p;
}

const fs::path& BigFolder() {
  static const fs::path p = [] {
    fs::path folder = Data() / "Many";
    fs::create_directories(folder);
    // Each stream is a temporary that closes at the end of its statement, so the 10 000 empty
    // files never hold more than one descriptor at a time.
    for (int i = 0; i < 10000; ++i) std::ofstream(folder / ("Entry" + std::to_string(i) + ".Dat"));
    return folder;
  }();
  return p;
}

void BM_PlainOpen(benchmark::State& state) {
  std::string path = NestedFile().string();
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::close(fd);
  }
}
BENCHMARK(BM_PlainOpen);

void BM_DosOpenMatchingCase(benchmark::State& state) {
  // Called for its effect: it sets up the machine and makes the file before the first DosOpen,
  // even when a filter runs this benchmark alone.
  NestedFile();
  for (auto _ : state) {
    HFILE h;
    ULONG action;
    if (DosOpen("D:\\MMOS2\\DLL\\QUARDEN.DLL", &h, &action, 0, 0, kOpenExisting, kReadShared, nullptr) != NO_ERROR)
      state.SkipWithError("DosOpen failed");
    DosClose(h);
  }
}
BENCHMARK(BM_DosOpenMatchingCase);

void BM_PlainOpenInBigFolder(benchmark::State& state) {
  std::string path = (BigFolder() / "Entry7777.Dat").string();
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::close(fd);
  }
}
BENCHMARK(BM_PlainOpenInBigFolder);

// On disk the name is Many/Entry7777.Dat, so both the folder and the file differ in case from the
// path asked for. BM_PlainOpenInBigFolder opens the same file by its exact name.
void BM_DosOpenCaseMismatchInBigFolder(benchmark::State& state) {
  BigFolder();
  for (auto _ : state) {
    HFILE h;
    ULONG action;
    if (DosOpen("D:\\MANY\\ENTRY7777.DAT", &h, &action, 0, 0, kOpenExisting, kReadShared, nullptr) != NO_ERROR)
      state.SkipWithError("DosOpen failed");
    DosClose(h);
  }
}
BENCHMARK(BM_DosOpenCaseMismatchInBigFolder);

constexpr size_t kChunk = 1 << 20;
constexpr size_t kFileSize = 64u << 20;

const fs::path& ReadFile() {
  static const fs::path p = [] {
    fs::path f = Data() / "READ.BIN";
    WriteFile(f, kFileSize);
    return f;
  }();
  return p;
}

void BM_HostRead1MiB(benchmark::State& state) {
  int fd = ::open(ReadFile().c_str(), O_RDONLY);
  std::vector<char> buf(kChunk);
  for (auto _ : state) {
    ssize_t n = ::read(fd, buf.data(), kChunk);
    // The file holds exactly 64 chunks, so 64 reads come back full, the 65th returns 0 and the
    // rewind lets the next pass start over. BM_DosRead1MiB follows the same cycle.
    if (n < (ssize_t)kChunk) ::lseek(fd, 0, SEEK_SET);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * kChunk);
  ::close(fd);
}
BENCHMARK(BM_HostRead1MiB);

void BM_DosRead1MiB(benchmark::State& state) {
  ReadFile();
  HFILE h;
  ULONG action, n, pos;
  DosOpen("D:\\READ.BIN", &h, &action, 0, 0, kOpenExisting, kReadShared, nullptr);
  std::vector<char> buf(kChunk);
  for (auto _ : state) {
    DosRead(h, buf.data(), kChunk, &n);
    if (n < kChunk) DosSetFilePtr(h, 0, FILE_BEGIN, &pos);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * kChunk);
  DosClose(h);
}
BENCHMARK(BM_DosRead1MiB);

void BM_HostWrite1MiB(benchmark::State& state) {
  int fd = ::open((Data() / "WRITE1.BIN").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> buf(kChunk, 'w');
  size_t written = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(::write(fd, buf.data(), kChunk));
    // After 64 writes the count reaches 64 MiB and the position goes back to the start, so longer
    // runs overwrite the file instead of filling the disk.
    if ((written += kChunk) >= kFileSize) {
      ::lseek(fd, 0, SEEK_SET);
      written = 0;
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * kChunk);
  ::close(fd);
}
BENCHMARK(BM_HostWrite1MiB);

void BM_DosWrite1MiB(benchmark::State& state) {
  // D: must be mapped before DosOpen uses it; the host variant gets the same set-up through
  // Data().
  Scratch();
  HFILE h;
  ULONG action, n, pos;
  // Create or replace matches O_CREAT | O_TRUNC in the host variant, so both start from an empty
  // file.
  DosOpen("D:\\WRITE2.BIN", &h, &action, 0, 0, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
          OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE, nullptr);
  std::vector<char> buf(kChunk, 'w');
  size_t written = 0;
  for (auto _ : state) {
    DosWrite(h, buf.data(), kChunk, &n);
    if ((written += kChunk) >= kFileSize) {
      DosSetFilePtr(h, 0, FILE_BEGIN, &pos);
      written = 0;
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * kChunk);
  DosClose(h);
}
BENCHMARK(BM_DosWrite1MiB);

}  // namespace

// The main defined here runs whatever benchmarks the sources linked into the program have
// registered.
BENCHMARK_MAIN();
