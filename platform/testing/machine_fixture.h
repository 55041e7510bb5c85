// A fresh machine for each test: a temporary host folder, with OS2_ROOT
// naming a folder in it that does not exist yet (so the layer lays it out as
// on first use), the drive, fault, boot drive, memory and MMBASE settings
// cleared, and the host's current directory in the folder (drive Z:), so
// that whatever a test makes through a relative host path goes with it.
// Afterwards the current directory and the settings are as they were and the
// folder is gone.
#ifndef PLATFORM_TESTING_MACHINE_FIXTURE_H
#define PLATFORM_TESTING_MACHINE_FIXTURE_H

#include <os2/doscalls.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    for (const char* name : kSettings) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    char pattern[] = "/tmp/kel-machine-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    top_ = pattern;
    root_ = top_ / "machine";
    fs::current_path(top_);
    ::setenv("OS2_ROOT", root_.c_str(), 1);
    Configure();
    Restart();
  }

  void TearDown() override {
    // No fault outlasts the test, not even for a test of the same program
    // that starts no machine of its own.
    if (!top_.empty()) {
      ::unsetenv("OS2_FAULT");
      Os2ResetMachine();
    }
    std::error_code ec;
    if (!previous_.empty()) fs::current_path(previous_, ec);
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
    }
    if (!top_.empty()) {
      fs::permissions(top_, fs::perms::owner_all, fs::perm_options::add, ec);
      fs::remove_all(top_, ec);
    }
  }

  // Settings a suite wants before the machine starts; top_ and root_ are
  // set, and the environment is cleared of the machine's settings.
  virtual void Configure() {}

  // Starts the machine again with the settings of now.
  void Restart() { ASSERT_EQ(Os2ResetMachine(), 0u); }

  // OS2_FAULT for what follows ("" for none); the machine starts afresh.
  void Fault(const std::string& faults) {
    if (faults.empty()) ::unsetenv("OS2_FAULT"); else ::setenv("OS2_FAULT", faults.c_str(), 1);
    Restart();
  }

  // The host folder of a drive of the machine folder.
  fs::path Drive(char letter) const { return root_ / std::string(1, letter); }

  // The host file behind a platform path, as the layer resolves it.
  static fs::path Host(const std::string& platformPath) {
    char buf[4096];
    EXPECT_EQ(Os2QueryHostPath(platformPath.c_str(), buf, sizeof buf), 0u) << platformPath;
    return buf;
  }

  // Host files, written with the folders they need and read whole.
  static void Write(const fs::path& file, const std::string& bytes) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path top_, root_;

 private:
  static constexpr const char* kSettings[] = {"OS2_ROOT",        "OS2_DRIVES", "OS2_FAULT",
                                              "OS2_BOOTDRIVE",   "OS2_TOTAVAILMEM", "MMBASE"};
  fs::path previous_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

#endif
