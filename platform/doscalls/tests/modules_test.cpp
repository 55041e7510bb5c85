// Modules: loading by name through the LIBPATH, by path, beside the
// program; initialisation and termination; entries by name and ordinal;
// resources of a module and of the program.
#include "machine_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// Initialisations and terminations in the order they happened, each with the handle the module was
// given. The list outlives a single test, so the fixture empties it before each one.
std::vector<std::pair<std::string, HMODULE>> g_events;
}

extern "C" {
// Exported under its plain C name so that a loaded module can call back into the test program. The
// line on stderr serves the test that ends a child process, whose copy of g_events the parent
// cannot see.
OS2_EXPORT void TestModuleEvent(const char* what, HMODULE hmod) {
  g_events.emplace_back(what, hmod);
  std::fprintf(stderr, "module event: %s\n", what);
}

// sizeof counts the terminating zero, 13 bytes here, so the resource can be compared as a C
// string.
static const char kProgramData[] = "program data";
// The program's own table, closed by the zero entry. Id 7000 is in the test module's table too,
// with other bytes, while 7001 is only here; that is how the resource test tells the two tables
// apart.
extern "C" OS2_EXPORT const RESOURCE _DLL_Resources[] = {{RT_RCDATA, 7000, sizeof kProgramData, kProgramData},
                                              {RT_RCDATA, 7001, 3, "abc"},
                                              {0, 0, 0, nullptr}};
}

namespace {

using Events = std::vector<std::pair<std::string, HMODULE>>;

class ModuleTest : public MachineTest {
 protected:
  void Configure() override {
    g_events.clear();
    ::unsetenv("TESTMOD_FAIL_INIT");
  }
  // Puts a copy of the built test module at a host path under whatever name a test needs, making
  // the folders on the way.
  void Install(const fs::path& where) {
    fs::create_directories(where.parent_path());
    fs::copy_file(TESTMOD_PATH, where, fs::copy_options::overwrite_existing);
  }
};

TEST_F(ModuleTest, ABareNameIsFoundThroughTheLibpathAndInitialised) {
  Install(Drive('C') / "MMOS2" / "DLL" / "testmod.dll");
  char failed[50] = {};
  HMODULE h = 0;
  ASSERT_EQ(DosLoadModule(failed, sizeof failed, "TESTMOD", &h), 0u);
  EXPECT_NE(h, 0u);
  // The handle passed to the initialisation has to be the one the caller gets back.
  EXPECT_EQ(g_events, (Events{{"init", h}}));
  char name[CCHMAXPATH];
  ASSERT_EQ(DosQueryModuleName(h, sizeof name, name), 0u);
  // The load asked for TESTMOD with no path or extension; the name answered has the spelling on
  // disk.
  EXPECT_STREQ(name, "C:\\MMOS2\\DLL\\testmod.dll");

  PFN byName = nullptr, byOrdinal = nullptr;
  ASSERT_EQ(DosQueryProcAddr(h, 0, "TestEntry", &byName), 0u);
  ASSERT_EQ(DosQueryProcAddr(h, 1, nullptr, &byOrdinal), 0u);
  EXPECT_EQ(byName, byOrdinal);
  EXPECT_EQ(((LONG(*)(LONG))(void*)byName)(21), 42);
  PFN p;
  EXPECT_EQ(DosQueryProcAddr(h, 0, "NoSuchEntry", &p), (APIRET)ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(DosQueryProcAddr(h, 0, "DosOpen", &p), (APIRET)ERROR_PROC_NOT_FOUND);  // imported, not its own
  EXPECT_EQ(DosQueryProcAddr(h, 2, nullptr, &p), (APIRET)ERROR_INVALID_ORDINAL);
  EXPECT_EQ(DosQueryProcAddr(h, 9, nullptr, &p), (APIRET)ERROR_INVALID_ORDINAL);

  // A second load is the same module; only the last free terminates it.
  HMODULE again = 0;
  // A full path in another case has to be recognised as the loaded module. This raises its use
  // count to two, so the first free below adds no event.
  ASSERT_EQ(DosLoadModule(failed, sizeof failed, "C:\\MMOS2\\DLL\\TESTMOD.DLL", &again), 0u);
  EXPECT_EQ(again, h);
  ASSERT_EQ(DosFreeModule(h), 0u);
  EXPECT_EQ(g_events.size(), 1u);
  ASSERT_EQ(DosFreeModule(h), 0u);
  EXPECT_EQ(g_events, (Events{{"init", h}, {"term", h}}));
  EXPECT_EQ(DosFreeModule(h), (APIRET)ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosQueryProcAddr(h, 0, "TestEntry", &p), (APIRET)ERROR_INVALID_HANDLE);
}

TEST_F(ModuleTest, LibpathOrderAndNamesWithAPathOrExtension) {
  // Two folders of the LIBPATH hold the module. C:\OS2\DLL stands before C:\MMOS2\DLL, so its copy
  // has to win.
  Install(Drive('C') / "OS2" / "DLL" / "TESTMOD.DLL");
  Install(Drive('C') / "MMOS2" / "DLL" / "TESTMOD.DLL");
  Install(Drive('C') / "Apps" / "Other.Bin");
  HMODULE h;
  char name[CCHMAXPATH];
  ASSERT_EQ(DosLoadModule(nullptr, 0, "testmod", &h), 0u);
  ASSERT_EQ(DosQueryModuleName(h, sizeof name, name), 0u);
  EXPECT_STREQ(name, "C:\\OS2\\DLL\\TESTMOD.DLL");
  DosFreeModule(h);
  ASSERT_EQ(DosSetDefaultDisk(3), 0u);
  // The name has an extension of its own and no path, and the file lies in no DLL folder, so the
  // current directory is where it is found.
  ASSERT_EQ(DosSetCurrentDir("\\apps"), 0u);
  ASSERT_EQ(DosLoadModule(nullptr, 0, "other.bin", &h), 0u);
  ASSERT_EQ(DosQueryModuleName(h, sizeof name, name), 0u);
  EXPECT_STREQ(name, "C:\\Apps\\Other.Bin");
  DosFreeModule(h);
  // "." in the LIBPATH is the current directory.
  Install(Drive('C') / "Apps" / "HERE.DLL");
  ASSERT_EQ(DosLoadModule(nullptr, 0, "HERE", &h), 0u);
  DosFreeModule(h);
}

TEST_F(ModuleTest, WithoutAUsableConfigSysAModuleBesideTheProgramIsFound) {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // readlink writes no terminating zero, which is why one byte of the buffer was held back.
  self[n] = 0;
  // The process id keeps test runs at the same time apart, as they share the program's folder.
  std::string bare = "BSD" + std::to_string(::getpid());
  fs::path beside = fs::path(self).parent_path() / (bare + ".DLL");
  Install(beside);
  struct Case {
    const char* what;
    std::string config;
    bool present;
  };
  const Case cases[] = {
      {"missing", "", false},
      {"empty", "", true},
      {"long lines, no final line end", std::string(1000, 'x') + "\r\nLIBPATH=C:\\NOWHERE;" + std::string(1000, 'y'), true},
  };
  for (const Case& c : cases) {
    // Removed in each round, so that "missing" really has no file and the other cases start from
    // their own text alone.
    fs::remove(Drive('C') / "CONFIG.SYS");
    if (c.present) Write(Drive('C') / "CONFIG.SYS", c.config);
    HMODULE h = 0;
    // A failed case must not leave the test early: the module lies outside the temporary folder,
    // and only the removal after the loop takes it away.
    EXPECT_EQ(DosLoadModule(nullptr, 0, bare.c_str(), &h), 0u) << c.what;
    if (h) DosFreeModule(h);
  }
  fs::remove(beside);
}

TEST_F(ModuleTest, FailedLoadsNameTheModule) {
  Install(Drive('C') / "MMOS2" / "DLL" / "TESTMOD.DLL");
  Write(Drive('C') / "MMOS2" / "DLL" / "BAD.DLL", "not a module at all");
  struct Case {
    const char* name;
    APIRET rc;
    bool failInit;
  };
  const Case cases[] = {
      {"NOSUCH", ERROR_FILE_NOT_FOUND, false},
      {"C:\\nowhere\\X.DLL", ERROR_PATH_NOT_FOUND, false},
      {"BAD", ERROR_BAD_EXE_FORMAT, false},
      {"TESTMOD", ERROR_INIT_ROUTINE_FAILED, true},
  };
  for (const Case& c : cases) {
    if (c.failInit) ::setenv("TESTMOD_FAIL_INIT", "1", 1);
    char failed[50] = {};
    HMODULE h = 0;
    EXPECT_EQ(DosLoadModule(failed, sizeof failed, c.name, &h), c.rc) << c.name;
    // The name comes back as it was passed: "BAD" without an extension, the full path with its
    // folder.
    EXPECT_STREQ(failed, c.name);
    ::unsetenv("TESTMOD_FAIL_INIT");
  }
  // The failed initialisation left nothing loaded: the next load starts it again.
  g_events.clear();
  HMODULE h;
  ASSERT_EQ(DosLoadModule(nullptr, 0, "TESTMOD", &h), 0u);
  // One event means the module was initialised anew. Had the failed load left it in place, the
  // count would be 0.
  EXPECT_EQ(g_events.size(), 1u);
  DosFreeModule(h);
}

TEST_F(ModuleTest, ResourcesOfAModuleAndOfTheProgram) {
  Install(Drive('C') / "MMOS2" / "DLL" / "TESTMOD.DLL");
  HMODULE h;
  ASSERT_EQ(DosLoadModule(nullptr, 0, "TESTMOD", &h), 0u);
  PVOID p = nullptr;
  ASSERT_EQ(DosGetResource(h, RT_RCDATA, 7000, &p), 0u);
  EXPECT_STREQ((const char*)p, "dll data");
  ULONG size;
  ASSERT_EQ(DosQueryResourceSize(h, RT_RCDATA, 7000, &size), 0u);
  // The eight characters of "dll data" and their terminating zero.
  EXPECT_EQ(size, 9u);
  // Each successful get is matched by one free; a second free of the same pointer is refused.
  EXPECT_EQ(DosFreeResource(p), 0u);
  EXPECT_EQ(DosFreeResource(p), (APIRET)ERROR_INVALID_PARAMETER);
  // The program's own table, not the module's.
  ASSERT_EQ(DosGetResource(NULLHANDLE, RT_RCDATA, 7000, &p), 0u);
  EXPECT_STREQ((const char*)p, "program data");
  DosFreeResource(p);
  // The search does not fall back from the module's table to the program's.
  EXPECT_EQ(DosGetResource(h, RT_RCDATA, 7001, &p), (APIRET)ERROR_RESOURCE_NOT_FOUND);
  EXPECT_EQ(DosGetResource(NULLHANDLE, RT_DIALOG, 7000, &p), (APIRET)ERROR_RESOURCE_NOT_FOUND);
  DosFreeModule(h);
  EXPECT_EQ(DosGetResource(h, RT_RCDATA, 7000, &p), (APIRET)ERROR_INVALID_HANDLE);
}

}  // namespace

namespace {

// The block runs in a child process. If the load fails, it ends without exiting and the test
// fails; otherwise the exit code has to be 7 and stderr has to show the termination right after
// the initialisation, although nothing freed the module.
TEST_F(ModuleTest, TheEndOfTheProcessEndsTheModulesStillLoaded) {
  Install(Drive('C') / "MMOS2" / "DLL" / "TESTMOD.DLL");
  EXPECT_EXIT(
      {
        HMODULE h;
        if (DosLoadModule(nullptr, 0, "TESTMOD", &h) == NO_ERROR) DosExit(EXIT_PROCESS, 7);
      },
      ::testing::ExitedWithCode(7), "module event: init\nmodule event: term");
}

}  // namespace
