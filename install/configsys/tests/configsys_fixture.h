// A CONFIG.SYS text set up over a plain buffer, as the load sets up the file.
#ifndef KEL_CONFIGSYS_FIXTURE_H
#define KEL_CONFIGSYS_FIXTURE_H

#include "configsys/configsys.h"

#include <cstring>
#include <string>
#include <vector>

struct ConfigText {
  static constexpr size_t kGuard = 16;  // bytes behind the capacity, to catch overruns
  std::vector<char> buffer;
  ConfigSysBuffer cs{};

  explicit ConfigText(const std::string& file, ULONG capacity = 0)
      : buffer((capacity ? capacity : file.size() + CONFIGSYS_SPARE_ROOM) + kGuard, '\xEE') {
    memcpy(buffer.data(), file.data(), file.size());
    // Every case gives room for the set-up itself; its edits are the test.
    (void)ConfigSysSetText(&cs, buffer.data(), ULONG(buffer.size() - kGuard), ULONG(file.size()));
  }
  std::string str() const { return std::string(cs.text, cs.length); }
  bool sound() const {
    if (cs.text[cs.length] != '\0' || cs.length >= cs.capacity) return false;
    for (size_t i = buffer.size() - kGuard; i < buffer.size(); ++i)
      if (buffer[i] != '\xEE') return false;
    return true;
  }
  ULONG run(ULONG (*op)(ConfigSysBuffer*, ConfigRequest*), LONG line, const char* text = "") {
    ConfigRequest request{line, 0, const_cast<PSZ>(text), -7};
    return op(&cs, &request);
  }
};

#endif
