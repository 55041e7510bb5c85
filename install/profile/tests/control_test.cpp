// The installation control file: DigitValue, StripDelimiters, and the model
// that LoadControlFile reads, with the error box it shows (a test double of
// WinMessageBox records it).
#include "profile/control.h"
#include "machine_fixture.h"

#include <os2/pmwin.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One recorded call. The double fills it by position, so the order of the fields has to stay that
// of the braces in WinMessageBox.
struct MessageBox {
  std::string text, title;
  HWND parent, owner;
  ULONG style;
};
// Filled by the double and emptied by the fixture before each test; a test that counts boxes over
// several loads has to empty it itself.
std::vector<MessageBox> g_boxes;

}  // namespace

// Defined outside the unnamed namespaces, since it needs external linkage for the engine's call to
// reach it. The strings are copied, so a record outlives the caller's buffers.
extern "C" ULONG APIENTRY WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ title, ULONG,
                                        ULONG style) {
  g_boxes.push_back({text, title, parent, owner, style});
  return MBID_OK;
}

namespace {

// Everything but digits is passed over, so "x2 y3" reads as 23. A number past 32 bits gives 0, the
// same answer as a text without digits.
TEST(DigitValue, ReadsTheDigitsAlone) {
  const struct {
    const char* text;
    ULONG value;
  } cases[] = {
      {"1,200 KB", 1200}, {"x2 y3", 23},           {"", 0},   {"none", 0},
      {"007", 7},         {"4294967295", 4294967295u}, {"4294967296", 0},  // unsigned 32-bit
  };
  for (const auto& c : cases) EXPECT_EQ(DigitValue(c.text), c.value) << c.text;
}

// The characters are dropped whatever they are: "ab" becomes empty just as a pair of quotes would.
// Texts of one or no character end up empty too.
TEST(StripDelimiters, DropsTheFirstAndLastCharacter) {
  const struct {
    const char* text;
    const char* stripped;
  } cases[] = {{"'Group One'", "Group One"}, {"ab", ""}, {"a", ""}, {"", ""}};
  // Stripping works in place, so each literal is first copied into a writable array.
  for (const auto& c : cases) {
    char text[32];
    strcpy(text, c.text);
    StripDelimiters(text);
    EXPECT_STREQ(text, c.stripped) << c.text;
  }
}

class ControlFile : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    g_boxes.clear();
    // A null text in the fresh model tells TearDown that there is nothing to close.
    control_ = InstallControl{};
  }
  void TearDown() override {
    if (control_.controlBuffer.text)
      // Read only: the close releases, and nothing is lost if it fails.
      (void)ProfileClose(control_.controlBuffer.handle, control_.controlBuffer.text);
    MachineTest::TearDown();
  }
  // Loads into the same model each time. A test may call it repeatedly only while the earlier
  // loads failed and left no text behind; a second load after a success would lose the first
  // buffer.
  ULONG Load(const std::string& file) {
    Write(Drive('C') / "CONTROL.ICF", file);
    return LoadControlFile(&control_, "C:\\CONTROL.ICF");
  }
  InstallControl control_;
};

// The other tests derive their files from this one by replacing the first occurrence of a string,
// with exact case. A changed line here must be changed there too, or find fails and replace
// throws.
const char kProduct[] =
    "[SYSTEM]\r\n"
    "TITLE=Kelvanor GIF Image Support\r\n"
    "GROUPS=2\r\n"
    "Group_1='GifProc'\r\n"
    "Group_2=\"Samples\"\r\n"
    "Disks=2\r\n"
    "DiskName_1=KELV_1\r\n"
    "DiskName_2=KELV_2\r\n"
    "BaseDirVar=KELVANOR_DIR\r\n"
    "BaseDir=c:\\kelvanor\r\n"
    "[Default]\r\n"
    "Size=1,024 KB\r\n"
    "[GifProc]\r\n"
    "Name=GIF I/O procedure\r\n"
    "Size=120\r\n"
    "[Samples]\r\n"
    "Name=Sample pictures\r\n"
    "Size=none\r\n";

TEST_F(ControlFile, LoadsTheModel) {
  ASSERT_EQ(Load(kProduct), 1u);
  EXPECT_STREQ(control_.controlFilePath, "C:\\CONTROL.ICF");
  EXPECT_STREQ(control_.title, "Kelvanor GIF Image Support");
  // The count leaves out [Default], which takes slot 0, so the named groups run from 1 to
  // groupCount. Disks are likewise indexed by their number.
  ASSERT_EQ(control_.groupCount, 2);
  EXPECT_STREQ(control_.groups[0].sectionName, "Default");
  EXPECT_EQ(control_.groups[0].size, 1024u);
  EXPECT_STREQ(control_.groups[1].sectionName, "GifProc");
  EXPECT_STREQ(control_.groups[1].title, "GIF I/O procedure");
  EXPECT_EQ(control_.groups[1].size, 120u);
  EXPECT_STREQ(control_.groups[2].sectionName, "Samples");
  EXPECT_EQ(control_.groups[2].size, 0u);
  ASSERT_EQ(control_.diskCount, 2);
  EXPECT_EQ(control_.disks[2].number, 2);
  EXPECT_STREQ(control_.disks[2].label, "KELV_2");
  EXPECT_STREQ(control_.baseDirectoryVariable, "KELVANOR_DIR");
  // The file says c:\kelvanor: the path is stored in upper case, and the target drive is its first
  // two characters.
  EXPECT_STREQ(control_.baseDirectory, "C:\\KELVANOR");
  EXPECT_STREQ(control_.targetDrive, "C:");
  EXPECT_TRUE(g_boxes.empty());
  // the buffer stays open for the engine's later lookups
  CHAR value[PROFILE_VALUE_SIZE];
  PCSZ line;
  EXPECT_EQ(ProfileGetString(control_.controlBuffer.text, "samples", "NAME", &line, value), 0u);
}

TEST_F(ControlFile, OptionalKeysMayBeMissing) {
  std::string file =
      "[System]\r\nGroups=0\r\nDisks=0\r\nBaseDir=D:\\X\r\n[Default]\r\nSize=5\r\n";
  ASSERT_EQ(Load(file), 1u);
  EXPECT_STREQ(control_.title, "");
  EXPECT_STREQ(control_.baseDirectoryVariable, "");
  EXPECT_EQ(control_.groupCount, 0);
  EXPECT_STREQ(control_.targetDrive, "D:");
}

// Removing a Size line also shows that a lookup stops at the next header: [Default] without its
// own Size does not pick up the 120 of [GifProc].
TEST_F(ControlFile, AMissingRequiredKeyEndsTheLoadSilently) {
  const struct {
    const char* name;
    std::string from, to;  // kProduct with one line replaced
  } cases[] = {
      {"Group_2 missing", "Group_2=\"Samples\"\r\n", ""},
      {"a group's section missing", "[Samples]\r\n", "[Other]\r\n"},
      {"a group's Size missing", "Size=120\r\n", ""},
      {"DiskName_2 missing", "DiskName_2=KELV_2\r\n", ""},
      {"BaseDir missing", "BaseDir=c:\\kelvanor\r\n", ""},
      {"[Default] Size missing", "Size=1,024 KB\r\n", ""},
  };
  for (const auto& c : cases) {
    std::string file = kProduct;
    file.replace(file.find(c.from), c.from.size(), c.to);
    EXPECT_EQ(Load(file), 0u) << c.name;
    EXPECT_EQ(control_.controlBuffer.text, nullptr) << c.name;  // closed and released
    EXPECT_EQ(control_.controlBuffer.handle, PROFILE_NO_HANDLE) << c.name;
    EXPECT_TRUE(g_boxes.empty()) << c.name;
  }
}

// The box tells a refusal from a missing key. With GROUPS=50 the file still names only two groups,
// so the count has to be refused before the absent Group_3 ends the load silently. Likewise
// 4294967298 would wrap to 2 and load as if valid.
TEST_F(ControlFile, AModelTooBigIsRefusedWithTheErrorBox) {
  const struct {
    const char* name;
    std::string from, to;
  } cases[] = {
      {"50 groups", "GROUPS=2", "GROUPS=50"},
      {"53 disks", "Disks=2", "Disks=53"},
      {"a section name of 32 characters", "Group_2=\"Samples\"",
       "Group_2=\"" + std::string(32, 'S') + "\""},
      {"a disk label of 32 characters", "DiskName_2=KELV_2", "DiskName_2=" + std::string(32, 'L')},
      // numbers that do not fit 32 bits would wrap to other sizes and counts
      {"a size of 2^32 KB", "Size=120", "Size=4294967296"},
      {"a default size past 32 bits", "Size=1,024 KB", "Size=99,999,999,999 KB"},
      {"2^32 + 2 groups", "GROUPS=2", "GROUPS=4294967298"},
  };
  for (const auto& c : cases) {
    g_boxes.clear();
    std::string file = kProduct;
    file.replace(file.find(c.from), c.from.size(), c.to);
    EXPECT_EQ(Load(file), 0u) << c.name;
    EXPECT_EQ(control_.controlBuffer.text, nullptr) << c.name;
    ASSERT_EQ(g_boxes.size(), 1u) << c.name;
    EXPECT_EQ(g_boxes[0].text, "Error reading Installation Control File!");
    EXPECT_EQ(g_boxes[0].title, "Installation Error");
    EXPECT_EQ(g_boxes[0].parent, HWND_DESKTOP);
    EXPECT_EQ(g_boxes[0].owner, HWND_DESKTOP);
    // MB_OK | MB_ERROR | MB_MOVEABLE, written as a number.
    EXPECT_EQ(g_boxes[0].style, 0x4040u);
  }
  // the model's own limits load, and so does the largest size
  std::string file = kProduct;
  // Thirteen digits, yet the value is the largest that fits 32 bits: the limit goes by value, and
  // leading zeros do not count.
  file.replace(file.find("Size=120"), 8, "Size=0004294967295");
  // The section header is renamed along with the group, or the load would end at a missing section
  // instead of testing the length of 31.
  file.replace(file.find("Group_2=\"Samples\""), 17, "Group_2=\"" + std::string(31, 'S') + "\"");
  file.replace(file.find("[Samples]"), 9, "[" + std::string(31, 'S') + "]");
  EXPECT_EQ(Load(file), 1u);
}

// Unlike a section name or disk label, a title that is too long does not refuse the file: 80
// characters are cut to 63 and the load succeeds.
TEST_F(ControlFile, AGroupTitleIsCutToItsField) {
  std::string file = kProduct;
  file.replace(file.find("Name=Sample pictures"), 20, "Name=" + std::string(80, 'T'));
  ASSERT_EQ(Load(file), 1u);
  EXPECT_EQ(std::string(control_.groups[2].title), std::string(63, 'T'));
}

TEST_F(ControlFile, AMissingFileIsNotLoadedSilently) {
  EXPECT_EQ(LoadControlFile(&control_, "C:\\NOWHERE.ICF"), 0u);
  // 87 characters in all, a path that must fail as quietly as a missing file does.
  std::string longPath = "C:\\" + std::string(80, 'P') + ".ICF";
  EXPECT_EQ(LoadControlFile(&control_, longPath.c_str()), 0u);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ControlFile, AReadOnlyFileLoads) {
  Write(Drive('C') / "CONTROL.ICF", kProduct);
  chmod((Drive('C') / "CONTROL.ICF").c_str(), 0444);
  EXPECT_EQ(LoadControlFile(&control_, "C:\\CONTROL.ICF"), 1u);
}

// After a failed read ProfileOpen hands over both buffer and handle, so the load has to release
// them itself; the null text at the end shows that it did.
TEST_F(ControlFile, AnUnreadableFileShowsTheErrorBox) {
  Write(Drive('C') / "CONTROL.ICF", kProduct);
  Fault("DosRead:30:1");
  EXPECT_EQ(LoadControlFile(&control_, "C:\\CONTROL.ICF"), 0u);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Error reading Installation Control File!");
  EXPECT_EQ(control_.controlBuffer.text, nullptr);
}

}  // namespace
