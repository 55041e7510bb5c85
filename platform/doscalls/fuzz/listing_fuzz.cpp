// A folder changed at random, through the layer and behind its back, while
// names are looked up and copied to in any case: every answer agrees with
// the folder as it is on disk at that moment. A lookup finds the name as
// written when it exists, else one that differs only in case, else the name
// as written; a copy writes over an existing name and never adds its twin.
#include <os2/doscalls.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ascii.h"

namespace {

namespace fs = std::filesystem;

std::string g_top;

std::string Folder() { return g_top + "/machine/D/F"; }

void SetUp() {
  if (!g_top.empty()) return;
  char pattern[] = "/tmp/doscalls-listing-fuzz-XXXXXX";
  g_top = ::mkdtemp(pattern);
  fs::create_directories(Folder());
  ::setenv("OS2_ROOT", (g_top + "/machine").c_str(), 1);
  ::unsetenv("OS2_DRIVES");
  Os2LayOutMachine((g_top + "/machine").c_str(), 'C');
  Os2ResetMachine();
  int fd = ::open((g_top + "/machine/D/SRC").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  (void)!::write(fd, "src", 3);
  ::close(fd);
  std::atexit([] { fs::remove_all(g_top); });
}

// Names of one to three letters a and b in either case.
std::string NameOf(unsigned char v) {
  static const char letters[] = "aAbB";
  std::string name(1, letters[v & 3]);
  if (v & 0x10) name += letters[(v >> 2) & 3];
  if (v & 0x20) name += letters[(v >> 6) & 3];
  return name;
}

// The names on disk that differ from name only in case (name itself too).
std::vector<std::string> Twins(const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(Folder()))
    if (platform::EqualsIgnoreCase(e.path().filename().string(), name))
      out.push_back(e.path().filename().string());
  return out;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& x : v)
    if (x == s) return true;
  return false;
}

void Touch(const std::string& name) { ::close(::open((Folder() + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUp();
  fs::remove_all(Folder());
  fs::create_directories(Folder());
  for (size_t i = 0; i + 1 < size; i += 2) {
    const std::string name = NameOf(data[i + 1]);
    const std::string platform = "D:\\F\\" + name;
    switch (data[i] % 8) {
      case 0: Touch(name); break;
      case 1: ::unlink((Folder() + "/" + name).c_str()); break;
      case 2: ::rename((Folder() + "/" + name).c_str(), (Folder() + "/" + NameOf(data[i + 1] ^ 0x5A)).c_str()); break;
      case 3: DosDelete(platform.c_str()); break;
      case 4: DosMove(platform.c_str(), ("D:\\F\\" + NameOf(data[i + 1] ^ 0xA5)).c_str()); break;
      case 5: {
        // A folder put in the place of the one listed.
        fs::rename(Folder(), Folder() + ".old");
        fs::create_directories(Folder());
        fs::remove_all(Folder() + ".old");
        break;
      }
      case 6: {
        std::vector<std::string> before = Twins(name);
        if (DosCopy("D:\\SRC", platform.c_str(), DCPY_EXISTING) != NO_ERROR) std::abort();
        std::vector<std::string> after = Twins(name);
        if (before.empty() ? after != std::vector<std::string>{name} : after.size() != before.size()) std::abort();
        break;
      }
      case 7: {
        char host[4096];
        if (Os2QueryHostPath(platform.c_str(), host, sizeof host) != NO_ERROR) std::abort();
        std::string found = host;
        if (found.compare(0, Folder().size() + 1, Folder() + "/") != 0) std::abort();
        found = found.substr(Folder().size() + 1);
        std::vector<std::string> twins = Twins(name);
        if (Has(twins, name) ? found != name : twins.empty() ? found != name : !Has(twins, found)) std::abort();
        break;
      }
    }
  }
  return 0;
}
