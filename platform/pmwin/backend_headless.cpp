// The headless backend: no screen at all. What would be shown is composed
// on demand for the dump and the screen log; input comes from the script
// and from tests. Also where the backend is chosen, at the first
// WinInitialize: the terminal when standard input and output are one and
// OS2_HEADLESS is not set.
#include "pmwin_internal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace pm {
namespace {

struct Headless : Backend {
  bool IsTerminal() const override { return false; }
  void Show(const Screen&) override {}
};

std::unique_ptr<Backend> gBackend;

void StopAtExit() { StopBackend(); }

}  // namespace

std::unique_ptr<Backend> MakeHeadless() { return std::make_unique<Headless>(); }

Backend* TheBackend() { return gBackend.get(); }

void StartBackend() {
  if (gBackend) return;
  const char* headless = getenv("OS2_HEADLESS");
  if (!(headless && *headless) && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
    gBackend = MakeTerminal();
  if (!gBackend) {
    gBackend = MakeHeadless();
    int cols = 80, rows = 25;
    if (const char* size = getenv("OS2_SCREEN")) {
      int c = 0, r = 0;
      if (sscanf(size, "%dx%d", &c, &r) == 2 && c >= 10 && r >= 5 && c <= 1000 && r <= 1000)
        cols = c, rows = r;
    }
    SetScreenSize(cols, rows);
  }
  OpenScreenLog();
  LoadInputScript();
  static bool registered = false;
  if (!registered) atexit(StopAtExit);
  registered = true;
}

void StopBackend() {
  if (gBackend) gBackend->Stop();
}

}  // namespace pm
