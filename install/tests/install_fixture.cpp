/*
 * Builds a small product for the installer tests and runs the install program on it with scripted
 * input. MakeProduct writes the folders of two disks and the control file, then calls RunInstall
 * once so that the program lays out its machine folder; a test's own runs come after that.
 * RunInstall puts together a shell command, waits for it and hands back the exit code, the screens
 * and the error output. FramesShowing counts the frames of such a screen log that hold a given
 * text.
 */
#include "install_fixture.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fixture {

namespace {

// Groups: Base (disk 1, asks for MINSTALL), Extras (disk 2, two pairs of
// directories), Empty (size 0, never copied). Default copies the core files
// and makes the product's folder.
constexpr char kControlFile[] =
    "; the installer tests' fixture product\r\n"
    "[System]\r\n"
    "Title=Fixture Product\r\n"
    "Groups=3\r\n"
    "Group_1=\"Base\"\r\n"
    "Group_2=\"Extras\"\r\n"
    "Group_3=\"Empty\"\r\n"
    "Disks=2\r\n"
    "DiskName_1=FIXDISK1\r\n"
    "DiskName_2=fixdisk2\r\n"
    "BaseDirVar=FIXTARGET\r\n"
    "BaseDir=C:\\FIXTURE\r\n"
    "[Base]\r\n"
    "Name=Base Files\r\n"
    "Size=20\r\n"
    "DiskNumber=1\r\n"
    "SourceDir=$(SPATH)\\BASE\r\n"
    "TargetDir=$(TPATH)\\BASE\r\n"
    "Minstall=TRUE\r\n"
    "[Extras]\r\n"
    "Name=Extra Files\r\n"
    "Size=30\r\n"
    "DiskNumber=2\r\n"
    "SourceDir=$(SPATH)\\EXTRAS;$(SPATH)\\MORE\r\n"
    "TargetDir=$(TPATH)\\EXTRAS,$(TPATH)\\MORE\r\n"
    "WPObject=\"Readme\"\r\n"
    "[Empty]\r\n"
    "Name=Nothing At All\r\n"
    "Size=0\r\n"
    "DiskNumber=2\r\n"
    "SourceDir=$(SPATH)\\EXTRAS\r\n"
    "TargetDir=$(TPATH)\\EMPTY\r\n"
    "[Minstall]\r\n"
    "Directory=$(MMBASE)\r\n"
    "[Folder]\r\n"
    "WPClassname=WPFolder\r\n"
    "WPTitle=Fixture Folder\r\n"
    "WPSetupString=OBJECTID=<FIX_FOLDER>\r\n"
    "WPLocation=<WP_DESKTOP>\r\n"
    "WPFlags=1\r\n"
    "[Readme]\r\n"
    "WPClassname=WPProgram\r\n"
    "WPTitle=Fixture Readme\r\n"
    "WPSetupString=EXENAME=$(TPATH)\\EXTRAS\\x.txt;OBJECTID=<FIX_README>\r\n"
    "WPLocation=<FIX_FOLDER>\r\n"
    "WPFlags=1\r\n"
    "[Default]\r\n"
    "Size=10\r\n"
    "DiskNumber=1\r\n"
    "SourceDir=$(SPATH)\\CORE\r\n"
    "TargetDir=$(TPATH)\\CORE\r\n"
    "WPObject=\"Folder\"\r\n";

// The tests' folders go when the test program ends, unless asked to stay
// (KEL_KEEP_TEST_DIRS=1) for a look after a failure.
struct Folders {
  std::vector<fs::path> made;
  ~Folders() {
    // Any value keeps the folders, even 0, as only the variable's presence is tested.
    if (std::getenv("KEL_KEEP_TEST_DIRS")) return;
    // With an error_code, remove_all reports a failure instead of throwing; an exception leaving
    // this destructor would end the program.
    std::error_code ignored;
    for (const fs::path& folder : made) fs::remove_all(folder, ignored);
  }
} folders;

// Wraps text for the shell in single quotes, inside which backslashes, blanks and $ stay as they
// are. A single quote closes them, is given escaped and opens them again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// A file that cannot be opened gives an empty string, so a run that left no log reads as one
// without output.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Counts a frame once, however often it holds the text. A rule of 80 '=' ends a frame; what
// follows the last rule is a frame too, unless nothing follows.
int FramesShowing(const std::string& screens, const std::string& text) {
  const std::string rule(80, '=');
  int frames = 0;
  size_t start = 0;
  while (start < screens.size()) {
    size_t end = screens.find(rule, start);
    if (end == std::string::npos) end = screens.size();
    if (screens.substr(start, end - start).find(text) != std::string::npos) ++frames;
    start = end + rule.size();
  }
  return frames;
}

std::string Product::ControlPath() const {
  return source == Source::Diskettes ? "A:\\CONTROL.ICF" : "C:\\KIT\\CONTROL.ICF";
}

std::string Product::Drives() const {
  return source == Source::Diskettes
             ? "A=" + (media / "DISK1").string() + "|" + (media / "DISK2").string()
             : "";
}

Product MakeProduct(const std::string& name, Source source, const std::string& extraDefault) {
  Product product;
  // The process id keeps test programs running at the same time apart. Within one program only the
  // name does: a second product of the same name deletes the first one's folder.
  product.base = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                 ("kel-install-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(product.base);
  folders.made.push_back(product.base);
  product.machine = product.base / "machine";
  product.media = product.base / "media";
  product.source = source;

  const fs::path disk1 = product.media / "DISK1", disk2 = product.media / "DISK2";
  WriteFile(disk1 / ".label", "FIXDISK1\n");
  // The control file ends inside [Default], so the lines of extraDefault join that section until
  // they bring a header of their own.
  WriteFile(disk1 / "CONTROL.ICF", kControlFile + extraDefault);
  WriteFile(disk1 / "CORE" / "core.txt", "core\n");
  WriteFile(disk1 / "BASE" / "a.dat", std::string(2048, 'a'));
  WriteFile(disk1 / "BASE" / ".hidden", "not copied\n");
  WriteFile(disk1 / "BASE" / "sub" / "deeper" / "deep.dat", std::string(1023, 'd'));
  WriteFile(disk2 / ".label", "FIXDISK2\n");
  WriteFile(disk2 / "EXTRAS" / "x.txt", "extra\n");
  WriteFile(disk2 / "MORE" / "m.txt", "more\n");

  // A first run lays the machine out (C:, CONFIG.SYS, MMOS2, DESKTOP); it
  // finds no control file in the test's folder.
  Outcome first = RunInstall(product,
                             "wait Error reading Installation Control File!\nEnter\n"
                             "wait Available features:\nEscape\n");
  EXPECT_EQ(first.exitCode, 0) << first.errors;
  // This must follow the first run, which RunInstall recognises by the machine folder not being
  // there yet. Both disks go into one folder, where their .label files meet; overwrite_existing
  // lets the second copy go through.
  if (source == Source::FixedDisk) {
    for (const fs::path& disk : {disk1, disk2})
      fs::copy(disk, product.C() / "KIT", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(product.C() / "KIT" / ".label");
  }
  return product;
}

Outcome RunInstall(const Product& product, const std::string& script,
                   const std::vector<std::string>& environment, const std::string& controlPath) {
  static int runs = 0;
  const std::string tag = std::to_string(++runs);
  const fs::path scriptFile = product.base / ("input" + tag + ".keys");
  const fs::path screenLog = product.base / ("screens" + tag + ".log");
  const fs::path errors = product.base / ("errors" + tag + ".log");
  WriteFile(scriptFile, script);
  fs::remove(screenLog);

  std::string command = "cd " + Quote(product.base.string()) + " && env OS2_HEADLESS=1";
  command += " OS2_ROOT=" + Quote(product.machine.string());
  command += " OS2_INPUT=" + Quote(scriptFile.string());
  command += " OS2_SCREENLOG=" + Quote(screenLog.string());
  command += " OS2_INPUT_TIMEOUT=10";
  if (!product.Drives().empty()) command += " OS2_DRIVES=" + Quote(product.Drives());
  // These come after the fixed settings, and env lets the later of two assignments win, so a test
  // can override OS2_INPUT_TIMEOUT, for example.
  for (const std::string& assignment : environment) command += " " + Quote(assignment);
  command += " timeout 60 " + Quote(INSTALL_PROGRAM);
  // A path given by the caller wins over the product's own. While the machine folder does not
  // exist, as in MakeProduct's first run, the program gets no argument.
  if (!controlPath.empty())
    command += " " + Quote(controlPath);
  else if (fs::exists(product.machine))
    command += " " + Quote(product.ControlPath());
  command += " </dev/null >/dev/null 2>" + Quote(errors.string());

  Outcome run;
  const int status = std::system(command.c_str());
  // A program stopped by timeout shows as 124; -1 means that the shell itself did not exit
  // normally.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.screens = ReadFile(screenLog);
  run.errors = ReadFile(errors);
  return run;
}

}  // namespace fixture
