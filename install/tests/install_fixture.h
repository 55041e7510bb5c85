// The one fixture product of the installer's tests: a control file and two
// small labelled source media, on a fresh machine of its own; and a runner
// for the program, headless, fed by an input script.
#ifndef KELVANOR_INSTALL_TESTS_INSTALL_FIXTURE_H
#define KELVANOR_INSTALL_TESTS_INSTALL_FIXTURE_H

#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

namespace fs = std::filesystem;

// Where the product comes from: its two media in drive A:, or both copied
// to C:\KIT on the fixed disk.
enum class Source { Diskettes, FixedDisk };

struct Product {
  fs::path base;     // the test's own folder
  fs::path machine;  // OS2_ROOT
  fs::path media;    // DISK1, DISK2
  Source source = Source::FixedDisk;

  // C: on the host.
  fs::path C() const { return machine / "C"; }
  // The control file's path as the program is given it.
  std::string ControlPath() const;
  // OS2_DRIVES for the media, empty from the fixed disk.
  std::string Drives() const;
};

// Lays out a new machine and the fixture product's media under a fresh
// folder named for the test. extraDefault is appended to [Default].
Product MakeProduct(const std::string& name, Source source, const std::string& extraDefault = "");

struct Outcome {
  int exitCode = -1;
  std::string screens;  // every frame of OS2_SCREENLOG
  std::string errors;   // standard error
};

// Runs bin/install on the product with the input script (lines of keys and
// wait lines) and extra environment assignments (NAME=value), from the
// test's folder; the control file's path is the product's unless given.
Outcome RunInstall(const Product& product, const std::string& script,
                   const std::vector<std::string>& environment = {},
                   const std::string& controlPath = "");

std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& text);
// How many frames of the screen log show text.
int FramesShowing(const std::string& screens, const std::string& text);

}  // namespace fixture

#endif
