// Sessions: a program started on its own, inheriting the environment and
// the current drive and directory, and the platform's codes for what the
// host cannot run.
#include <os2/sesmgr.h>

#include "machine_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace {

// A program that writes down where and how it was started, beside itself.
constexpr char kProbe[] =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/probe.out\"\n"
    "read -r stat < /proc/$$/stat\n"
    "set -- \"$@\" ; sid=$(echo \"$stat\" | cut -d' ' -f6)\n"
    "{ pwd; echo \"$KEL_PROBE\"; echo $$; echo $sid; echo $#; for a in \"$@\"; do echo \"$a\"; done; } > \"$out.tmp\"\n"
    "mv \"$out.tmp\" \"$out\"\n";

// Each test gets a fresh probe script and two directories on the test machine. DosStartSession
// never waits for what it starts, so a test learns how the program ran from the file it leaves,
// which AwaitLines polls for.
class Sessions : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    std::filesystem::create_directories(Host("C:\\TOOLS"));
    std::filesystem::create_directories(Host("C:\\WORK"));
    // The name ends in .EXE, but CheckProgram goes by content and mode: the leading #! and the
    // execute permission let it through.
    Script("C:\\TOOLS\\PROBE.EXE", kProbe, 0755);
  }
  // The variable belongs to the whole test process, so it is removed here to keep it from reaching
  // later tests.
  void TearDown() override {
    ::unsetenv("KEL_PROBE");
    MachineTest::TearDown();
  }
  void Script(const std::string& path, const std::string& text, int mode) {
    Write(Host(path), text);
    ::chmod(Host(path).c_str(), mode);
  }
  // Length 30 reaches exactly to the end of InheritOpt, so DosStartSession reads both Environment,
  // null here and so inherited, and InheritOpt. The record only points at the two strings, which
  // must outlive the call.
  STARTDATA Start(const char* program, const char* inputs = nullptr) {
    STARTDATA sd{};
    sd.Length = 30;
    sd.Related = SSF_RELATED_INDEPENDENT;
    sd.FgBg = SSF_FGBG_FORE;
    sd.PgmName = const_cast<PSZ>(program);
    sd.PgmInputs = reinterpret_cast<PBYTE>(const_cast<char*>(inputs));
    sd.InheritOpt = SSF_INHERTOPT_PARENT;
    return sd;
  }
  // The lines a started program left in a file, once it is there.
  std::vector<std::string> AwaitLines(const std::string& platformPath) {
    auto path = Host(platformPath);
    // Gives up after 500 waits of 20 ms, about ten seconds. The probe writes a temporary file and
    // renames it, so once probe.out exists it is complete.
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> lines;
    std::istringstream in(Read(Host(platformPath)));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(Sessions, TheMultimediaInstallerStarts) {
  // As the installer starts it: Length 30, independent, inheriting.
  STARTDATA sd = Start("C:\\MMOS2\\MINSTALL.EXE");
  ULONG session = 0;
  PID pid = 0;
  ASSERT_EQ(DosStartSession(&sd, &session, &pid), 0u);
  EXPECT_NE(session, 0u);
  EXPECT_NE(pid, 0u);
  std::vector<std::string> lines = AwaitLines("C:\\MMOS2\\MINSTALL.LOG");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("MINSTALL started", 0), 0u) << lines[0];
}

TEST_F(Sessions, TheProgramInheritsEnvironmentDirectoryAndGetsItsArguments) {
  ::setenv("KEL_PROBE", "inherited", 1);
  // Drive 3 is C:, and it is set first because the next call names a directory without a drive.
  ASSERT_EQ(DosSetDefaultDisk(3), 0u);
  ASSERT_EQ(DosSetCurrentDir("\\WORK"), 0u);
  STARTDATA sd = Start("C:\\TOOLS\\PROBE.EXE", "one \"two words\" three");
  PID pid = 0;
  ASSERT_EQ(DosStartSession(&sd, nullptr, &pid), 0u);
  std::vector<std::string> lines = AwaitLines("C:\\TOOLS\\probe.out");
  // Five fixed lines (directory, variable, pid, session id, argument count) and one for each of
  // the three arguments.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(std::filesystem::path(lines[0]), std::filesystem::canonical(Host("C:\\WORK")));
  EXPECT_EQ(lines[1], "inherited");
  // The pid is that of the program, not of the go-between: exec keeps the process number that the
  // second fork gave.
  EXPECT_EQ(lines[2], std::to_string(pid));
  EXPECT_NE(lines[3], std::to_string(::getsid(0))) << "a session of its own";
  EXPECT_EQ(lines[4], "3");
  EXPECT_EQ(lines[5], "one");
  EXPECT_EQ(lines[6], "two words");
  EXPECT_EQ(lines[7], "three");
}

TEST_F(Sessions, AnEnvironmentOfItsOwnOrTheShellsDirectory) {
  ::setenv("KEL_PROBE", "inherited", 1);
  ASSERT_EQ(DosSetCurrentDir("C:\\WORK"), 0u);
  // The literal's own terminating zero follows the last \0 written here, which makes the empty
  // string that ends the block.
  const char block[] = "KEL_PROBE=from the block\0OTHER=1\0";
  STARTDATA sd = Start("C:\\TOOLS\\PROBE.EXE");
  sd.Environment = reinterpret_cast<PBYTE>(const_cast<char*>(block));
  // The current directory was set to C:\WORK above, so a start in the root shows that it was not
  // inherited.
  sd.InheritOpt = SSF_INHERTOPT_SHELL;
  ASSERT_EQ(DosStartSession(&sd, nullptr, nullptr), 0u);
  std::vector<std::string> lines = AwaitLines("C:\\TOOLS\\probe.out");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::filesystem::path(lines[0]), std::filesystem::canonical(Host("C:\\")));
  EXPECT_EQ(lines[1], "from the block");
}

TEST_F(Sessions, WhatTheHostCannotRunFailsWithThePlatformsCode) {
  std::filesystem::create_directories(Host("C:\\BAD"));
  Script("C:\\BAD\\NOEXEC.EXE", "#!/bin/sh\nexit 0\n", 0644);
  // The length is passed because the text holds zero bytes, at which a plain C string would end.
  Script("C:\\BAD\\OS2PROG.EXE", std::string("MZ\x90\0\3\0\0\0", 8) + "rest", 0755);
  Script("C:\\BAD\\JUNK.EXE", "just some text, no program", 0755);
  Script("C:\\BAD\\NOSHELL.EXE", "#!/no/such/interpreter\n", 0755);
  struct Case {
    const char* program;
    APIRET expected;
  } cases[] = {
      {"C:\\BAD\\MISSING.EXE", ERROR_FILE_NOT_FOUND},
      {"C:\\NO\\SUCH\\DIR.EXE", ERROR_PATH_NOT_FOUND},
      {"C:\\BAD", ERROR_ACCESS_DENIED},
      {"C:\\BAD\\NOEXEC.EXE", ERROR_ACCESS_DENIED},
      {"C:\\BAD\\OS2PROG.EXE", ERROR_INVALID_EXE_SIGNATURE},
      {"C:\\BAD\\JUNK.EXE", ERROR_BAD_EXE_FORMAT},
      {"C:\\BAD\\NOSHELL.EXE", ERROR_FILE_NOT_FOUND},  // told by the child, through the pipe
      {"Q:\\NO\\DRIVE.EXE", ERROR_INVALID_DRIVE},
  };
  for (const Case& c : cases) {
    STARTDATA sd = Start(c.program);
    // A value that must survive the call: the pid is stored only on success.
    PID pid = 12345;
    EXPECT_EQ(DosStartSession(&sd, nullptr, &pid), c.expected) << c.program;
    EXPECT_EQ(pid, 12345u) << c.program;
  }
  STARTDATA sd = Start("C:\\TOOLS\\PROBE.EXE");
  // 16 falls short of the 24 bytes that reach through the termination queue field, so the call is
  // refused before the program name is looked at.
  sd.Length = 16;
  EXPECT_EQ(DosStartSession(&sd, nullptr, nullptr), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DosStartSession(nullptr, nullptr, nullptr), static_cast<APIRET>(ERROR_INVALID_PARAMETER));
}

TEST_F(Sessions, AFailureIsReportedEvenWhenTheStarterHasNoStandardHandles) {
  // The report pipe then gets handles 0 and 2, which the session's own
  // standard handles must not take over.
  Script("C:\\TOOLS\\NOSHELL.EXE", "#!/no/such/interpreter\n", 0755);
  int savedIn = ::dup(0), savedErr = ::dup(2);
  ::close(0);
  ::close(2);
  STARTDATA sd = Start("C:\\TOOLS\\NOSHELL.EXE");
  APIRET rc = DosStartSession(&sd, nullptr, nullptr);
  ::dup2(savedIn, 0);
  ::dup2(savedErr, 2);
  ::close(savedIn);
  ::close(savedErr);
  // Had the pipe stayed on handle 2, /dev/null would have replaced it and swallowed the errno of
  // exec; the starter would have read only the go-between's pid and answered NO_ERROR.
  EXPECT_EQ(rc, static_cast<APIRET>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
