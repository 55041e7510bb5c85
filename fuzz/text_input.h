// Reading a fuzz input as the text engines' fuzz targets need it: bytes,
// small numbers and NUL-free strings, taken from the front; an exhausted
// input answers zeros and empty strings.
#ifndef KEL_FUZZ_TEXT_INPUT_H
#define KEL_FUZZ_TEXT_INPUT_H

#include <os2/doscalls.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// A property of the engine that must hold whatever the input.
#define CHECK(c)                                                               \
  do {                                                                         \
    if (!(c)) {                                                                \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #c); \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

struct TextInput {
  const uint8_t* data;
  size_t size;

  bool empty() const { return size == 0; }
  uint8_t byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  // A string of up to max bytes, its length first; NULs become '_'.
  std::string string(size_t max) {
    size_t n = std::min<size_t>(byte() % (max + 1), size);
    std::string s(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    for (char& c : s)
      if (c == '\0') c = '_';
    return s;
  }
  // Everything up to the separator 0xFF (or the end), for a file's bytes.
  std::string until(uint8_t separator) {
    const void* end = memchr(data, separator, size);
    size_t n = end ? size_t(static_cast<const uint8_t*>(end) - data) : size;
    std::string s(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    if (size) byte();
    return s;
  }
};

// A machine of the platform of the fuzz target's own, set up before its first
// platform call and removed at exit. Answers the host folder of drive C:.
inline const std::string& FuzzMachine() {
  static const std::string drive = [] {
    char pattern[] = "/tmp/kel-fuzz-text-XXXXXX";
    static std::string root = mkdtemp(pattern);
    std::filesystem::create_directories(root + "/C");
    setenv("OS2_ROOT", root.c_str(), 1);
    unsetenv("OS2_FAULT");
    std::atexit([] { std::filesystem::remove_all(root); });
    return root + "/C";
  }();
  return drive;
}

#endif
