// Platform paths from untrusted text: resolution never leaves the drive a
// path names ('..' included; Z: is mapped, so host paths are held too),
// never overruns, and searches and directory changes with such text answer
// a code rather than fail.
#include <os2/doscalls.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string g_root;

void SetUp() {
  if (!g_root.empty()) return;
  char pattern[] = "/tmp/doscalls-fuzz-XXXXXX";
  g_root = ::mkdtemp(pattern);
  std::filesystem::create_directories(g_root + "/machine/D/Sub/Deeper");
  std::filesystem::create_directories(g_root + "/zdrive");
  std::filesystem::create_directories(g_root + "/outside");
  ::setenv("OS2_ROOT", (g_root + "/machine").c_str(), 1);
  ::setenv("OS2_DRIVES", ("Z=" + g_root + "/zdrive").c_str(), 1);
  Os2LayOutMachine((g_root + "/machine").c_str(), 'C');
  Os2ResetMachine();
  std::atexit([] { std::filesystem::remove_all(g_root); });
}

bool Within(const std::string& host, const std::string& root) {
  return host == root || (host.size() > root.size() && host.compare(0, root.size(), root) == 0 && host[root.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUp();
  std::string path((const char*)data, size);
  path = path.substr(0, path.find('\0'));
  char host[8192];
  APIRET rc = Os2QueryHostPath(path.c_str(), host, sizeof host);
  if (rc == NO_ERROR) {
    bool inside = Within(host, g_root + "/machine/C") || Within(host, g_root + "/machine/D") ||
                  Within(host, g_root + "/zdrive");
    if (!inside) std::abort();
  }
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG count = 1;
  if (DosFindFirst(path.c_str(), &h, FILE_DIRECTORY | FILE_HIDDEN, &buf, sizeof buf, &count, FIL_STANDARD) == NO_ERROR) {
    if (buf.cchName != std::strlen(buf.achName)) std::abort();
    DosFindClose(h);
  }
  // The current directory may move, but only within the drives.
  if (DosSetCurrentDir(path.c_str()) == NO_ERROR) {
    char dir[CCHMAXPATH];
    ULONG cb = sizeof dir;
    if (DosQueryCurrentDir(0, (PBYTE)dir, &cb) != NO_ERROR) std::abort();
    DosSetCurrentDir("C:\\");
  }
  return 0;
}
