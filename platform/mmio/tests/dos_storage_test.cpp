// "DOS ": files of the base services, so drive letters and the fault hook
// apply, with MMIO's codes for what goes wrong.
#include <os2/mmio.h>

#include "machine_fixture.h"

#include <cstring>

extern "C" LONG TestFormatProc(PVOID, USHORT, LONG_PTR, LONG_PTR);

namespace {

using DosStorage = MachineTest;

TEST_F(DosStorage, WritesReadsAndSeeksAFileOfADrive) {
  HMMIO h = mmioOpen(const_cast<PSZ>("C:\\Data.bin"), nullptr, MMIO_CREATE | MMIO_READWRITE);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(mmioWrite(h, "0123456789", 10), 10);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 10);
  EXPECT_EQ(mmioSeek(h, -4, SEEK_END), 6);
  char buf[8] = {};
  EXPECT_EQ(mmioRead(h, buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(mmioRead(h, buf, 8), 0);
  EXPECT_EQ(mmioSeek(h, -1, SEEK_SET), MMIO_ERROR);
  EXPECT_EQ(mmioGetLastError(h), static_cast<ULONG>(MMIOERR_SEEK_BEFORE_BEGINNING));
  EXPECT_EQ(mmioClose(h, 0), 0);
  EXPECT_EQ(Read(Host("C:\\DATA.BIN")), "0123456789");

  // Opened again by a name in another case, for reading only.
  h = mmioOpen(const_cast<PSZ>("c:\\DATA.BIN"), nullptr, MMIO_READ);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(mmioWrite(h, "x", 1), MMIO_ERROR);
  EXPECT_EQ(mmioGetLastError(h), static_cast<ULONG>(MMIOERR_CANNOTWRITE));
  EXPECT_EQ(mmioClose(h, 0), 0);
}

TEST_F(DosStorage, OpenFailuresSayWhy) {
  struct Case {
    const char* name;
    ULONG expected;
  } cases[] = {
      {"C:\\MISSING.BIN", MMIOERR_FILE_NOT_FOUND},
      {"C:\\NO\\SUCH\\DIR.BIN", MMIOERR_FILE_NOT_FOUND},
      {"Q:\\ON\\NO\\DRIVE", MMIOERR_INVALID_FILENAME},
  };
  for (const Case& c : cases) {
    MMIOINFO info{};
    info.fccIOProc = FOURCC_DOS;
    EXPECT_EQ(mmioOpen(const_cast<PSZ>(c.name), &info, MMIO_READ), 0u) << c.name;
    EXPECT_EQ(info.ulErrorRet, c.expected) << c.name;
  }
}

TEST_F(DosStorage, AChildsReasonReachesTheCallerOfAFileFormatProcedure) {
  // The file-format procedure answers -1 with no code of its own when its
  // child cannot open the file; the caller still learns the file is missing.
  MMIOINFO info{};
  info.pIOProc = TestFormatProc;
  EXPECT_EQ(mmioOpen(const_cast<PSZ>("C:\\NOTHERE.TFM"), &info, MMIO_READ), 0u);
  EXPECT_EQ(info.ulErrorRet, static_cast<ULONG>(MMIOERR_FILE_NOT_FOUND));
}

TEST_F(DosStorage, DeleteRemovesTheFileAndLeavesNothingOpen) {
  Write(Host("C:\\GONE.BIN"), "bytes");
  HMMIO h = mmioOpen(const_cast<PSZ>("C:\\GONE.BIN"), nullptr, MMIO_DELETE);
  EXPECT_NE(h, 0u);
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\GONE.BIN")));
  EXPECT_EQ(mmioClose(h, 0), MMIOERR_INVALID_HANDLE);

  MMIOINFO info{};
  EXPECT_EQ(mmioOpen(const_cast<PSZ>("C:\\GONE.BIN"), &info, MMIO_DELETE), 0u);
  EXPECT_EQ(info.ulErrorRet, static_cast<ULONG>(MMIOERR_DELETE_FAILED));
}

TEST_F(DosStorage, AFullDiskIsAFailedWrite) {
  Fault("DosWrite:112:2");
  HMMIO h = mmioOpen(const_cast<PSZ>("C:\\FULL.BIN"), nullptr, MMIO_CREATE | MMIO_WRITE);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(mmioWrite(h, "first", 5), 5);
  EXPECT_EQ(mmioWrite(h, "second", 6), MMIO_ERROR);
  EXPECT_EQ(mmioGetLastError(h), static_cast<ULONG>(MMIOERR_CANNOTWRITE));
  EXPECT_EQ(mmioClose(h, 0), 0);
}

}  // namespace
