// What IOPInstall hands the registry, call by call. This program defines
// mmioIniFileHandler itself; being exported from the program, it is the
// one TEMBRISK.DLL binds to. Each call is recorded with its record's bytes
// and the screen at that moment, and answers the code the test scripts.
#include <array>
#include <cstring>
#include <vector>

#include "tembrisk_fixture.h"
#include "os2/mmio.h"

namespace {

struct RegistryCall {
  std::array<BYTE, sizeof(MMINIFILEINFO)> record;
  ULONG flags;
  std::string screen;
};
std::vector<RegistryCall> calls;
std::vector<ULONG> answers;  // by call; missing ones answer 0

}  // namespace

extern "C" OS2_EXPORT ULONG APIENTRY mmioIniFileHandler(PMMINIFILEINFO info, ULONG flags) {
  RegistryCall call{};
  std::memcpy(call.record.data(), info, sizeof *info);
  call.flags = flags;
  char screen[8192];
  Os2PmDumpScreen(screen, sizeof screen);
  call.screen = screen;
  calls.push_back(call);
  return calls.size() <= answers.size() ? answers[calls.size() - 1] : MMIO_SUCCESS;
}

namespace tembrisk_test {
namespace {

// The record of one registration, laid out byte by byte: every byte that
// is not named is zero.
std::array<BYTE, 316> Expected(const char* fourcc, const char* dll, const char* entry) {
  std::array<BYTE, 316> bytes{};
  auto put32 = [&](size_t at, ULONG v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  std::memcpy(&bytes[0], fourcc, 4);                     // the FourCC
  std::memcpy(&bytes[4], dll, std::strlen(dll));         // the DLL's name, 260 bytes
  std::memcpy(&bytes[264], entry, std::strlen(entry));   // the entry's name, 32 bytes
  put32(296, 0);   // flags
  put32(300, 16);  // the extended part that follows
  put32(304, 1);   // image
  put32(308, 2);   // file-format procedure
  return bytes;
}

class RecordsTest : public TembriskTest {
 protected:
  void SetUp() override {
    TembriskTest::SetUp();
    calls.clear();
    answers.clear();
  }
};

TEST_F(RecordsTest, RegistersPcxThenGifWithExactRecordsUnderThePleaseWaitDialog) {
  const Outcome outcome = Call();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].record, Expected("PCX ", "MOLVENA", "PCX_IOProc_Entry"));
  // Nothing of the PCX record is left in the GIF record.
  EXPECT_EQ(calls[1].record, Expected("GIF ", "QUARDEN", "GIF_IOProc_Entry"));
  for (const RegistryCall& call : calls) {
    EXPECT_EQ(call.flags, static_cast<ULONG>(MMIO_INSTALLPROC));
    EXPECT_NE(call.screen.find("Installation program is updating"), std::string::npos)
        << call.screen;
    EXPECT_NE(call.screen.find("your MMPMMMIO.INI file."), std::string::npos);
    EXPECT_NE(call.screen.find("Please wait..."), std::string::npos);
  }
  EXPECT_EQ(outcome.boxes, 0u);
  EXPECT_NE(outcome.screens.find(kSuccessLine), std::string::npos);
  EXPECT_EQ(outcome.screens.find("Please wait..."), std::string::npos)
      << "dialog 4000 is gone before dialog 6000 is shown";
}

struct FailureCase {
  const char* name;
  std::vector<ULONG> answers;
  size_t calls;      // registrations attempted
  const char* text;  // of the error box
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public RecordsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, ErrorBoxThenFailureDialog) {
  const FailureCase& c = GetParam();
  answers = c.answers;
  const Outcome outcome = Call();
  EXPECT_EQ(calls.size(), c.calls) << "the first failure ends the registrations";
  EXPECT_NE(outcome.result, 0u);
  EXPECT_EQ(outcome.beeps, 2u);
  ASSERT_EQ(outcome.boxes, 1u);
  EXPECT_STREQ(outcome.box.szText, c.text);
  EXPECT_STREQ(outcome.box.szTitle, "INSTALLATION ERROR MESSAGE :");
  EXPECT_EQ(outcome.box.flStyle, static_cast<ULONG>(MB_OK | MB_ICONHAND));
  EXPECT_EQ(outcome.box.idWindow, 0u);
  EXPECT_EQ(outcome.box.hwndOwner, Session::Get().installer());
  // The box comes first, then dialog 7000; dialog 6000 never.
  const size_t box = outcome.screens.find(c.text);
  const size_t failure = outcome.screens.find(kFailureLine);
  ASSERT_NE(box, std::string::npos) << outcome.screens;
  ASSERT_NE(failure, std::string::npos) << outcome.screens;
  EXPECT_LT(box, failure);
  ExpectAllShown(outcome.screens, kFailureLines, std::size(kFailureLines));
  EXPECT_EQ(outcome.screens.find(kSuccessLine), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FailureTest,
    ::testing::Values(
        FailureCase{"InvalidDllName", {MMIOERR_INVALID_DLLNAME}, 1, "Unable to validate the DLL name"},
        FailureCase{"IniOpen", {MMIOERR_INI_OPEN}, 1, "Unable to open MMPMMMIO.INI file"},
        FailureCase{"CodeOutsideTheTable", {MMIOERR_CANNOTREAD}, 1, "MMIO error 6512"},
        FailureCase{"GifAfterPcx", {MMIO_SUCCESS, MMIOERR_IOPROC_NOT_FOUND}, 2,
                    "Unable to find the I/O Procedure"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tembrisk_test
