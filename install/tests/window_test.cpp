// The main window and the status dialog in the test's own process, with the
// headless window manager: feature moves and the space fields, the target
// checks, the progress bar, and Pause and Cancel at a moment the test
// chooses.
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "install_fixture.h"
#include "configsys/configsys.h"
#include "engine/engine_internal.h"
#include "frontend/frontend.h"
#include "profile/service.h"
#include "resources.h"

namespace {

namespace fs = std::filesystem;
using fixture::Product;

Product* product;

class MainWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One product and one message queue for the program, though the suite
    // below shares this set-up.
    if (product) return;
    product = new Product(fixture::MakeProduct("window", fixture::Source::FixedDisk));
    // The process starts in the product's directory, as the program does
    // after its control file's directory became current.
    setenv("OS2_ROOT", product->machine.c_str(), 1);
    setenv("OS2_HEADLESS", "1", 1);
    // Its media are in drive A: too, for the tests that install from there.
    fixture::Product diskettes = *product;
    diskettes.source = fixture::Source::Diskettes;
    setenv("OS2_DRIVES", diskettes.Drives().c_str(), 1);
    ASSERT_EQ(chdir((product->C() / "KIT").c_str()), 0);
    SetControlFilePath("CONTROL.ICF");
    habInstall = WinInitialize(0);
    ASSERT_TRUE(WinCreateMsgQueue(habInstall, 0));
  }

  void SetUp() override {
    // An installation before this one made MMBASE current for MINSTALL.
    DosSetDefaultDisk(3);
    DosSetCurrentDir("\\KIT");
    OpenMainWindow();
  }

  void OpenMainWindow() {
    Os2PmResetTest();
    CopyOps = {DosFindFirst, DosFindNext, DosFindClose, DosCreateDir, DosCopy, DosResetBuffer};
    frame = WinLoadSecondaryWindow(HWND_DESKTOP, HWND_DESKTOP, DialogWndProc, NULLHANDLE, IDD_MAIN,
                                   nullptr);
    ASSERT_TRUE(frame);
    WinShowWindow(frame, TRUE);
    Os2PmDispatchPending();
  }

  void TearDown() override {
    WinDestroySecondaryWindow(frame);
    QMSG qmsg;
    while (WinPeekMsg(habInstall, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
    }
  }

  static std::string Text(ULONG id) {
    CHAR text[300] = {};
    WinQueryDlgItemText(hwndMain, id, sizeof text, text);
    return text;
  }
  static std::vector<std::string> Items(ULONG id) {
    std::vector<std::string> items;
    const SHORT count =
        SHORT1FROMMR(WinSendDlgItemMsg(hwndMain, id, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
    for (SHORT i = 0; i < count; ++i) {
      CHAR text[256] = {};
      WinSendDlgItemMsg(hwndMain, id, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof text), MPFROMP(text));
      items.push_back(text);
    }
    return items;
  }
  static bool Enabled(ULONG id) { return WinIsWindowEnabled(WinWindowFromID(hwndMain, id)); }
  static void Select(ULONG list, SHORT index) {
    WinSendDlgItemMsg(hwndMain, list, LM_SELECTITEM, MPFROMSHORT(index), MPFROMSHORT(TRUE));
  }
  static void Command(USHORT id) {
    WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
  }
  static void Enter(ULONG list) {
    WinSendMsg(hwndMain, WM_CONTROL, MPFROM2SHORT(list, LN_ENTER),
               MPFROMHWND(WinWindowFromID(hwndMain, list)));
  }
  static OS2PMMSGBOX Box(ULONG i) {
    OS2PMMSGBOX box = {};
    Os2PmQueryMessageBox(i, &box);
    return box;
  }

  HWND frame = NULLHANDLE;
};

using List = std::vector<std::string>;

TEST_F(MainWindow, StartsWithEveryFeatureAvailable) {
  EXPECT_EQ(Items(IDL_AVAILABLE), (List{"Base Files", "Extra Files", "Nothing At All"}));
  EXPECT_TRUE(Items(IDL_SELECTED).empty());
  EXPECT_EQ(Text(IDE_TITLE), "Fixture Product");
  EXPECT_EQ(Text(IDE_TARGET), "C:\\FIXTURE");
  EXPECT_EQ(Text(IDE_REQUIRED), "10KB");
  EXPECT_EQ(Text(IDE_FREESPACE), std::to_string(FreeSpace) + "KB");
  // Counted in 64 bits: a disk with more than 4 GiB free shows what it has.
  struct statvfs disk;
  ASSERT_EQ(statvfs(product->C().c_str(), &disk), 0);
  const double kb = static_cast<double>(disk.f_bavail) * disk.f_frsize / 1024;
  EXPECT_NEAR(FreeSpace, kb > 0xFFFFFFFFu ? 0xFFFFFFFFu : kb, kb / 100 + 1024);
  EXPECT_TRUE(Enabled(IDB_ADD) && Enabled(IDB_ADDALL));
  EXPECT_FALSE(Enabled(IDB_REMOVE) || Enabled(IDB_REMOVEALL) || Enabled(IDB_INSTALL));
}

TEST_F(MainWindow, MovesKeepTheListsTheSpaceAndTheButtonsInStep) {
  // Add takes the selected items in list order.
  Select(IDL_AVAILABLE, 0);
  Select(IDL_AVAILABLE, 2);
  Command(IDB_ADD);
  EXPECT_EQ(Items(IDL_AVAILABLE), (List{"Extra Files"}));
  EXPECT_EQ(Items(IDL_SELECTED), (List{"Base Files", "Nothing At All"}));
  EXPECT_EQ(Text(IDE_REQUIRED), "30KB");
  EXPECT_TRUE(Enabled(IDB_REMOVE) && Enabled(IDB_REMOVEALL) && Enabled(IDB_INSTALL));
  EXPECT_TRUE(Enabled(IDB_ADD));

  Command(IDB_ADDALL);
  EXPECT_TRUE(Items(IDL_AVAILABLE).empty());
  EXPECT_EQ(Items(IDL_SELECTED), (List{"Base Files", "Nothing At All", "Extra Files"}));
  EXPECT_EQ(Text(IDE_REQUIRED), "60KB");
  EXPECT_FALSE(Enabled(IDB_ADD) || Enabled(IDB_ADDALL));

  // Enter in the empty list moves nothing.
  Enter(IDL_AVAILABLE);
  EXPECT_EQ(Items(IDL_SELECTED).size(), 3u);
  EXPECT_EQ(Text(IDE_REQUIRED), "60KB");

  Select(IDL_SELECTED, 0);
  Command(IDB_REMOVE);
  EXPECT_EQ(Items(IDL_AVAILABLE), (List{"Base Files"}));
  EXPECT_EQ(Text(IDE_REQUIRED), "40KB");
  EXPECT_TRUE(Enabled(IDB_ADD) && Enabled(IDB_ADDALL));

  Command(IDB_REMOVEALL);
  EXPECT_EQ(Items(IDL_AVAILABLE), (List{"Base Files", "Nothing At All", "Extra Files"}));
  EXPECT_EQ(Text(IDE_REQUIRED), "10KB");
  EXPECT_FALSE(Enabled(IDB_INSTALL) || Enabled(IDB_REMOVE) || Enabled(IDB_REMOVEALL));

  // A group of size 0 alone needs nothing beyond Default: Install stays off.
  Select(IDL_AVAILABLE, 1);
  Command(IDB_ADD);
  EXPECT_EQ(Items(IDL_SELECTED), (List{"Nothing At All"}));
  EXPECT_FALSE(Enabled(IDB_INSTALL) || Enabled(IDB_REMOVE));
}

TEST_F(MainWindow, TheKeyboardAloneMovesFeatures) {
  // Space selects the cursor item and a presses Add; from Add, Tab Tab
  // reaches All >> (Remove is next, now enabled) and Enter presses it.
  ASSERT_EQ(Os2PmFeedKeys("Space\na\n"), 0u);
  Os2PmDispatchPending();
  EXPECT_EQ(Items(IDL_SELECTED), (List{"Base Files"}));
  EXPECT_EQ(Text(IDE_REQUIRED), "30KB");
  ASSERT_EQ(Os2PmFeedKeys("Tab\nTab\nEnter\n"), 0u);
  Os2PmDispatchPending();
  EXPECT_EQ(Items(IDL_SELECTED), (List{"Base Files", "Extra Files", "Nothing At All"}));
  EXPECT_EQ(Text(IDE_REQUIRED), "60KB");
}

// Each way of moving leaves the four move buttons as its own rule says:
// a list emptied offers nothing to take from it, Add offers Remove only for
// groups that need space, a double click offers the way back at once.
TEST_F(MainWindow, EachMoveSetsTheMoveButtons) {
  enum Act { kAdd, kRemove, kAddAll, kRemoveAll, kEnterAvailable, kEnterSelected };
  const struct {
    Act act;
    SHORT select;  // the item selected first in the list the act takes from, or -1
    List available, selected;
    bool add, addAll, remove, removeAll;
  } steps[] = {
      {kAdd, 2, {"Base Files", "Extra Files"}, {"Nothing At All"}, true, true, false, false},
      // Remove with nothing selected moves nothing: Remove stays as Add left it.
      {kRemove, -1, {"Base Files", "Extra Files"}, {"Nothing At All"}, true, true, false, false},
      {kEnterSelected, -1, {"Base Files", "Extra Files", "Nothing At All"}, {}, true, true, false, false},
      {kEnterAvailable, -1, {"Extra Files", "Nothing At All"}, {"Base Files"}, true, true, true, true},
      {kAddAll, -1, {}, {"Base Files", "Extra Files", "Nothing At All"}, false, false, true, true},
      {kEnterSelected, -1, {"Base Files"}, {"Extra Files", "Nothing At All"}, true, true, true, true},
      {kAdd, 0, {}, {"Extra Files", "Nothing At All", "Base Files"}, false, false, true, true},
      {kRemove, 1, {"Nothing At All"}, {"Extra Files", "Base Files"}, true, true, true, true},
      {kRemove, 0, {"Nothing At All", "Extra Files"}, {"Base Files"}, true, true, true, true},
      {kRemoveAll, -1, {"Nothing At All", "Extra Files", "Base Files"}, {}, true, true, false, false},
      // A double click in an empty list moves nothing and changes nothing.
      {kEnterSelected, -1, {"Nothing At All", "Extra Files", "Base Files"}, {}, true, true, false, false},
  };
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    const bool fromAvailable = s.act == kAdd || s.act == kAddAll || s.act == kEnterAvailable;
    if (s.select >= 0) Select(fromAvailable ? IDL_AVAILABLE : IDL_SELECTED, s.select);
    switch (s.act) {
      case kAdd: Command(IDB_ADD); break;
      case kRemove: Command(IDB_REMOVE); break;
      case kAddAll: Command(IDB_ADDALL); break;
      case kRemoveAll: Command(IDB_REMOVEALL); break;
      case kEnterAvailable: Enter(IDL_AVAILABLE); break;
      case kEnterSelected: Enter(IDL_SELECTED); break;
    }
    EXPECT_EQ(Items(IDL_AVAILABLE), s.available);
    EXPECT_EQ(Items(IDL_SELECTED), s.selected);
    EXPECT_EQ(Enabled(IDB_ADD), s.add);
    EXPECT_EQ(Enabled(IDB_ADDALL), s.addAll);
    EXPECT_EQ(Enabled(IDB_REMOVE), s.remove);
    EXPECT_EQ(Enabled(IDB_REMOVEALL), s.removeAll);
  }
}

TEST_F(MainWindow, LeavingTheTargetFieldRereadsTheFreeSpace) {
  Command(IDB_ADDALL);
  ASSERT_TRUE(Enabled(IDB_INSTALL));
  WinSetDlgItemText(hwndMain, IDE_TARGET, "q:\\nowhere");
  WinSendMsg(hwndMain, WM_CONTROL, MPFROM2SHORT(IDE_TARGET, EN_KILLFOCUS),
             MPFROMHWND(WinWindowFromID(hwndMain, IDE_TARGET)));
  EXPECT_EQ(Text(IDE_FREESPACE), "0KB");
  EXPECT_FALSE(Enabled(IDB_INSTALL));
  WinSetDlgItemText(hwndMain, IDE_TARGET, "c:\\fixture");
  WinSendMsg(hwndMain, WM_CONTROL, MPFROM2SHORT(IDE_TARGET, EN_KILLFOCUS), MPVOID);
  EXPECT_TRUE(Enabled(IDB_INSTALL));
}

TEST_F(MainWindow, InstallRereadsTheFreeSpaceOfATargetJustTyped) {
  struct Case {
    const char* target;  // typed without leaving the field, then Install
    ULONG required;      // KB, 0: as the features need
    const char* box;     // the title of the one box shown, or none
  };
  const Case cases[] = {
      // No such drive: no room there, and the user is told the path is wrong.
      {"Q:\\NOWHERE", 0, "Installation Error"},
      // A drive with too little room: back to the field, nothing said.
      {"C:\\ROOMLESS", 0xFFFFFFFFu, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    TearDown();
    SetUp();
    Command(IDB_ADDALL);
    ASSERT_TRUE(Enabled(IDB_INSTALL));
    if (c.required) RequiredSpace = c.required;
    Os2PmAnswerMessageBox("Invalid target", MBID_OK);
    WinSetDlgItemText(hwndMain, IDE_TARGET, c.target);
    Command(IDB_INSTALL);
    if (!c.required) {
      EXPECT_EQ(Text(IDE_FREESPACE), "0KB");
    }
    EXPECT_FALSE(Enabled(IDB_INSTALL));
    ASSERT_EQ(Os2PmQueryMessageBoxCount(), c.box ? 1u : 0u) << "no installation started";
    if (c.box) {
      EXPECT_STREQ(Box(0).szTitle, c.box);
      EXPECT_STREQ(Box(0).szText,
                   "Invalid target path name specified! Include drive and directory in path name");
    }
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(hwndMain, IDE_TARGET));
    EXPECT_FALSE(fs::exists(product->C() / "ROOMLESS"));
  }
}

TEST_F(MainWindow, HelpAnswersWithItsBox) {
  Os2PmAnswerMessageBox("Sorry!", MBID_OK);
  Command(IDB_HELP);
  ASSERT_EQ(Os2PmQueryMessageBoxCount(), 1u);
  const OS2PMMSGBOX box = Box(0);
  EXPECT_STREQ(box.szText, "Sorry! Feature not implemented yet!");
  EXPECT_STREQ(box.szTitle, "Installation Information");
  EXPECT_EQ(box.flStyle, 0x4030u);
  EXPECT_EQ(box.hwndOwner, hwndMain);
}

TEST_F(MainWindow, TargetPathsAreCheckedCreatedOrConfirmed) {
  struct Case {
    const char* path;
    ULONG answer;  // for the existing-directory warning
    ULONG accepted;
    const char* box;  // the title of the one box shown, or none
  };
  fs::create_directories(product->C() / "EXISTS");
  const Case cases[] = {
      {"C:\\NEWDIR", 0, 1, nullptr},
      {"C:\\EXISTS", MBID_OK, 1, "Installation Warning"},
      {"C:\\EXISTS", MBID_CANCEL, 0, "Installation Warning"},
      {"C:\\NOSUCH\\SUB", 0, 0, "Installation Error"},
      {"Q:\\X", 0, 0, "Installation Error"},
      {"", 0, 0, "Installation Error"},
      {":", 0, 0, "Installation Error"},
      {"C:\\WILD?", 0, 0, "Installation Error"},
      {"C:\\KIT\\CORE", 0, 0, "Installation Error"},  // Default's $(TPATH)\CORE in its source
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Os2PmResetTest();
    if (c.answer) Os2PmAnswerMessageBox("existing directory", c.answer);
    Os2PmAnswerMessageBox("Invalid target", MBID_OK);
    CHAR path[256];
    std::snprintf(path, sizeof path, "%s", c.path);
    std::snprintf(Control.targetPath, sizeof Control.targetPath, "%s", path);
    EXPECT_EQ(ValidateTargetPath(path), c.accepted);
    ASSERT_EQ(Os2PmQueryMessageBoxCount(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_STREQ(Box(0).szTitle, c.box);
    }
  }
  EXPECT_TRUE(fs::is_directory(product->C() / "NEWDIR"));
  EXPECT_FALSE(fs::exists(product->C() / "NOSUCH"));
}

// A copy that stops at its n-th file, sends the status dialog a command (or
// the program a WM_QUIT, as when its session asks it to end) and waits there, at a platform call, until the dialog has acted on it. The
// crew copies several files at once, so the gate is made exact: the gated
// copy first waits until the copies before it have finished, the copies
// after it wait until the dialog has acted, and a copy whose installation
// was ended waits to be ended before it copies anything. Each wait lasts up
// to 10 s: a loaded machine may leave the dialog's thread unscheduled long.
std::atomic<ULONG> gateAt;
std::atomic<ULONG> gateMessage;
std::atomic<USHORT> gateCommand;
std::atomic<ULONG> copies, finished;
std::atomic<bool> gatePassed;

APIRET GatedCopy(PCSZ source, PCSZ target, ULONG option) {
  const ULONG n = ++copies;
  if (n == gateAt) {
    for (int i = 0; i < 2000 && finished + 1 < n; ++i) DosSleep(5);
    const ULONG boxes = Os2PmQueryMessageBoxCount();
    if (gateMessage == WM_QUIT)
      WinPostMsg(hwndMain, WM_QUIT, MPVOID, MPVOID);
    else
      WinPostMsg(InstallRun.statusWindow, WM_COMMAND, MPFROMSHORT(gateCommand), MPVOID);
    for (int i = 0; i < 2000 && Os2PmQueryMessageBoxCount() == boxes && !InstallRun.ended; ++i)
      DosSleep(5);
    gatePassed = true;
  } else if (n > gateAt) {
    for (int i = 0; i < 2000 && !gatePassed; ++i) DosSleep(5);
  }
  for (int i = 0; i < 2000 && InstallRun.ended; ++i) DosSleep(5);
  const APIRET rc = DosCopy(source, target, option);
  ++finished;
  return rc;
}

ULONG FilesIn(const fs::path& folder) {
  ULONG files = 0;
  if (fs::exists(folder))
    for (const auto& entry : fs::recursive_directory_iterator(folder)) files += entry.is_regular_file();
  return files;
}

TEST_F(MainWindow, PauseAndCancelHoldOrEndTheWorkerWhereItStands) {
  struct Case {
    const char* name;
    ULONG message;
    USHORT command;
    ULONG pauseAnswer;
    ULONG files;  // copied in the end
    bool success;
  };
  const Case cases[] = {
      {"PAUSEYES", WM_COMMAND, IDB_PAUSE, MBID_YES, 5, true},
      {"PAUSENO", WM_COMMAND, IDB_PAUSE, MBID_NO, 1, false},
      {"CANCEL", WM_COMMAND, DID_CANCEL, 0, 1, false},
      // The dialog's loop ends without the dialog's end: the copy ends as
      // for Cancel, and goes on behind no dialog.
      {"QUIT", WM_QUIT, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Command(IDB_ADDALL);
    WinSetDlgItemText(hwndMain, IDE_TARGET, (std::string("C:\\") + c.name).c_str());
    CopyOps.copy = GatedCopy;
    copies = 0;
    finished = 0;
    gatePassed = false;
    gateAt = 2;
    gateMessage = c.message;
    gateCommand = c.command;
    if (c.pauseAnswer) Os2PmAnswerMessageBox("Installation paused!", c.pauseAnswer);
    Os2PmAnswerMessageBox("not successfull", MBID_OK);
    Command(IDB_INSTALL);

    EXPECT_EQ(FilesIn(product->C() / c.name), c.files);
    std::vector<std::string> titles;
    for (ULONG i = 0; i < Os2PmQueryMessageBoxCount(); ++i) titles.push_back(Box(i).szTitle);
    std::vector<std::string> expected;
    if (c.pauseAnswer) expected.push_back("Warning");
    if (!c.success) expected.push_back("Installation Information");
    EXPECT_EQ(titles, expected);
    if (c.pauseAnswer) {
      EXPECT_STREQ(Box(0).szText, "Installation paused! Do you want to resume installation ?");
      EXPECT_EQ(Box(0).flStyle, 0x4004u);
    }
    if (!c.success) {
      EXPECT_STREQ(Box(titles.size() - 1).szText, "Installation not successfull!");
    }
  }
}

// The last copy from disk 1 is followed by a Pause and, as a person would
// do it, the change to disk 2: the worker, held on its way to the disk
// prompt, asks for disk 2 once the answer has let it go on.
APIRET CopyThenPauseAndChangeDisk(PCSZ source, PCSZ target, ULONG option) {
  const APIRET rc = DosCopy(source, target, option);
  if (++copies == gateAt) {
    WinPostMsg(InstallRun.statusWindow, WM_COMMAND, MPFROMSHORT(IDB_PAUSE), MPVOID);
    Os2InsertNextMedium('A');
  }
  return rc;
}

TEST_F(MainWindow, PauseAtTheDiskChangeThenThePrompt) {
  TearDown();
  while (Os2QueryMedium('A') != 0) Os2InsertNextMedium('A');
  SetControlFilePath("A:\\CONTROL.ICF");
  OpenMainWindow();
  ASSERT_EQ(std::string(Control.sourcePath), "A:");
  Command(IDB_ADDALL);
  WinSetDlgItemText(hwndMain, IDE_TARGET, "C:\\DISKPAUSE");
  CopyOps.copy = CopyThenPauseAndChangeDisk;
  copies = 0;
  gateAt = 3;  // Default's core.txt and Base's two files come from disk 1
  Os2PmAnswerMessageBox("Installation paused!", MBID_YES);
  Os2PmAnswerMessageBox("Please insert disk 2", MBID_OK);
  Command(IDB_INSTALL);

  std::vector<std::string> titles;
  for (ULONG i = 0; i < Os2PmQueryMessageBoxCount(); ++i) titles.push_back(Box(i).szTitle);
  EXPECT_EQ(titles, (List{"Warning", "Alert"})) << "the disk prompt comes after the answer";
  EXPECT_EQ(FilesIn(product->C() / "DISKPAUSE"), 5u);
  EXPECT_EQ(InstallRun.lastDisk, 2u);
}

// The worker waits for the answer to a disk prompt: a wait that fails
// gets no answer, and the disk in the drive is not taken unchecked, though
// it holds the folders the next group copies.
TEST_F(MainWindow, AFailedWaitForTheDiskAnswerIsACancel) {
  TearDown();
  while (Os2QueryMedium('A') != 0) Os2InsertNextMedium('A');
  const fs::path wrongDisk = product->media / "DISK1";
  fixture::WriteFile(wrongDisk / "EXTRAS" / "x.txt", "from the wrong disk\n");
  fixture::WriteFile(wrongDisk / "MORE" / "m.txt", "from the wrong disk\n");
  const HEV released = hevDiskReleased;
  hevDiskReleased = static_cast<HEV>(0x7FFFFFF0);  // no semaphore's
  SetControlFilePath("A:\\CONTROL.ICF");
  OpenMainWindow();
  Command(IDB_ADDALL);
  WinSetDlgItemText(hwndMain, IDE_TARGET, "C:\\DISKWAIT");
  Os2PmAnswerMessageBox("Please insert disk 2", MBID_OK);
  Os2PmAnswerMessageBox("not successfull", MBID_OK);
  Command(IDB_INSTALL);
  hevDiskReleased = released;
  fs::remove_all(wrongDisk / "EXTRAS");
  fs::remove_all(wrongDisk / "MORE");

  EXPECT_TRUE(fs::exists(product->C() / "DISKWAIT" / "BASE" / "a.dat"));
  EXPECT_FALSE(fs::exists(product->C() / "DISKWAIT" / "EXTRAS")) << "disk 2 was taken unchecked";
  const OS2PMMSGBOX last = Box(Os2PmQueryMessageBoxCount() - 1);
  EXPECT_STREQ(last.szText, "Installation not successfull!");
}

// The bar as it stands on the screen while the worker is held at the
// start of a long copy: Default (10 KB) and Base (20 KB) are done, half of
// the 60 KB. The second copy first lets the dialog draw what it was asked
// to, so the steps after it come too soon to be asked for.
LONG barAtLongCopy;

APIRET CopyThatTakesLong(PCSZ source, PCSZ target, ULONG option) {
  ++copies;
  // Each wait for the dialog lasts up to 10 s, as GatedCopy's does: a loaded
  // machine may leave the dialog's thread unscheduled for long.
  if (copies == 2)
    for (int i = 0; i < 2000 && InstallRun.redrawPosted; ++i) DosSleep(5);
  if (copies == 4) {
    const RECTL& r = ProgressBar.rect;
    const LONG x = r.xLeft + 2 + (r.xRight - r.xLeft - 4) * 2 / 5;  // 40 %
    for (int i = 0; i < 2000; ++i) {
      barAtLongCopy = Os2PmQueryPel(InstallRun.statusWindow, x, (r.yBottom + r.yTop) / 2);
      if (barAtLongCopy == CLR_BLUE) break;
      DosSleep(5);
    }
  }
  return DosCopy(source, target, option);
}

TEST_F(MainWindow, TheBarShowsWhatIsDoneWhileALongCopyRuns) {
  Command(IDB_ADDALL);
  WinSetDlgItemText(hwndMain, IDE_TARGET, "C:\\LONGCOPY");
  CopyOps.copy = CopyThatTakesLong;
  copies = 0;
  barAtLongCopy = CLR_ERROR;
  Command(IDB_INSTALL);
  EXPECT_EQ(FilesIn(product->C() / "LONGCOPY"), 5u);
  EXPECT_EQ(barAtLongCopy, CLR_BLUE) << "the bar stood behind the copy";
}

// The crew copies several files at once; what the order of the files
// decides stays as it was with one copying thread. These tests install
// Extras from folders of their own, many small files whose sizes fall
// between whole KB.
class Crew : public MainWindow {
 protected:
  static constexpr int kFiles = 150;

  // The files of MANY, each with bytes of its own; answers their KB, as the
  // bar counts them.
  static ULONG ManySmallFiles() {
    ULONG kb = 0;
    for (int i = 0; i < kFiles; ++i) {
      const size_t size = 1024 * (1 + i % 3) + 1 + i % 700;
      fixture::WriteFile(Many() / Name(i), std::string(size, static_cast<char>('A' + i % 26)) +
                                               std::to_string(i));
      kb += static_cast<ULONG>((size + std::to_string(i).size()) / 1024);
    }
    return kb;
  }
  static fs::path Many() { return product->C() / "KIT" / "MANY"; }
  static std::string Name(int i) { return "f" + std::to_string(1000 + i) + ".dat"; }

  // Extras copies these pairs of folders; the others groups stay as they are.
  static void ExtrasCopies(const char* sources, const char* targets) {
    ASSERT_EQ(ProfileSetString(Control.controlBuffer.text, "Extras", "SourceDir", sources), 0u);
    ASSERT_EQ(ProfileSetString(Control.controlBuffer.text, "Extras", "TargetDir", targets), 0u);
  }

  void Install(const char* target, APIRET (*copy)(PCSZ, PCSZ, ULONG), ULONG extraKb = 0) {
    Command(IDB_ADDALL);
    RequiredSpace += extraKb;  // the bar's end lies beyond the files
    WinSetDlgItemText(hwndMain, IDE_TARGET, target);
    CopyOps.copy = copy;
    copies = 0;
    finished = 0;
    Command(IDB_INSTALL);
  }
};

// The first pair's copies are slow, so that the walk would list the second
// pair's source while they are still under way; the second pair's first
// copy reads the bar.
std::atomic<ULONG> barAtSecondPair;

APIRET SlowFirstPair(PCSZ source, PCSZ target, ULONG option) {
  if (std::string(target).find("\\AGAIN\\") == std::string::npos) {
    DosSleep(1);
  } else if (++copies == 1) {
    barAtSecondPair = ProgressValue();
  }
  return DosCopy(source, target, option);
}

TEST_F(Crew, ASecondPairFindsEveryFileOfTheFirstAndTheBarEveryStep) {
  const ULONG kb = ManySmallFiles();
  ExtrasCopies("$(SPATH)\\MANY;$(TPATH)\\MANY", "$(TPATH)\\MANY;$(TPATH)\\AGAIN");
  barAtSecondPair = 0;
  Install("C:\\PAIRS", SlowFirstPair, kb);

  ASSERT_EQ(Os2PmQueryMessageBoxCount(), 0u) << Box(0).szText;
  const fs::path again = product->C() / "PAIRS" / "AGAIN";
  EXPECT_EQ(FilesIn(again), static_cast<ULONG>(kFiles));
  for (int i = 0; i < kFiles; ++i)
    ASSERT_EQ(fixture::ReadFile(again / Name(i)), fixture::ReadFile(Many() / Name(i))) << Name(i);
  // Default and Base, each at its group's end, then every file of the first pair.
  EXPECT_EQ(barAtSecondPair, Control.groups[0].size + Control.groups[1].size + kb);
}

// The tenth copy fails once every other copier has taken its next copy;
// those wait until the crew knows of the failure, and then run. No copy is
// started after them, and the failure named is the tenth. Each wait lasts
// up to 10 s, a guard against a hang.
std::atomic<bool> copyFailed;
std::atomic<ULONG> startedAfterFailure;
std::string failedSource;

bool CrewKnowsOfAFailure() {
  std::lock_guard hold(InstallRun.crew.lock);
  return InstallRun.crew.failure != NO_ERROR;
}

APIRET TenthCopyFails(PCSZ source, PCSZ target, ULONG option) {
  constexpr ULONG kFailing = 10;
  if (std::string(source).find("\\MANY\\") == std::string::npos) return DosCopy(source, target, option);
  const ULONG n = ++copies;
  const ULONG takenMeanwhile = kFailing + CrewSize() - 1;
  if (n == kFailing) {
    for (int i = 0; i < 2000 && copies < takenMeanwhile; ++i) DosSleep(5);
    failedSource = source;
    copyFailed = true;
    return ERROR_DISK_FULL;
  }
  if (n > takenMeanwhile) ++startedAfterFailure;
  if (n > kFailing)
    for (int i = 0; i < 2000 && !CrewKnowsOfAFailure(); ++i) DosSleep(5);
  return DosCopy(source, target, option);
}

TEST_F(Crew, AFailedCopyStopsTheCrewAndIsTheOneNamed) {
  ManySmallFiles();
  ExtrasCopies("$(SPATH)\\MANY", "$(TPATH)\\MANY");
  copyFailed = false;
  startedAfterFailure = 0;
  Os2PmAnswerMessageBox("Cannot copy file", MBID_OK);
  Os2PmAnswerMessageBox("not successfull", MBID_OK);
  Install("C:\\FAILING", TenthCopyFails);

  ASSERT_TRUE(copyFailed);
  EXPECT_EQ(startedAfterFailure, 0u) << "copies were started after the failure";
  ASSERT_EQ(Os2PmQueryMessageBoxCount(), 2u);
  EXPECT_EQ(std::string(Box(0).szText), "Cannot copy file " + failedSource + ": disk full (error 112)");
  EXPECT_STREQ(Box(1).szText, "Installation not successfull!");
  const std::string name = failedSource.substr(failedSource.rfind('\\') + 1);
  EXPECT_FALSE(fs::exists(product->C() / "FAILING" / "MANY" / name));
}

// Two files whose names differ only in case have one target: the copy of
// the one listed first is slow, and the one listed later must still be
// what stays.
std::string listedFirst;

APIRET SlowFirstListed(PCSZ source, PCSZ target, ULONG option) {
  const std::string path = source;
  if (path.substr(path.rfind('\\') + 1) == listedFirst) DosSleep(100);
  return DosCopy(source, target, option);
}

TEST_F(Crew, TwoCopiesOntoOneTargetRunInTurnAndTheLaterStays) {
  const fs::path dup = product->C() / "KIT" / "DUP";
  fixture::WriteFile(dup / "dup.txt", "the lower-case one\n");
  fixture::WriteFile(dup / "DUP.TXT", "THE UPPER-CASE ONE\n");
  std::vector<std::string> listed;
  HDIR search = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  for (APIRET rc = DosFindFirst("C:\\KIT\\DUP\\*.*", &search, FILE_ARCHIVED, &found, sizeof found,
                                &count, FIL_STANDARD);
       rc == NO_ERROR && count == 1; rc = DosFindNext(search, &found, sizeof found, &count))
    listed.push_back(found.achName);
  DosFindClose(search);
  ASSERT_EQ(listed.size(), 2u);
  listedFirst = listed[0];

  ExtrasCopies("$(SPATH)\\DUP", "$(TPATH)\\DUP");
  Install("C:\\DUPLICATE", SlowFirstListed);

  ASSERT_EQ(Os2PmQueryMessageBoxCount(), 0u) << Box(0).szText;
  const fs::path target = product->C() / "DUPLICATE" / "DUP";
  EXPECT_EQ(FilesIn(target), 1u);
  for (const auto& entry : fs::directory_iterator(target))
    EXPECT_EQ(fixture::ReadFile(entry.path()), fixture::ReadFile(dup / listed[1]));
}

// Pause holds every copier, not the worker alone. The question waits for a
// key that a watcher types once it has looked at the copies for a while:
// each copier may go on to its next platform call, where it is held, and
// no further. The copies step twice each, before and after their bytes.
// The ones from the pause on wait for the watcher to look, so that none is
// over before it does, and are slow, so that a crew without the hold would
// step many times while it looks.
std::atomic<ULONG> steps;
std::atomic<bool> pauseAsked, watching;

APIRET PausingCopy(PCSZ source, PCSZ target, ULONG option) {
  ++steps;
  const ULONG n = ++copies;
  if (n == 10) {
    WinPostMsg(InstallRun.statusWindow, WM_COMMAND, MPFROMSHORT(IDB_PAUSE), MPVOID);
    pauseAsked = true;
  }
  for (int i = 0; i < 2000 && n >= 10 && !watching; ++i) DosSleep(5);
  DosSleep(10);
  const APIRET rc = DosCopy(source, target, option);
  ++steps;
  return rc;
}

TEST_F(Crew, PauseHoldsEveryCopierWhileTheQuestionIsOpen) {
  ManySmallFiles();
  ExtrasCopies("$(SPATH)\\MANY", "$(TPATH)\\MANY");
  steps = 0;
  pauseAsked = false;
  watching = false;
  ASSERT_EQ(Os2PmFeedKeys("wait Installation paused!\n"), 0u);
  bool open = false;
  ULONG moved = 0;
  std::thread watcher([&] {
    using namespace std::chrono_literals;
    for (int i = 0; i < 2000 && !pauseAsked; ++i) std::this_thread::sleep_for(5ms);
    for (int i = 0; i < 2000 && pauseAsked && !InstallRun.paused; ++i) std::this_thread::sleep_for(5ms);
    open = InstallRun.paused != 0;
    const ULONG before = steps;
    watching = true;
    std::this_thread::sleep_for(200ms);
    moved = steps - before;
    Os2PmFeedKeys("y\n");
  });
  Install("C:\\PAUSEALL", PausingCopy);
  watcher.join();

  EXPECT_TRUE(open) << "the question was never asked";
  EXPECT_LE(moved, CrewSize()) << "copies went on while the question was open";
  ASSERT_GE(Os2PmQueryMessageBoxCount(), 1u);
  EXPECT_STREQ(Box(0).szTitle, "Warning");
  EXPECT_EQ(Box(0).ulAnswer, static_cast<ULONG>(MBID_YES));
  EXPECT_EQ(Os2PmQueryMessageBoxCount(), 1u) << "the installation went on to its end";
  EXPECT_EQ(FilesIn(product->C() / "PAUSEALL" / "MANY"), static_cast<ULONG>(kFiles));
}

TEST(ProgressBar, FillsItsShareOfTheBarAndNeverMovesBack) {
  static const DLGITEM items[] = {
      {WC_FRAME, "Bar", 1, 0, 0, 160, 60, 0, FCF_TITLEBAR | FCF_DLGBORDER, nullptr, 0, 0},
  };
  static const DLGTEMPLATE dialog = {1, items};
  const HWND hwnd = WinCreateDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, &dialog, nullptr);
  ASSERT_TRUE(hwnd);
  WinShowWindow(hwnd, TRUE);
  const RECTL rect = {10, 10, 110, 30};
  ProgressInit(hwnd, &rect, 200, CLR_BLUE);

  ProgressDraw(0);
  EXPECT_EQ(Os2PmQueryPel(hwnd, 10, 20), CLR_BLACK) << "the outline";
  EXPECT_EQ(Os2PmQueryPel(hwnd, 50, 20), CLR_WHITE) << "all empty";

  ProgressDraw(100);  // half: from left + 2 to left + 50
  EXPECT_EQ(ProgressValue(), 100u);
  EXPECT_EQ(ProgressFillEnd(), 60);
  EXPECT_EQ(Os2PmQueryPel(hwnd, 12, 20), CLR_BLUE);
  EXPECT_EQ(Os2PmQueryPel(hwnd, 59, 20), CLR_BLUE);
  EXPECT_EQ(Os2PmQueryPel(hwnd, 60, 20), CLR_WHITE);

  ProgressDraw(40);  // below current: nothing changes
  EXPECT_EQ(ProgressValue(), 100u);
  EXPECT_EQ(Os2PmQueryPel(hwnd, 59, 20), CLR_BLUE);

  ProgressDraw(5000);  // above the maximum: exactly to right - 2
  EXPECT_EQ(ProgressValue(), 200u);
  EXPECT_EQ(ProgressFillEnd(), 108);
  EXPECT_EQ(Os2PmQueryPel(hwnd, 107, 20), CLR_BLUE);
  WinDestroyWindow(hwnd);
}

TEST(InstallLists, ItemsPathsAndTargets) {
  struct Item {
    const char* list;
    std::vector<std::string> items;
  };
  for (const Item& c : {Item{"A:\\X;A:\\Y", {"A:\\X", "A:\\Y"}}, Item{";;A,,B;", {"A", "B"}},
                        Item{"", {}}, Item{",;", {}}}) {
    std::vector<std::string> items;
    CHAR item[CCHMAXPATH];
    for (PCSZ next = c.list; (next = NextListItem(next, item, sizeof item));) items.push_back(item);
    EXPECT_EQ(items, c.items) << c.list;
  }

  struct Within {
    const char* inner;
    const char* outer;
    BOOL within;
  };
  for (const Within& c : {Within{"C:\\KIT", "C:\\KIT", TRUE}, Within{"c:\\kit\\sub", "C:\\KIT\\", TRUE},
                          Within{"C:\\KITTEN", "C:\\KIT", FALSE}, Within{"C:\\K", "C:\\KIT", FALSE},
                          Within{"D:\\KIT", "C:\\KIT", FALSE}, Within{"C:/KIT/X", "C:\\KIT", TRUE}})
    EXPECT_EQ(PathWithin(c.inner, c.outer), c.within) << c.inner << " in " << c.outer;

  // A control-file path too long for its buffer names no file at all.
  const std::string longPath = "C:\\" + std::string(300, 'X') + "\\CONTROL.ICF";
  SetControlFilePath(longPath.c_str());
  EXPECT_STREQ(ControlFilePath(), "");
  SetControlFilePath("CONTROL.ICF");

  for (const char* good : {"C:\\X", "Z:\\A B\\C.D"}) EXPECT_TRUE(TargetPathWellFormed(good)) << good;
  for (const char* bad : {"", "C:", "C:\\", "C:X", "1:\\X", "C:\\*", "C:\\A?", "C:\\A;B", "C:\\A,B",
                          "\\X"})
    EXPECT_FALSE(TargetPathWellFormed(bad)) << bad;
}


// A DLL that goes on after a failed open sends the empty text the open left
// in its record: every request on it is refused, none is followed.
TEST_F(MainWindow, ProfileRequestsOnTheEmptyTextOfAFailedOpenAreRefused) {
  PROFILEOPENREQ open = {"C:\\NO\\SUCH.INI", 0, nullptr, 0};
  ASSERT_NE(LONGFROMMR(ProfileService(ISM_PROFILE_OPEN, &open)), 0u);
  ASSERT_EQ(open.pText, nullptr);
  CHAR value[256] = "", list[64] = "";
  PROFILEQUERYREQ query = {nullptr, open.pText, "s", "k", value, nullptr};
  PROFILESETREQ set = {nullptr, open.pText, "s", "k", "v"};
  PROFILEDELETEREQ erase = {nullptr, open.pText, "s", "k"};
  PROFILELISTREQ keys = {nullptr, open.pText, "s", list, sizeof list};
  PROFILEFILEREQ write = {nullptr, open.hfile, open.pText};
  const std::pair<ULONG, MPARAM> requests[] = {{ISM_PROFILE_QUERY, &query},
                                                {ISM_PROFILE_SET, &set},
                                                {ISM_PROFILE_DELETE, &erase},
                                                {ISM_PROFILE_LIST_KEYS, &keys},
                                                {ISM_PROFILE_WRITE, &write}};
  for (const auto& [msg, record] : requests)
    EXPECT_EQ(LONGFROMMR(ProfileService(msg, record)), ULONG(ERROR_INVALID_PARAMETER)) << msg;
}

// OS2_FAULT for what follows ("" for none); the machine starts afresh, on
// the drive and directory the tests stand in.
void Fault(const char* faults) {
  if (*faults) setenv("OS2_FAULT", faults, 1); else unsetenv("OS2_FAULT");
  ASSERT_EQ(Os2ResetMachine(), 0u);
  DosSetDefaultDisk(3);
  DosSetCurrentDir("\\KIT");
}

// CONFIG.SYS written before the platform's installer starts: when the disk
// is full then, the edits are not taken as written, and the end of the run
// writes them.
TEST_F(MainWindow, AFailedWriteBeforeMinstallLeavesTheEditsForTheEnd) {
  const fs::path config = product->C() / "CONFIG.SYS";
  const std::string original = fixture::ReadFile(config);
  CHAR line[] = "SET KELVANOR=1";
  ConfigRequest request = {CONFIGSYS_APPEND, 0, line, 0};
  ASSERT_EQ(LONGFROMMR(WinSendMsg(hwndMain, ISM_CONFIG_INSERT, MPFROMP(&request), MPVOID)), 0);
  Fault("Os2ReplaceFile:112:1");
  ConfigSysServiceFlush();
  Fault("");
  EXPECT_EQ(fixture::ReadFile(config), original);
  ConfigSysServiceEnd();
  EXPECT_NE(fixture::ReadFile(config).find("\r\nSET KELVANOR=1\r\n"), std::string::npos);
  EXPECT_EQ(fixture::ReadFile(product->C() / "CONFIG.$$$"), original);
  fixture::WriteFile(config, original);
  fs::remove(product->C() / "CONFIG.$$$");
}

// The platform installer starts in the directory the control file names;
// one that cannot be made current starts nothing, rather than start it
// wherever the program stands.
TEST_F(MainWindow, MinstallStartsOnlyInItsOwnDirectory) {
  const struct {
    const char* directory;
    APIRET rc;
    const char* current;  // the current directory afterwards
  } cases[] = {
      {"$(MMBASE)\\NOSUCH", ERROR_PATH_NOT_FOUND, "KIT"},
      {"$(MMBASE)", NO_ERROR, "MMOS2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    ASSERT_EQ(ProfileSetString(Control.controlBuffer.text, "Minstall", "Directory", c.directory), 0u);
    InstallRun.runMinstall = 1;
    EXPECT_EQ(StartMinstall(), c.rc);
    BYTE current[CCHMAXPATH] = {};
    ULONG size = sizeof current;
    ASSERT_EQ(DosQueryCurrentDir(3, current, &size), 0u);
    EXPECT_STREQ(reinterpret_cast<PCSZ>(current), c.current);
    InstallRun.runMinstall = 0;
    DosSetCurrentDir("\\KIT");
  }
}

}  // namespace
