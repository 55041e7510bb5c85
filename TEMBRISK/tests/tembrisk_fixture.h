// A fresh machine and a message queue for calling TEMBRISK.DLL the way an
// installer does: loaded by DosLoadModule, IOPInstall found by name and
// called on this thread, with the dialogs answered by fed keys and queued
// message-box answers, and what the screen showed read back from the log.
#ifndef TEMBRISK_TESTS_TEMBRISK_FIXTURE_H
#define TEMBRISK_TESTS_TEMBRISK_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "TEMBRISK.h"
#include "machine_fixture.h"
#include "os2/doscalls.h"
#include "os2/pmwin.h"

namespace tembrisk_test {

typedef ULONG (*InstallDllEntry)(HWND, PSZ, PSZ, HWND);

// One process-wide PM session: the screen log is set before the first
// WinInitialize and read back piece by piece, one call at a time.
class Session {
 public:
  static Session& Get() {
    static Session session;
    return session;
  }
  HWND installer() const { return hwndInstaller_; }

  // The screen frames logged since the last call.
  std::string TakeScreens() {
    std::ifstream in(log_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    std::string fresh = all.substr(std::min(seen_, all.size()));
    seen_ = all.size();
    return fresh;
  }

 private:
  Session() {
    log_ = fs::temp_directory_path() / ("tembrisk-screens-" + std::to_string(getpid()) + ".log");
    fs::remove(log_);
    setenv("OS2_SCREENLOG", log_.c_str(), 1);
    setenv("OS2_HEADLESS", "1", 1);
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    // The installer's main window stands in as the owner of TEMBRISK's
    // windows, as install passes it.
    static const DLGITEM items[] = {
        {WC_FRAME, "Installer", 1000, 0, 0, 100, 40, WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR,
         nullptr, 0, 0}};
    static const DLGTEMPLATE tmpl = {1, items};
    hwndInstaller_ = WinCreateDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, &tmpl, nullptr);
  }

  ~Session() { fs::remove(log_); }

  fs::path log_;
  size_t seen_ = 0;
  HAB hab_ = NULLHANDLE;
  HMQ hmq_ = NULLHANDLE;
  HWND hwndInstaller_ = NULLHANDLE;
};

// What one call of IOPInstall did that the user could see.
struct Outcome {
  ULONG result = 0;
  std::string screens;  // every frame logged during the call
  ULONG beeps = 0;
  ULONG boxes = 0;
  OS2PMMSGBOX box{};  // the first message box, when there was one
};

// A fresh machine (the shared fixture) with TEMBRISK.DLL where an
// installation puts it, loaded, and a screen log read per call.
class TembriskTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    if (HasFatalFailure()) return;
    // Each machine's installer window has a title of its own, so that no
    // frame of this test repeats the last one logged by the one before.
    static int machines = 0;
    WinSetWindowText(Session::Get().installer(), ("Installer " + std::to_string(++machines)).c_str());
    Os2PmDispatchPending();
    Session::Get().TakeScreens();
    Os2PmResetTest();
    // The DLL is called where an installation puts it, away from the
    // platform's libraries.
    fs::copy_file(TEMBRISK_DLL, Drive('C') / "MMOS2" / "INSTALL" / "TEMBRISK.DLL");
    ASSERT_EQ(DosLoadModule(nullptr, 0, "C:\\MMOS2\\INSTALL\\TEMBRISK.DLL", &hmod_), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(hmod_, 0, "IOPInstall", reinterpret_cast<PPFN>(&entry_)), NO_ERROR);
  }

  void TearDown() override {
    if (hmod_) DosFreeModule(hmod_);
    MachineTest::TearDown();
  }

  fs::path Registry() const { return Drive('C') / "MMOS2" / "MMPMMMIO.INI"; }
  fs::path Backup() const { return Drive('C') / "MMOS2" / "MMPMMMIO.$$$"; }

  // MMBASE as the process environment gives it.
  void SetMmbase(const char* value) {
    setenv("MMBASE", value, 1);
    Restart();
  }

  // IOPInstall as install calls it, with OK pressed on the final dialog and
  // on any message box.
  Outcome Call() {
    Os2PmAnswerMessageBox(nullptr, MBID_OK);
    EXPECT_EQ(Os2PmFeedKeys("Enter\n"), 0u);
    const ULONG beeps = Os2QueryBeepCount();
    CHAR source[] = "C:\\KELGIF";
    CHAR target[] = "C:\\MMOS2";
    Outcome outcome;
    outcome.result = entry_(HWND_DESKTOP, source, target, Session::Get().installer());
    outcome.screens = Session::Get().TakeScreens();
    outcome.beeps = Os2QueryBeepCount() - beeps;
    outcome.boxes = Os2PmQueryMessageBoxCount();
    if (outcome.boxes > 0) Os2PmQueryMessageBox(0, &outcome.box);
    Os2PmResetTest();
    return outcome;
  }

  HMODULE hmod_ = NULLHANDLE;
  InstallDllEntry entry_ = nullptr;
};

// The text lines of the final dialogs, as the user reads them; the first
// of each is shown by no other window.
constexpr const char* kSuccessLines[] = {
    "has been backed up to MMPMMMIO.$$$", "The MMPMMMIO.INI file of your system has",
    "been modified. The original MMPMMMIO.INI", "Please shutdown the system for the",
    "changes to take effect."};
constexpr const char* kFailureLines[] = {
    "An error has occured while updating", "your MMPMMMIO.INI file.", "Your MMPMMMIO has not",
    "been updated properly.  Try installing", "again or call our technical support for",
    "further assistance."};
constexpr const char* kSuccessLine = kSuccessLines[0];
constexpr const char* kFailureLine = kFailureLines[0];

inline void ExpectAllShown(const std::string& screens, const char* const* lines, size_t count) {
  for (size_t i = 0; i < count; ++i)
    EXPECT_NE(screens.find(lines[i]), std::string::npos) << lines[i] << " in\n" << screens;
}

}  // namespace tembrisk_test

#endif
