// The profile engine's file steps on a machine: open, write back, close, and
// what each does when a call of the platform fails.
#include "profile/profile.h"
#include "machine_fixture.h"
#include "transfer_double.h"

#include <cstring>

namespace {

class ProfileFile : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ResetTransfers();
  }
  void TearDown() override {
    ResetTransfers();
    MachineTest::TearDown();
  }
};

const ULONG kReadWrite = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYWRITE;
// Pop-ups off for the step, back on however it ends.
const std::vector<ULONG> kQuietStep = {FERR_DISABLEHARDERR | FERR_DISABLEEXCEPTION,
                                       FERR_ENABLEHARDERR | FERR_ENABLEEXCEPTION};

TEST_F(ProfileFile, EditWriteBackAndClose) {
  Write(Drive('C') / "APP.INI", "[app]\r\nkey=old\r\n");
  ProfileBuffer profile;
  ASSERT_EQ(ProfileOpen("C:\\APP.INI", kReadWrite, &profile), 0u);
  EXPECT_EQ(profile.size, 16u);
  EXPECT_STREQ(profile.text, "[app]\r\nkey=old\r\n\x1A");
  EXPECT_EQ(ProfileTextCapacity(profile.text), ULONG(PROFILE_SMALL_ROOM));
  ASSERT_EQ(ProfileSetString(profile.text, "app", "key", "new"), 0u);
  ASSERT_EQ(ProfileSetString(profile.text, "more", "x", "1"), 0u);
  ASSERT_EQ(ProfileWriteBack(profile.handle, profile.text), 0u);
  EXPECT_EQ(Read(Drive('C') / "APP.INI"), "[app]\r\nkey=new\r\n[more]\r\n  x=1\r\n\x1A");
  // write-back closed the file: the close says so and releases the text
  EXPECT_EQ(ProfileClose(profile.handle, profile.text), ERROR_INVALID_HANDLE);
}

// A NUL in the file ends the text for lookups and edits, and what follows
// it comes back whole behind the edited text.
TEST_F(ProfileFile, WhatFollowsANulIsWrittenBack) {
  const std::string tail("\0binary\x1A\0end", 13);
  Write(Drive('C') / "APP.INI", "[app]\r\nkey=old\r\n" + tail);
  ProfileBuffer profile;
  ASSERT_EQ(ProfileOpen("C:\\APP.INI", kReadWrite, &profile), 0u);
  EXPECT_STREQ(profile.text, "[app]\r\nkey=old\r\n\x1A");
  ASSERT_EQ(ProfileSetString(profile.text, "app", "key", "a much longer value"), 0u);
  ASSERT_EQ(ProfileWriteBack(profile.handle, profile.text), 0u);
  EXPECT_EQ(Read(Drive('C') / "APP.INI"), "[app]\r\nkey=a much longer value\r\n\x1A" + tail);
  (void)ProfileClose(profile.handle, profile.text);  // write-back closed the file: releases only
}

TEST_F(ProfileFile, WithoutWriteBackTheFileKeepsItsContents) {
  Write(Drive('C') / "APP.INI", "[app]\r\nkey=old");
  ProfileBuffer profile;
  ASSERT_EQ(ProfileOpen("C:\\app.ini", kReadWrite, &profile), 0u);
  (void)ProfileSetString(profile.text, "app", "key", "new");  // an edit of the text alone
  EXPECT_EQ(ProfileClose(profile.handle, profile.text), 0u);
  EXPECT_EQ(Read(Drive('C') / "APP.INI"), "[app]\r\nkey=old");
}

TEST_F(ProfileFile, AHandleClosedByWriteBackIsNotClosedAgain) {
  Write(Drive('C') / "A.INI", "[a]\r\n");
  Write(Drive('C') / "B.INI", "[b]\r\n");
  ProfileBuffer a, b;
  ASSERT_EQ(ProfileOpen("C:\\A.INI", kReadWrite, &a), 0u);
  ASSERT_EQ(ProfileWriteBack(a.handle, a.text), 0u);
  // B may well get A's handle number now.
  ASSERT_EQ(ProfileOpen("C:\\B.INI", kReadWrite, &b), 0u);
  EXPECT_EQ(ProfileClose(a.handle, a.text), ERROR_INVALID_HANDLE);
  (void)ProfileSetString(b.text, "b", "k", "v");  // something for write-back to write
  EXPECT_EQ(ProfileWriteBack(b.handle, b.text), 0u);
  EXPECT_EQ(ProfileClose(b.handle, b.text), ERROR_INVALID_HANDLE);
  EXPECT_EQ(Read(Drive('C') / "B.INI"), "[b]\r\n  k=v\r\n\x1A");
}

TEST_F(ProfileFile, AFailedOpenLeavesNothingToClose) {
  ProfileBuffer profile{reinterpret_cast<PSZ>(8), 77, 5};
  EXPECT_EQ(ProfileOpen("C:\\MISSING.INI", kReadWrite, &profile), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DosErrorModes(), kQuietStep);
  EXPECT_EQ(profile.text, nullptr);
  EXPECT_EQ(profile.size, 0u);
  EXPECT_EQ(profile.handle, PROFILE_NO_HANDLE);
  EXPECT_EQ(ProfileClose(profile.handle, profile.text), ERROR_INVALID_HANDLE);
}

TEST_F(ProfileFile, TheSizeLimitIs655360Bytes) {
  std::string big(PROFILE_MAX_FILE, 'x');
  Write(Drive('C') / "BIG.INI", big);
  ProfileBuffer profile;
  ASSERT_EQ(ProfileOpen("C:\\BIG.INI", kReadWrite, &profile), 0u);
  EXPECT_EQ(strlen(profile.text), big.size() + 3);  // CR LF and the mark
  EXPECT_EQ(ProfileClose(profile.handle, profile.text), 0u);

  Write(Drive('C') / "BIGGER.INI", big + "x");
  EXPECT_EQ(ProfileOpen("C:\\BIGGER.INI", kReadWrite, &profile), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(profile.text, nullptr);
  EXPECT_NE(profile.handle, PROFILE_NO_HANDLE);  // still open, for the caller to close
  EXPECT_EQ(ProfileClose(profile.handle, profile.text), 0u);
}

TEST_F(ProfileFile, AFailingReadHandsOverASoundBuffer) {
  Write(Drive('C') / "APP.INI", "[app]\r\n");
  Fault("DosRead:30:1");
  ProfileBuffer profile;
  EXPECT_EQ(ProfileOpen("C:\\APP.INI", kReadWrite, &profile), 30u);
  ASSERT_NE(profile.text, nullptr);
  EXPECT_STREQ(profile.text, "\r\n\x1A");
  EXPECT_EQ(ProfileClose(profile.handle, profile.text), 0u);
}

// A file opened for writing whose full name cannot be learnt is not read:
// the handle alone is handed over, for the close.
TEST_F(ProfileFile, AFailedNameQueryHandsOverTheHandleAlone) {
  Write(Drive('C') / "APP.INI", "[app]\r\n");
  Fault("DosQueryPathInfo:111:1");
  ProfileBuffer profile;
  EXPECT_EQ(ProfileOpen("C:\\APP.INI", kReadWrite, &profile), 111u);
  EXPECT_EQ(profile.text, nullptr);
  EXPECT_NE(profile.handle, PROFILE_NO_HANDLE);
  Fault("");
  EXPECT_EQ(ProfileClose(profile.handle, profile.text), 0u);
}

TEST_F(ProfileFile, AFailingWriteBackKeepsTheFileOpen) {
  const struct {
    const char* fault;
    APIRET result;
  } cases[] = {
      {"DosOpen:5:1", 5},  // the new file beside it cannot be made
      {"DosWrite:112:1", 112},
  };
  for (const auto& c : cases) {
    Write(Drive('C') / "APP.INI", "[app]\r\nkey=old\r\n");
    Fault("");
    ProfileBuffer profile;
    ASSERT_EQ(ProfileOpen("C:\\APP.INI", kReadWrite, &profile), 0u);
    (void)ProfileSetString(profile.text, "app", "key", "new");  // the write-back below is the case
    Fault(c.fault);
    ResetTransfers();
    EXPECT_EQ(ProfileWriteBack(profile.handle, profile.text), c.result) << c.fault;
    EXPECT_EQ(DosErrorModes(), kQuietStep) << c.fault;
    Fault("");
    EXPECT_EQ(ProfileClose(profile.handle, profile.text), 0u) << c.fault;
  }
}

// A text laid over a caller's block knows no file name: it is written over
// the file through its handle, which a step that fails keeps open.
TEST_F(ProfileFile, AWriteThroughTheHandleThatFailsKeepsTheFileOpen) {
  const struct {
    const char* fault;
    APIRET result;
    APIRET close;  // what the close answers afterwards
  } cases[] = {
      {"DosSetFilePtr:5:1", 5, 0},
      {"DosWrite:112:1", 112, 0},
      {"DosSetFileSize:112:1", 112, 0},
      {"", 0, ERROR_INVALID_HANDLE},
  };
  const std::string edited = "[app]\r\nkey=new\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Write(Drive('C') / "APP.INI", "[app]\r\nkey=old value\r\n");
    Fault("");
    HFILE file = 0;
    ULONG action = 0;
    ASSERT_EQ(DosOpen("C:\\APP.INI", &file, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      kReadWrite, nullptr),
              0u);
    std::vector<char> block(PROFILE_TEXT_HEADER + 64);
    PSZ text = ProfileInitText(block.data(), ULONG(block.size()), edited.data(), ULONG(edited.size()));
    ASSERT_NE(text, nullptr);
    Fault(c.fault);
    ResetTransfers();
    EXPECT_EQ(ProfileWriteBack(file, text), c.result);
    EXPECT_EQ(DosErrorModes(), kQuietStep);
    Fault("");
    if (c.result == NO_ERROR) {
      EXPECT_EQ(Read(Drive('C') / "APP.INI"), edited + "\x1A");
    }
    EXPECT_EQ(ProfileClose(file, text), c.close);
  }
}

// Write-back replaces the file whole: a write cut off after the text, before
// what follows its NUL, or a replacement that fails leaves the old file as
// it was and nothing beside it; only the replacement, the last step, finds
// the file closed already. The file is the one opened, by its full name,
// though the current directory has moved since.
TEST_F(ProfileFile, AWriteBackCutShortLeavesTheOldFileWhole) {
  const std::string tail("\0binary\x1A", 8);
  const std::string old = "[app]\r\nkey=old\r\n" + tail;
  const struct {
    const char* fault;
    APIRET result;
    APIRET close;       // what the close answers afterwards
    std::string after;  // APP.INI then
  } cases[] = {
      {"DosWrite:112:2", 112, 0, old},
      {"Os2ReplaceFile:112:1", 112, ERROR_INVALID_HANDLE, old},
      {"", 0, ERROR_INVALID_HANDLE, "[app]\r\nkey=a much longer value\r\n\x1A" + tail},
  };
  fs::create_directories(Drive('C') / "ELSEWHERE");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Write(Drive('C') / "APP.INI", old);
    Fault("");
    ASSERT_EQ(DosSetDefaultDisk(3), 0u);
    ASSERT_EQ(DosSetCurrentDir("\\"), 0u);
    ProfileBuffer profile;
    ASSERT_EQ(ProfileOpen("APP.INI", kReadWrite, &profile), 0u);
    ASSERT_EQ(ProfileSetString(profile.text, "app", "key", "a much longer value"), 0u);
    Fault(c.fault);
    ASSERT_EQ(DosSetDefaultDisk(3), 0u);
    ASSERT_EQ(DosSetCurrentDir("\\ELSEWHERE"), 0u);
    EXPECT_EQ(ProfileWriteBack(profile.handle, profile.text), c.result);
    EXPECT_EQ(Read(Drive('C') / "APP.INI"), c.after);
    EXPECT_FALSE(fs::exists(Drive('C') / "APP.IN~"));
    EXPECT_FALSE(fs::exists(Drive('C') / "ELSEWHERE" / "APP.INI"));
    Fault("");
    EXPECT_EQ(ProfileClose(profile.handle, profile.text), c.close);
  }
}

TEST_F(ProfileFile, AFileOpenedForReadingIsNotWritten) {
  Write(Drive('C') / "APP.INI", "[app]\r\nkey=old\r\n");
  ProfileBuffer profile;
  ASSERT_EQ(ProfileOpen("C:\\APP.INI", OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, &profile), 0u);
  ASSERT_EQ(ProfileSetString(profile.text, "app", "key", "new"), 0u);
  EXPECT_EQ(ProfileWriteBack(profile.handle, profile.text), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Read(Drive('C') / "APP.INI"), "[app]\r\nkey=old\r\n");
  EXPECT_EQ(ProfileClose(profile.handle, profile.text), 0u);
}

// A disk that fills up during the write takes fewer bytes than the text and
// answers no error: write-back says disk full, keeps the file open and the
// pop-ups back on, and a later write-back that goes through stores it all.
TEST_F(ProfileFile, AShortWriteAnswersDiskFull) {
  Write(Drive('C') / "APP.INI", "[app]\r\nkey=old\r\n");
  ProfileBuffer profile;
  ASSERT_EQ(ProfileOpen("C:\\APP.INI", kReadWrite, &profile), 0u);
  ASSERT_EQ(ProfileSetString(profile.text, "app", "key", "new"), 0u);
  ResetTransfers();
  ShortenTransfer(Transfer::Write, 1, 1);
  EXPECT_EQ(ProfileWriteBack(profile.handle, profile.text), ERROR_DISK_FULL);
  EXPECT_EQ(DosErrorModes(), kQuietStep);
  EXPECT_EQ(ProfileWriteBack(profile.handle, profile.text), 0u);
  EXPECT_EQ(Read(Drive('C') / "APP.INI"), "[app]\r\nkey=new\r\n\x1A");
  EXPECT_EQ(ProfileClose(profile.handle, profile.text), ERROR_INVALID_HANDLE);
}

}  // namespace
