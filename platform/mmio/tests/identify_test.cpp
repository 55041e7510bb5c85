// Identification, the file-format procedure's child storage, and the
// format listing, with the test procedure "TFMT" installed for the process.
#include <os2/mmio.h>

#include "machine_fixture.h"

#include <cstring>

// As the tests below show, this procedure takes files that begin with "KTST", hides those four
// bytes from its readers, and puts them in front of the data when it creates a file.
extern "C" LONG TestFormatProc(PVOID, USHORT, LONG_PTR, LONG_PTR);

namespace {

const FOURCC kTfmt = mmioFOURCC('T', 'F', 'M', 'T');

// Gives each test one file that the test procedure recognises and one that it does not.
class Identify : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // Installed for the whole process, so TearDown has to remove it again; otherwise it would
    // still be there for the tests that follow. If this assertion fails, SetUp returns before the
    // files are written.
    ASSERT_EQ(mmioInstallIOProc(kTfmt, TestFormatProc, MMIO_INSTALLPROC), TestFormatProc);
    Write(Host("C:\\OURS.TFM"), "KTSTpayload");
    Write(Host("C:\\PLAIN.TXT"), "just text");
  }
  void TearDown() override {
    mmioInstallIOProc(kTfmt, TestFormatProc, MMIO_REMOVEPROC);
    MachineTest::TearDown();
  }
  // The first bytes that reading the file opened this way gives.
  std::string FirstBytes(PSZ name, PMMIOINFO info, ULONG flags) {
    HMMIO h = mmioOpen(name, info, flags);
    if (!h) return "(not opened)";
    char buf[7] = {};
    LONG n = mmioRead(h, buf, 7);
    mmioClose(h, 0);
    // The string is built from the count, because seven bytes fill buf and leave no room for a
    // terminating NUL.
    return n < 0 ? "(not read)" : std::string(buf, n);
  }
};

// The same file is opened both ways: identified, its header is skipped; with MMIO_NOIDENTIFY the
// raw bytes appear, "KTST" included. The text file is claimed by no format procedure and is read
// as it stands.
TEST_F(Identify, OpenWithoutAFourCCAsksTheFileFormatProcedures) {
  EXPECT_EQ(FirstBytes(const_cast<PSZ>("C:\\OURS.TFM"), nullptr, MMIO_READ), "payload");
  EXPECT_EQ(FirstBytes(const_cast<PSZ>("C:\\OURS.TFM"), nullptr, MMIO_READ | MMIO_NOIDENTIFY), "KTSTpay");
  EXPECT_EQ(FirstBytes(const_cast<PSZ>("C:\\PLAIN.TXT"), nullptr, MMIO_READ), "just te");
}

// Without flags the file format is preferred and the storage system is the fallback. Forcing the
// storage side names "DOS " even for a "KTST" file, while forcing the format side finds nothing
// for plain text.
TEST_F(Identify, IdentifyFileNamesTheFormatAndTheStorageSystem) {
  struct Case {
    const char* name;
    ULONG flags;
    ULONG rc;
    FOURCC format;
  } cases[] = {
      {"C:\\OURS.TFM", 0, 0, kTfmt},
      {"C:\\PLAIN.TXT", 0, 0, FOURCC_DOS},
      {"C:\\OURS.TFM", MMIO_FORCE_IDENTIFY_SS, 0, FOURCC_DOS},
      {"C:\\PLAIN.TXT", MMIO_FORCE_IDENTIFY_FF, MMIOERR_IOPROC_NOT_FOUND, 0},
      {"C:\\MISSING.TFM", 0, MMIOERR_FILE_NOT_FOUND, 0},
  };
  for (const Case& c : cases) {
    MMFORMATINFO info{};
    FOURCC ss = 0;
    EXPECT_EQ(mmioIdentifyFile(const_cast<PSZ>(c.name), nullptr, &info, &ss, 0, c.flags), c.rc) << c.name;
    // The two results are checked only for cases that are expected to succeed.
    if (c.rc) continue;
    EXPECT_EQ(info.fccIOProc, c.format) << c.name;
    EXPECT_EQ(ss, FOURCC_DOS) << c.name;
  }
  MMFORMATINFO info{};
  // Also shows that the storage system's FourCC is optional: a null pointer is accepted in its
  // place.
  ASSERT_EQ(mmioIdentifyFile(const_cast<PSZ>("C:\\OURS.TFM"), nullptr, &info, nullptr, 0, 0), 0u);
  EXPECT_EQ(info.ulIOProcType, static_cast<ULONG>(MMIO_IOPROC_FILEFORMAT));
  EXPECT_STREQ(info.szDefaultFormatExt, "KTS");
}

TEST_F(Identify, AMemoryFileIsIdentifiedAndReadThroughAMemChild) {
  char buffer[] = "KTSTin memory";
  MMIOINFO info{};
  info.pchBuffer = buffer;
  // One less than the array, to keep the string's closing NUL out of the file.
  info.cchBuffer = sizeof buffer - 1;
  MMFORMATINFO format{};
  FOURCC ss = 0;
  ASSERT_EQ(mmioIdentifyFile(nullptr, &info, &format, &ss, 0, 0), 0u);
  EXPECT_EQ(format.fccIOProc, kTfmt);
  EXPECT_EQ(ss, FOURCC_MEM);
  // The procedure's child is opened with the first bytes of its MMIOINFO,
  // which carry the buffer.
  EXPECT_EQ(FirstBytes(nullptr, &info, MMIO_READ), "in memo");
}

// The named file exists and holds "payload" after its header, so reading "from th" proves that the
// bytes came from the buffer and not from the disk.
TEST_F(Identify, AChildStorageSystemGivenByTheCallerIsUsed) {
  char buffer[] = "KTSTfrom the buffer";
  MMIOINFO info{};
  info.fccIOProc = kTfmt;
  info.fccChildIOProc = FOURCC_MEM;
  info.pchBuffer = buffer;
  info.cchBuffer = sizeof buffer - 1;
  EXPECT_EQ(FirstBytes(const_cast<PSZ>("C:\\OURS.TFM"), &info, MMIO_READ), "from th");
}

TEST_F(Identify, CreatingThroughAFileFormatProcedureWritesThroughItsChild) {
  MMIOINFO info{};
  info.fccIOProc = kTfmt;
  HMMIO h = mmioOpen(const_cast<PSZ>("C:\\NEW.TFM"), &info, MMIO_CREATE | MMIO_WRITE);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(mmioWrite(h, "data", 4), 4);
  LONG length = 0;
  EXPECT_EQ(mmioQueryHeaderLength(h, &length, 0, 0), 0u);
  // Four is the length of "KTST", which the test never writes itself; the file read back after the
  // close holds it before "data".
  EXPECT_EQ(length, 4);
  EXPECT_EQ(mmioClose(h, 0), 0);
  EXPECT_EQ(Read(Host("C:\\NEW.TFM")), "KTSTdata");
}

// Fields left zero in a filter do not restrict the listing. The lower-case "kts" matches the
// procedure's "KTS", so extensions are compared without regard to case.
TEST_F(Identify, TheFormatListingHoldsTheProcessesProcedures) {
  struct Case {
    const char* what;
    MMFORMATINFO filter;
    LONG count;
  } cases[] = {
      {"by FourCC", [] { MMFORMATINFO f{}; f.fccIOProc = kTfmt; return f; }(), 1},
      {"by extension", [] { MMFORMATINFO f{}; std::strcpy(f.szDefaultFormatExt, "kts"); return f; }(), 1},
      {"by another extension", [] { MMFORMATINFO f{}; std::strcpy(f.szDefaultFormatExt, "XYZ"); return f; }(), 0},
      {"by media type", [] { MMFORMATINFO f{}; f.ulMediaType = MMIO_MEDIATYPE_OTHER; return f; }(), 1},
      {"by another media type", [] { MMFORMATINFO f{}; f.ulMediaType = MMIO_MEDIATYPE_AUDIO; return f; }(), 0},
  };
  for (Case& c : cases) {
    // Starts at a value that no case expects, so a call that leaves it untouched fails the test.
    LONG count = -1;
    EXPECT_EQ(mmioQueryFormatCount(&c.filter, &count, 0, 0), 0u) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
  }

  LONG count = 0;
  ASSERT_EQ(mmioQueryFormatCount(nullptr, &count, 0, 0), 0u);
  // Two places more than needed, so that the number read has to come from the formats found and
  // not from the size of the list.
  std::vector<MMFORMATINFO> list(count + 2);
  LONG read = 0;
  ASSERT_EQ(mmioGetFormats(nullptr, static_cast<LONG>(list.size()), list.data(), &read, 0, 0), 0u);
  EXPECT_EQ(read, count);
  auto ours = std::find_if(list.begin(), list.begin() + read, [](const MMFORMATINFO& f) { return f.fccIOProc == kTfmt; });
  // Stops here if the format is missing, since ours is dereferenced below.
  ASSERT_NE(ours, list.begin() + read);
  EXPECT_TRUE(std::none_of(list.begin(), list.begin() + read, [](const MMFORMATINFO& f) {
    return f.fccIOProc == FOURCC_DOS || f.fccIOProc == FOURCC_MEM;
  })) << "storage systems are not formats";

  // lNameLength does not count the terminating NUL, hence the extra byte. The X filling makes a
  // missing terminator show up in the comparison.
  std::string name(ours->lNameLength + 1, 'X');
  LONG bytes = 0;
  ASSERT_EQ(mmioGetFormatName(&*ours, name.data(), &bytes, 0, 0), 0u);
  EXPECT_EQ(bytes, 20);
  EXPECT_STREQ(name.c_str(), "Kelvanor Test Format");

  // A shorter room than the name is cut, and still ended.
  MMFORMATINFO shortRoom = *ours;
  // Here lNameLength tells the call how much room there is: 8 characters of the name, with the
  // ninth byte of small for the NUL.
  shortRoom.lNameLength = 8;
  char small[9];
  ASSERT_EQ(mmioGetFormatName(&shortRoom, small, &bytes, 0, 0), 0u);
  EXPECT_STREQ(small, "Kelvanor");
}

}  // namespace
