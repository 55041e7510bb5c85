// DosCopy of a tree against cp -r, side by side on the same disk: the tree
// in one call, and file by file as an installer walks it (a search per
// folder, DosCreateDir per folder, DosCopy per file), which is where the
// per-call cost of path resolution shows. The tree is
// DOSCALLS_BENCH_TREE_MIB MiB in DOSCALLS_BENCH_TREE_FILES files (by
// default 64 MiB in 320 files; the figure to meet is 1 GiB in 5 000 files).
#include "doscalls_bench.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

namespace {

using namespace bench_doscalls;

const fs::path& Tree() {
  static const fs::path tree = [] {
    unsigned long mib = EnvNumber("DOSCALLS_BENCH_TREE_MIB", 64);
    unsigned long files = EnvNumber("DOSCALLS_BENCH_TREE_FILES", 320);
    fs::path src = Data() / "tree";
    size_t each = (size_t)mib * 1024 * 1024 / files;
    // Fifty files to a folder, folders two deep, as an installed product is.
    for (unsigned long i = 0; i < files; ++i)
      WriteFile(src / ("G" + std::to_string(i / 500)) / ("F" + std::to_string(i / 50)) / ("FILE" + std::to_string(i) + ".BIN"),
                each);
    return src;
  }();
  return tree;
}

void Report(benchmark::State& state) {
  unsigned long mib = EnvNumber("DOSCALLS_BENCH_TREE_MIB", 64);
  state.SetBytesProcessed((int64_t)state.iterations() * mib * 1024 * 1024);
  state.counters["files"] = (double)EnvNumber("DOSCALLS_BENCH_TREE_FILES", 320);
}

void BM_DosCopyTree(benchmark::State& state) {
  const fs::path& src = Tree();
  fs::path dst = Data() / "copy";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dst);
    state.ResumeTiming();
    APIRET rc = DosCopy(src.c_str(), "D:\\copy", DCPY_EXISTING);
    if (rc != NO_ERROR) state.SkipWithError("DosCopy failed");
  }
  Report(state);
  fs::remove_all(dst);
}
BENCHMARK(BM_DosCopyTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// The installer's walk: every entry of a folder found by a search, folders
// made and entered, files copied one call each.
APIRET CopyFileByFile(const std::string& source, const std::string& target) {
  if (APIRET rc = DosCreateDir(target.c_str(), nullptr)) return rc;
  HDIR search = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  std::string pattern = source + "\\*.*";
  APIRET rc = DosFindFirst(pattern.c_str(), &search, FILE_ARCHIVED | FILE_DIRECTORY | FILE_READONLY, &found,
                           sizeof found, &count, FIL_STANDARD);
  if (rc == ERROR_NO_MORE_FILES) return NO_ERROR;
  APIRET result = rc;
  while (rc == NO_ERROR && count > 0 && result == NO_ERROR) {
    std::string name = found.achName;
    if (name != "." && name != "..") {
      std::string from = source + "\\" + name, to = target + "\\" + name;
      result = (found.attrFile & FILE_DIRECTORY) ? CopyFileByFile(from, to) : DosCopy(from.c_str(), to.c_str(), DCPY_EXISTING);
    }
    count = 1;
    rc = DosFindNext(search, &found, sizeof found, &count);
  }
  DosFindClose(search);
  return result;
}

void BM_DosCopyFileByFile(benchmark::State& state) {
  Tree();
  fs::path dst = Data() / "copy";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dst);
    state.ResumeTiming();
    if (CopyFileByFile("D:\\tree", "D:\\copy") != NO_ERROR) state.SkipWithError("DosCopy failed");
  }
  Report(state);
  fs::remove_all(dst);
}
BENCHMARK(BM_DosCopyFileByFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// cp -r SRC DST, without a shell between, so that no folder name can
// change the command.
bool RunCp(const fs::path& src, const fs::path& dst) {
  std::string a = src.string(), b = dst.string();
  char* argv[] = {(char*)"cp", (char*)"-r", a.data(), b.data(), nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_CpRecursive(benchmark::State& state) {
  const fs::path& src = Tree();
  fs::path dst = Data() / "copy";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dst);
    state.ResumeTiming();
    if (!RunCp(src, dst)) state.SkipWithError("cp failed");
  }
  Report(state);
  fs::remove_all(dst);
}
BENCHMARK(BM_CpRecursive)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
