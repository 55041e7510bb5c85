// The CONFIG.SYS service end to end on a machine: load at the first request,
// edits, and at the end the backup and the write-back, byte for byte; and
// what each file step does when a call of the platform fails.
#include "configsys/configsys.h"
#include "machine_fixture.h"
#include "transfer_double.h"

#include <string>

namespace {

// A multimedia system's CONFIG.SYS: CR LF lines, comments, REM lines, SET
// lines, an empty line, and a last line without line end.
const std::string kConfigSys =
    "REM Boot configuration\r\n"
    "IFS=C:\\OS2\\HPFS.IFS /CACHE:2048\r\n"
    "LIBPATH=.;C:\\OS2\\DLL;C:\\MMOS2\\DLL;\r\n"
    "SET PATH=C:\\OS2;C:\\MMOS2\r\n"
    "  rem SET MMBASE=D:\\OLD;\r\n"
    "\r\n"
    "SET MMBASE=C:\\MMOS2;\r\n"
    "DEVICE=C:\\MMOS2\\AUDIOIF.SYS";

class ConfigSysFile : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // The boot drive starts without a CONFIG.SYS: each test writes the one
    // it edits, and a missing one is a failed load.
    std::filesystem::remove(Drive('C') / "CONFIG.SYS");
    ResetTransfers();
    cs_ = ConfigSysBuffer{};
  }
  void TearDown() override {
    ResetTransfers();
    MachineTest::TearDown();
  }
  ULONG Send(ULONG msg, LONG line, const char* text = "", ULONG size = 0) {
    request_ = ConfigRequest{line, size, const_cast<PSZ>(text), -7};
    return ConfigSysRequest(&cs_, msg, &request_);
  }
  ConfigSysBuffer cs_;
  ConfigRequest request_;
};

TEST_F(ConfigSysFile, EditedAndWrittenBackByteForByte) {
  Write(Drive('C') / "CONFIG.SYS", kConfigSys);
  EXPECT_EQ(Send(ISM_CONFIG_CHANGED, 0), 0u);
  EXPECT_EQ(cs_.loaded, 0u);  // the changed flag reads nothing from disk

  EXPECT_EQ(Send(ISM_CONFIG_FIND, 0, "libpath"), 0u);
  ASSERT_EQ(request_.line, 3);
  const LONG libpath = request_.line;
  EXPECT_EQ(Send(ISM_CONFIG_MERGE, libpath, "C:\\KELVANOR\\DLL"), 0u);
  EXPECT_EQ(Send(ISM_CONFIG_FIND, 0, "set mmbase"), 0u);
  EXPECT_EQ(request_.line, 7);  // not the commented one
  EXPECT_EQ(Send(ISM_CONFIG_COMMENT, 2), 0u);
  EXPECT_EQ(Send(ISM_CONFIG_INSERT, CONFIGSYS_APPEND, "SET KELVANOR=C:\\KELVANOR"), 0u);
  EXPECT_EQ(Send(ISM_CONFIG_DELETE, 6), 0u);
  char buffer[64];
  EXPECT_EQ(Send(ISM_CONFIG_GET, 4, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "SET PATH=C:\\OS2;C:\\MMOS2");
  EXPECT_EQ(Send(ISM_CONFIG_CHANGED, 0), 1u);
  EXPECT_EQ(Read(Drive('C') / "CONFIG.SYS"), kConfigSys);  // nothing written while the program runs

  ConfigSysEnd(&cs_);
  EXPECT_EQ(Read(Drive('C') / "CONFIG.$$$"), kConfigSys);
  EXPECT_EQ(Read(Drive('C') / "CONFIG.SYS"),
            "REM Boot configuration\r\n"
            "REM IFS=C:\\OS2\\HPFS.IFS /CACHE:2048\r\n"
            "LIBPATH=.;C:\\OS2\\DLL;C:\\MMOS2\\DLL;C:\\KELVANOR\\DLL\r\n"
            "SET PATH=C:\\OS2;C:\\MMOS2\r\n"
            "  rem SET MMBASE=D:\\OLD;\r\n"
            "SET MMBASE=C:\\MMOS2;\r\n"
            "DEVICE=C:\\MMOS2\\AUDIOIF.SYS\r\n"
            "SET KELVANOR=C:\\KELVANOR\r\n");
  EXPECT_EQ(cs_.loaded, 0u);
  ConfigSysEnd(&cs_);  // once only: nothing is written, closed or freed again
}

TEST_F(ConfigSysFile, TheFileLosesOnlyTheEOFMarkOfTheText) {
  Write(Drive('C') / "CONFIG.SYS", "A\r\nB\r\n");
  ASSERT_EQ(Send(ISM_CONFIG_REPLACE, 1, "AA"), 0u);
  ULONG length = cs_.length;
  ConfigSysEnd(&cs_);
  std::string written = Read(Drive('C') / "CONFIG.SYS");
  EXPECT_EQ(written, "AA\r\nB\r\n");
  EXPECT_EQ(written.size(), length - 1);
}

// Bytes after an EOF mark inside the file come back whole: only a mark that
// ends the text is dropped. A file that is only a mark is one empty line.
TEST_F(ConfigSysFile, EveryByteButTheFinalMarkComesBack) {
  const struct {
    std::string file;
    LONG line;
    std::string after;
  } cases[] = {
      {"A\r\n\x1A" "tail", 1, "X\r\n\x1A" "tail"},
      {"A\r\n\x1A" "tail\x1A", 1, "X\r\n\x1A" "tail"},
      {"\x1A", 1, "X\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Write(Drive('C') / "CONFIG.SYS", c.file);
    cs_ = ConfigSysBuffer{};
    ASSERT_EQ(Send(ISM_CONFIG_REPLACE, c.line, "X"), 0u);
    ConfigSysEnd(&cs_);
    EXPECT_EQ(Read(Drive('C') / "CONFIG.SYS"), c.after);
    EXPECT_EQ(Read(Drive('C') / "CONFIG.$$$"), c.file);
  }
}

TEST_F(ConfigSysFile, AnUnchangedTextWritesNothing) {
  Write(Drive('C') / "CONFIG.SYS", kConfigSys);
  EXPECT_EQ(Send(ISM_CONFIG_FIND, 0, "LIBPATH"), 0u);
  EXPECT_EQ(Send(ISM_CONFIG_INSERT, 99, "refused"), 1u);
  ConfigSysEnd(&cs_);
  EXPECT_FALSE(std::filesystem::exists(Drive('C') / "CONFIG.$$$"));
  EXPECT_EQ(Read(Drive('C') / "CONFIG.SYS"), kConfigSys);
  EXPECT_EQ(cs_.loaded, 1u);  // left open to the end of the program
}

TEST_F(ConfigSysFile, AFailedLoadAnswers1AndIsTriedAgain) {
  EXPECT_EQ(Send(ISM_CONFIG_FIND, 0, "X"), 1u);
  EXPECT_EQ(request_.line, 0);
  EXPECT_EQ(request_.length, -7);  // the record is left untouched
  EXPECT_EQ(cs_.loaded, 0u);
  Write(Drive('C') / "CONFIG.SYS", "X=1\r\n");
  EXPECT_EQ(Send(ISM_CONFIG_FIND, 0, "X"), 0u);
  EXPECT_EQ(request_.line, 1);
  EXPECT_EQ(cs_.loaded, 1u);
}

TEST_F(ConfigSysFile, LoadFailuresReleaseWhatTheyTook) {
  const struct {
    const char* fault;
    APIRET result;
  } cases[] = {
      {"DosOpen:5:1", 5},
      {"DosQueryFileInfo:6:1", 6},
      {"DosAllocMem:8:1", 8},
      {"DosRead:30:1", 30},
  };
  Write(Drive('C') / "CONFIG.SYS", kConfigSys);
  for (const auto& c : cases) {
    Fault(c.fault);
    ConfigSysBuffer cs{};
    EXPECT_EQ(ConfigSysLoad(&cs), c.result) << c.fault;
    EXPECT_EQ(cs.loaded, 0u) << c.fault;
    EXPECT_EQ(cs.text, nullptr) << c.fault;
  }
  Fault("");
  ConfigSysBuffer cs{};
  EXPECT_EQ(ConfigSysLoad(&cs), 0u);
  EXPECT_EQ(cs.length, kConfigSys.size() + 3);
}

TEST_F(ConfigSysFile, AZeroByteFileIsATextOfNoLines) {
  Write(Drive('C') / "CONFIG.SYS", "");
  EXPECT_EQ(Send(ISM_CONFIG_GET, 1, "", 0), 0u);
  EXPECT_EQ(request_.length, 0);
  EXPECT_EQ(Send(ISM_CONFIG_DELETE, 1), 1u);
  EXPECT_EQ(Send(ISM_CONFIG_INSERT, CONFIGSYS_APPEND, "SET A=1"), 0u);
  ConfigSysEnd(&cs_);
  EXPECT_EQ(Read(Drive('C') / "CONFIG.SYS"), "SET A=1\r\n");
  EXPECT_EQ(Read(Drive('C') / "CONFIG.$$$"), "");
}

// Whatever step of the backup fails, CONFIG.SYS stays exactly as it was.
TEST_F(ConfigSysFile, NoBackupNoWriteBack) {
  // The counts start when the fault is set, after the load.
  const char* faults[] = {
      "DosQuerySysInfo:87:1",  // the boot drive, asked again
      "DosOpen:5:1",           // the backup cannot be created
      "DosAllocMem:8:1",       // no room for the copy
      "DosRead:30:1",          // reading CONFIG.SYS for the copy
      "DosWrite:112:1",        // writing the copy
  };
  for (const char* fault : faults) {
    Write(Drive('C') / "CONFIG.SYS", kConfigSys);
    std::filesystem::remove(Drive('C') / "CONFIG.$$$");
    Fault("");
    ConfigSysBuffer cs{};
    ASSERT_EQ(ConfigSysLoad(&cs), 0u) << fault;
    ConfigRequest request{1, 0, const_cast<PSZ>("CHANGED"), 0};
    ASSERT_EQ(ConfigSysReplace(&cs, &request), 0u);
    Fault(fault);
    EXPECT_NE(ConfigSysWriteBack(&cs), 0u) << fault;
    EXPECT_EQ(Read(Drive('C') / "CONFIG.SYS"), kConfigSys) << fault;
    Fault("");
    ConfigSysEnd(&cs);
  }
}

// A read-only backup left by an earlier run cannot be replaced: CONFIG.SYS
// is not written either.
TEST_F(ConfigSysFile, AReadOnlyBackupKeepsConfigSysAsItWas) {
  Write(Drive('C') / "CONFIG.SYS", kConfigSys);
  Write(Drive('C') / "CONFIG.$$$", "earlier");
  std::filesystem::permissions(Drive('C') / "CONFIG.$$$", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
  ASSERT_EQ(Send(ISM_CONFIG_DELETE, 1), 0u);
  ConfigSysEnd(&cs_);
  EXPECT_EQ(Read(Drive('C') / "CONFIG.SYS"), kConfigSys);
  EXPECT_EQ(Read(Drive('C') / "CONFIG.$$$"), "earlier");
}

TEST_F(ConfigSysFile, AFailedWriteLeavesTheFormerFileInTheBackup) {
  Write(Drive('C') / "CONFIG.SYS", kConfigSys);
  ConfigSysBuffer cs{};
  ASSERT_EQ(ConfigSysLoad(&cs), 0u);
  ConfigRequest request{1, 0, const_cast<PSZ>("CHANGED"), 0};
  ASSERT_EQ(ConfigSysReplace(&cs, &request), 0u);
  Fault("DosWrite:112:2");  // the backup's write goes through, CONFIG.SYS's fails
  EXPECT_EQ(ConfigSysWriteBack(&cs), 1u);
  EXPECT_EQ(Read(Drive('C') / "CONFIG.$$$"), kConfigSys);
  // A full disk leaves CONFIG.SYS whole, and no scratch file beside it.
  EXPECT_EQ(Read(Drive('C') / "CONFIG.SYS"), kConfigSys);
  EXPECT_FALSE(std::filesystem::exists(Drive('C') / "CONFIG.SY~"));
  Fault("");
  ConfigSysEnd(&cs);
}

// The run lets CONFIG.SYS go for its replacement and holds it again after,
// the old file when the replacement fails, the new one when it succeeds:
// each later write-back backs up what the file holds then.
TEST_F(ConfigSysFile, TheFileIsHeldAgainAfterItsReplacement) {
  const std::filesystem::path config = Drive('C') / "CONFIG.SYS", backup = Drive('C') / "CONFIG.$$$";
  Write(config, kConfigSys);
  ConfigSysBuffer cs{};
  ASSERT_EQ(ConfigSysLoad(&cs), 0u);
  ConfigRequest first{1, 0, const_cast<PSZ>("FIRST"), 0};
  ASSERT_EQ(ConfigSysReplace(&cs, &first), 0u);
  Fault("Os2ReplaceFile:112:2");  // the backup takes its place, CONFIG.SYS does not
  EXPECT_EQ(ConfigSysWriteBack(&cs), 1u);
  EXPECT_EQ(Read(config), kConfigSys);
  EXPECT_FALSE(std::filesystem::exists(Drive('C') / "CONFIG.SY~"));
  Fault("");
  ASSERT_EQ(ConfigSysWriteBack(&cs), 0u);
  const std::string written = Read(config);
  EXPECT_EQ(written.rfind("FIRST\r\nIFS=", 0), 0u) << written;
  EXPECT_EQ(Read(backup), kConfigSys);
  ConfigRequest second{2, 0, const_cast<PSZ>("SECOND"), 0};
  ASSERT_EQ(ConfigSysReplace(&cs, &second), 0u);
  ASSERT_EQ(ConfigSysWriteBack(&cs), 0u);
  EXPECT_EQ(Read(backup), written);
  EXPECT_EQ(Read(config).rfind("FIRST\r\nSECOND\r\n", 0), 0u) << Read(config);
  ConfigSysEnd(&cs);
}

// A read or write that comes up short answers no error of its own; each is a
// failure all the same. A load read short holds nothing (a text that is not
// the file would be written back over it); a backup read or written short
// leaves no backup and CONFIG.SYS exactly as it was; CONFIG.SYS written
// short answers 1 and is as it was, with the former file in the backup.
TEST_F(ConfigSysFile, ShortTransfersFail) {
  Write(Drive('C') / "CONFIG.SYS", kConfigSys);
  ShortenTransfer(Transfer::Read, 1, 1);
  EXPECT_EQ(Send(ISM_CONFIG_FIND, 0, "LIBPATH"), 1u);
  EXPECT_EQ(cs_.loaded, 0u);
  EXPECT_EQ(cs_.text, nullptr);

  const std::string former = kConfigSys;
  const struct {
    Transfer kind;
    int nth;  // counted from the write-back's start: read 1 and write 1 are the backup's
    std::string backup;
    bool configSysKept;
  } cases[] = {
      {Transfer::Read, 1, "", true},
      {Transfer::Write, 1, "", true},
      {Transfer::Write, 2, former, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nth);
    Write(Drive('C') / "CONFIG.SYS", kConfigSys);
    std::filesystem::remove(Drive('C') / "CONFIG.$$$");
    ResetTransfers();
    ConfigSysBuffer cs{};
    ASSERT_EQ(ConfigSysLoad(&cs), 0u);
    ConfigRequest request{1, 0, const_cast<PSZ>("CHANGED"), 0};
    ASSERT_EQ(ConfigSysReplace(&cs, &request), 0u);
    ShortenTransfer(c.kind, c.nth, 1);
    EXPECT_NE(ConfigSysWriteBack(&cs), 0u);
    EXPECT_EQ(std::filesystem::exists(Drive('C') / "CONFIG.$$$"), !c.backup.empty());
    EXPECT_EQ(Read(Drive('C') / "CONFIG.$$$"), c.backup);
    EXPECT_EQ(Read(Drive('C') / "CONFIG.SYS") == kConfigSys, c.configSysKept);
    ResetTransfers();
    ConfigSysEnd(&cs);
  }
}

}  // namespace
