// What the base-service benchmarks share: a machine in a scratch folder on
// the disk under test (DOSCALLS_BENCH_DIR, else the host's temporary
// folder), so that the layer and the host's own calls run side by side on
// one disk.
#ifndef BENCH_DOSCALLS_BENCH_H
#define BENCH_DOSCALLS_BENCH_H

#include <os2/doscalls.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench_doscalls {

namespace fs = std::filesystem;

inline const fs::path& Scratch() {
  // Never destroyed, so that the clean-up at exit still knows it.
  static const fs::path* dir = [] {
    const char* base = std::getenv("DOSCALLS_BENCH_DIR");
    auto* p = new fs::path(fs::path(base && *base ? fs::path(base) : fs::temp_directory_path()) /
                           ("doscalls-bench-" + std::to_string(::getpid())));
    fs::remove_all(*p);
    fs::create_directories(*p / "data");
    ::setenv("OS2_ROOT", (*p / "machine").c_str(), 1);
    ::setenv("OS2_DRIVES", ("D=" + (*p / "data").string()).c_str(), 1);
    Os2ResetMachine();
    std::atexit([] { fs::remove_all(Scratch()); });
    return p;
  }();
  return *dir;
}

inline fs::path Data() { return Scratch() / "data"; }

inline unsigned long EnvNumber(const char* name, unsigned long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoul(v, nullptr, 10) : fallback;
}

inline void WriteFile(const fs::path& p, size_t size) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  std::string block(1 << 16, 'k');
  for (size_t done = 0; done < size; done += block.size())
    out.write(block.data(), (std::streamsize)std::min(block.size(), size - done));
}

}  // namespace bench_doscalls

#endif
