// The about box from RCDATA records: the box of a well-formed list, and
// lists cut short or with records of a type the box does not know.
#include <gtest/gtest.h>
#include <os2.h>

#include <string>

namespace {

// Each record is a 32-bit type, low byte first, and its data.
#define U32(v) (char)((v) & 0xff), (char)(((v) >> 8) & 0xff), (char)(((v) >> 16) & 0xff), (char)(((v) >> 24) & 0xff)
constexpr char kAbout[] = {
  U32(ZVABOUT_ICON), U32(99),                                         // the icon: pointer 99
  U32(ZVABOUT_TEXT), 0,                                               // an empty text
  U32(ZVABOUT_LEGAL), 'L', 'e', 'g', 'a', 'l', ' ', 'o', 'n', 'e', 0,  // two lines of the notice
  U32(ZVABOUT_LEGAL), 'L', 'e', 'g', 'a', 'l', ' ', 't', 'w', 'o', 0,
  U32(ZVABOUT_LINE), 'K', 'e', 'l', 'v', 'a', 'n', 'o', 'r', 0,        // three lines of the box
  U32(ZVABOUT_LINE), 'V', 'e', 'r', 's', 'i', 'o', 'n', ' ', '1', '.', '0', '0', 0,
  U32(ZVABOUT_LINE), 0,
  U32(ZVABOUT_END),                                                   // the end of the list
};
// A line without its NUL at the end of the data.
constexpr char kCut[] = {U32(ZVABOUT_LINE), 'F', 'i', 'r', 's', 't', 0,  // a whole line
                         U32(ZVABOUT_LINE), 'n', 'o', 'e', 'n', 'd'};    // a line cut short
// A record type the box does not know ends the list.
constexpr char kUnknown[] = {U32(ZVABOUT_LINE), 'S', 'h', 'o', 'w', 'n', 0,            // a line
                             U32(77), 'x', 0,                                         // type 77
                             U32(ZVABOUT_LINE), 'H', 'i', 'd', 'd', 'e', 'n', 0,       // a line behind it
                             U32(ZVABOUT_END)};                                       // the end
// An icon record cut in its number.
constexpr char kShortIcon[] = {U32(ZVABOUT_ICON),  // the icon's type
                               99, 0};             // 2 of its number's 4 bytes
constexpr POINTERINFO kIcon = {"icon", "<#>"};

}  // namespace

extern "C" OS2_EXPORT const RESOURCE _DLL_Resources[] = {
  {RT_RCDATA, 10200, sizeof kAbout, kAbout},
  {RT_RCDATA, 10201, sizeof kCut, kCut},
  {RT_RCDATA, 10202, sizeof kUnknown, kUnknown},
  {RT_RCDATA, 10203, sizeof kShortIcon, kShortIcon},
  {RT_POINTER, 99, sizeof kIcon, &kIcon},
  {0, 0, 0, nullptr},
};

namespace {

class About : public ::testing::Test {
 protected:
  void SetUp() override {
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
  }
  void TearDown() override {
    Os2PmResetTest();
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  }
  HAB hab;
  HMQ hmq;
};

TEST_F(About, TheBoxShowsTheRecordsAndClosesOnOk) {
  ASSERT_EQ(Os2PmFeedKeys("wait Product Information\nwait <#>\nwait Kelvanor\nwait Version 1.00\n"
                          "wait Legal one\nwait Legal two\nwait [>OK<]\nEnter\n"),
            0u);
  EXPECT_EQ(zvLoadAboutBox(1, HWND_DESKTOP, "Product Information", 0, 10200, 1), (ULONG)DID_OK);
  char screen[4096];
  Os2PmDumpScreen(screen, sizeof screen);
  EXPECT_EQ(std::string(screen).find("Kelvanor"), std::string::npos) << "closed";
}

TEST_F(About, ListsCutShortShowWhatWasRead) {
  struct Case {
    ULONG id;
    const char* shown;
  } cases[] = {{10201, "First"}, {10202, "Shown"}, {10203, "[>OK<]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string keys = std::string("wait ") + c.shown + "\nEscape\n";
    ASSERT_EQ(Os2PmFeedKeys(keys.c_str()), 0u);
    EXPECT_EQ(zvLoadAboutBox(1, HWND_DESKTOP, "About", 0, c.id, 1), (ULONG)DID_CANCEL);
  }
  ASSERT_EQ(Os2PmFeedKeys("wait Shown\nM-o\n"), 0u);
  zvLoadAboutBox(1, HWND_DESKTOP, "About", 0, 10202, 1);
}

TEST_F(About, AMissingResourceShowsNothing) {
  EXPECT_EQ(zvLoadAboutBox(1, HWND_DESKTOP, "About", 0, 4711, 1), 0u);
}

}  // namespace
