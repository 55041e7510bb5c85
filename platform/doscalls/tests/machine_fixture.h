// A fresh machine in a temporary folder for each test: OS2_ROOT names a
// folder that does not exist yet (so the layer lays it out), the drive and
// fault settings are cleared, and the host's current directory is the
// temporary folder (drive Z:).
#pragma once

#include <os2/doscalls.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/doscalls-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    top_ = pattern;
    root_ = top_ / "machine";
    previous_ = fs::current_path();
    fs::current_path(top_);
    ::setenv("OS2_ROOT", root_.c_str(), 1);
    for (const char* v : {"OS2_DRIVES", "OS2_FAULT", "OS2_BOOTDRIVE", "OS2_TOTAVAILMEM"}) ::unsetenv(v);
    Configure();
    ASSERT_EQ(Os2ResetMachine(), 0u);
  }

  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ec;
    fs::permissions(top_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(top_, ec);
  }

  // Settings a test wants before the machine starts.
  virtual void Configure() {}

  // Starts the machine again with the settings of now.
  void Restart() { ASSERT_EQ(Os2ResetMachine(), 0u); }

  fs::path Drive(char letter) const { return root_ / std::string(1, letter); }

  static void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path top_, root_, previous_;
};
