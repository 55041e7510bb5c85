// Message boxes: the buttons of each style, the keys that answer them,
// answers queued by text or in order, the log, and a box that nothing can
// answer.
#include "pmwin_fixture.h"

namespace {

using PmMessageBox = PmTest;

TEST_F(PmMessageBox, KeysAnswerBoxesOfEveryStyle) {
  HWND h = LoadMain();
  struct Case {
    ULONG style;
    const char* keys;  // after the box is on the screen
    ULONG answer;
  } cases[] = {
      {MB_OK | MB_INFORMATION | MB_MOVEABLE, "wait [>OK<]\nEscape", MBID_OK},  // 0x4030
      {MB_OKCANCEL | MB_MOVEABLE, "wait [ Cancel ]\nEscape", MBID_CANCEL},     // 0x4001
      {MB_OKCANCEL, "Enter", MBID_OK},
      {MB_OKCANCEL, "Right\nEnter", MBID_CANCEL},
      {MB_OKCANCEL, "Tab\nLeft\nSpace", MBID_OK},
      {MB_OKCANCEL | MB_DEFBUTTON2, "wait [>Cancel<]\nEnter", MBID_CANCEL},
      {MB_OKCANCEL | MB_ICONEXCLAMATION | MB_MOVEABLE, "wait (!)\nc", MBID_CANCEL},  // 0x4021
      {MB_YESNO | MB_MOVEABLE, "wait [ No ]\nEscape", MBID_NO},  // 0x4004
      {MB_YESNO, "y", MBID_YES},
      {MB_YESNO, "M-n", MBID_NO},
      {MB_YESNOCANCEL | MB_QUERY, "wait (?)\nEscape", MBID_CANCEL},
      {MB_RETRYCANCEL, "r", MBID_RETRY},
      {MB_ABORTRETRYIGNORE, "Escape\ni", MBID_IGNORE},  // no Cancel, No or lone OK: Escape does nothing
      {MB_OK | MB_CRITICAL, "wait (X)\no", MBID_OK},    // 0x40
      {MB_ENTER, "Enter", MBID_ENTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(Os2PmFeedKeys(c.keys), 0u);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, h, "Files would be installed to existing directory!",
                            "Installation Warning", 0, c.style),
              c.answer);
  }
  EXPECT_EQ(Os2PmQueryMessageBoxCount(), sizeof cases / sizeof cases[0]);
  EXPECT_EQ(FocusId(), kAvailable) << "the window under the boxes has its focus back";
}

TEST_F(PmMessageBox, TheBoxShowsItsTitleTextAndButtonsOverTheWindow) {
  HWND h = LoadMain();
  ASSERT_EQ(Os2PmFeedKeys("wait Installation Error\nwait [>OK<]\nEnter"), 0u);
  WinMessageBox(HWND_DESKTOP, h,
                "Invalid target path name specified! Include drive and directory in path name",
                "Installation Error", 0, MB_OK | MB_ERROR);
  // The long text was wrapped: both of its ends were shown.
  ASSERT_EQ(Os2PmFeedKeys("wait Invalid target path\nwait in path name\nEnter"), 0u);
  WinMessageBox(HWND_DESKTOP, h,
                "Invalid target path name specified! Include drive and directory in path name",
                "Installation Error", 0, MB_OK | MB_ERROR);
  EXPECT_EQ(ScreenText().find("Installation Error"), std::string::npos) << "gone once answered";
}

TEST_F(PmMessageBox, QueuedAnswersByTextAndInOrder) {
  HWND h = LoadMain();
  Os2PmAnswerMessageBox("paused", MBID_NO);
  Os2PmAnswerMessageBox(nullptr, MBID_OK);
  Os2PmAnswerMessageBox(nullptr, MBID_CANCEL);
  // The first box matches the second answer (any text); the paused one
  // takes its own; the third takes what is left.
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, h, "Please insert disk 2 in drive A:", "Alert", 0, 0x4021), (ULONG)MBID_OK);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, h, "Installation paused! Do you want to resume installation ?",
                          "Warning", 0, 0x4004),
            (ULONG)MBID_NO);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, h, "Sorry! Feature not implemented yet!", "Installation Information", 7, 0x4030),
            (ULONG)MBID_CANCEL);
  ASSERT_EQ(Os2PmQueryMessageBoxCount(), 3u);
  OS2PMMSGBOX box;
  ASSERT_TRUE(Os2PmQueryMessageBox(2, &box));
  EXPECT_STREQ(box.szText, "Sorry! Feature not implemented yet!");
  EXPECT_STREQ(box.szTitle, "Installation Information");
  EXPECT_EQ(box.flStyle, 0x4030u);
  EXPECT_EQ(box.idWindow, 7u);
  EXPECT_EQ(box.hwndOwner, h);
  EXPECT_EQ(box.ulAnswer, (ULONG)MBID_CANCEL);
  EXPECT_FALSE(Os2PmQueryMessageBox(3, &box));
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, h, "x", "y", 0, 0x000f), (ULONG)MBID_ERROR) << "no such buttons";
}

TEST_F(PmMessageBox, ABoxNothingCanAnswerEndsTheProgramLoudly) {
  LoadMain();
  EXPECT_EXIT(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Installation not successfull!",
                            "Installation Information", 0, 0x4030),
              ::testing::ExitedWithCode(3), "Installation not successfull!.*no answer");
}

}  // namespace
