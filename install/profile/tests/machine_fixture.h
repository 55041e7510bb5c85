// A machine of the platform in a temporary folder, for the tests of the
// engines' file steps: drive C: is its folder C, the boot drive.
#ifndef KEL_TEXT_MACHINE_FIXTURE_H
#define KEL_TEXT_MACHINE_FIXTURE_H

#include <os2/doscalls.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TextMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kel-text-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(root_ + "/C");
    setenv("OS2_ROOT", root_.c_str(), 1);
    unsetenv("OS2_BOOTDRIVE");
    unsetenv("OS2_DRIVES");
    Fault("");
  }
  void TearDown() override {
    unsetenv("OS2_FAULT");
    Os2ResetMachine();
    std::filesystem::remove_all(root_);
  }

  // OS2_FAULT for what follows ("" for none); the machine starts afresh.
  static void Fault(const char* faults) {
    if (*faults) setenv("OS2_FAULT", faults, 1); else unsetenv("OS2_FAULT");
    Os2ResetMachine();
  }
  // The host path of a file of drive C:.
  std::string Host(const std::string& name) const { return root_ + "/C/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Host(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Host(name)); }

  std::string root_;
};

#endif
