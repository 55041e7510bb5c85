// A fresh machine for each test of a platform library: a host folder that
// the base services lay out on first use, dropped afterwards.
#ifndef PLATFORM_TESTING_MACHINE_TEST_H
#define PLATFORM_TESTING_MACHINE_TEST_H

#include <os2/doscalls.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/kel-platform-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    top_ = folder;
    ::setenv("OS2_ROOT", (top_ / "machine").c_str(), 1);
    ::unsetenv("MMBASE");
    ::unsetenv("OS2_FAULT");
    ASSERT_EQ(Os2ResetMachine(), 0u);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(top_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(top_, ec);
  }

  // The host file behind a platform path.
  std::filesystem::path Host(const std::string& platformPath) {
    char buf[4096];
    EXPECT_EQ(Os2QueryHostPath(platformPath.c_str(), buf, sizeof buf), 0u) << platformPath;
    return buf;
  }
  std::string ReadHost(const std::string& platformPath) {
    std::ifstream in(Host(platformPath), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteHost(const std::string& platformPath, const std::string& bytes) {
    std::ofstream(Host(platformPath), std::ios::binary) << bytes;
  }

  std::filesystem::path top_;
};

#endif
