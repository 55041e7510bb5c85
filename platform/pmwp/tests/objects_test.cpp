// Desktop objects: records in the desktop folder, OBJECTIDs, the creation
// flags, folders that hold objects.
#include <os2/pmwp.h>

#include "machine_fixture.h"

namespace {

// The tests call the object functions and check both the handles they return and the record files
// left on disk. An object lives on only as its ".obj" record: lookup by id walks the desktop and
// reads the records' setup strings each time. Handles are kept for the life of the process and
// keyed by the record's path, so the tests compare them with each other or with zero, not with
// fixed values.
class Objects : public MachineTest {};

TEST_F(Objects, AnObjectIsRecordedOnTheDesktop) {
  HOBJECT h = WinCreateObject("WPProgram", "GIF Converter", "EXENAME=C:\\KEL\\MMCONV.EXE;OBJECTID=<KEL_MMCONV>",
                              "<WP_DESKTOP>", CO_FAILIFEXISTS);
  ASSERT_NE(h, 0u);
  // A new object's setup text is stored exactly as given, with no ";" added at the end; only an
  // update rebuilds it from its pairs.
  EXPECT_EQ(Read(Host("C:\\DESKTOP\\GIF Converter.obj")),
            "Class=WPProgram\r\nTitle=GIF Converter\r\n"
            "Setup=EXENAME=C:\\KEL\\MMCONV.EXE;OBJECTID=<KEL_MMCONV>\r\nLocation=<WP_DESKTOP>\r\n");
  EXPECT_EQ(WinQueryObject("<KEL_MMCONV>"), h);
  // The search finds the same record path whichever case the id has, and one path keeps one
  // handle.
  EXPECT_EQ(WinQueryObject("<kel_mmconv>"), h) << "object ids match without regard to case";
  EXPECT_EQ(WinQueryObject("<NOT_THERE>"), 0u);
}

TEST_F(Objects, TheFlagsDecideWhatHappensToAnObjectOfTheSameId) {
  struct Case {
    ULONG flags;
    bool answersHandle;
    const char* title;  // the title on record afterwards
    // An update keeps the old title and merges the keys: OBJECTID is overwritten in place, ICON
    // stays, PARAMETERS is appended, and each pair gets a closing ";". A replacement stores the
    // new setup as given, so it has none.
    const char* setup;
  } cases[] = {
      {CO_FAILIFEXISTS, false, "First", "OBJECTID=<KEL_X>;ICON=A.ICO"},
      {CO_REPLACEIFEXISTS, true, "Second", "OBJECTID=<KEL_X>;PARAMETERS=-v"},
      {CO_UPDATEIFEXISTS, true, "First", "OBJECTID=<KEL_X>;ICON=A.ICO;PARAMETERS=-v;"},
      {7, false, "First", "OBJECTID=<KEL_X>;ICON=A.ICO"},
  };
  for (const Case& c : cases) {
    // Each case needs an empty desktop, since a record with this id left by the case before would
    // make the first creation below return 0.
    std::filesystem::remove_all(Host("C:\\DESKTOP"));
    std::filesystem::create_directory(Host("C:\\DESKTOP"));
    HOBJECT first = WinCreateObject("WPProgram", "First", "OBJECTID=<KEL_X>;ICON=A.ICO", "<WP_DESKTOP>", 0);
    ASSERT_NE(first, 0u);
    HOBJECT again = WinCreateObject("WPProgram", "Second", "OBJECTID=<KEL_X>;PARAMETERS=-v", "<WP_DESKTOP>", c.flags);
    EXPECT_EQ(again != 0, c.answersHandle) << c.flags;
    size_t records = 0;
    // Every entry is counted, so an old record or a scratch file left behind fails the test as
    // well.
    for (const auto& e : std::filesystem::directory_iterator(Host("C:\\DESKTOP"))) {
      ++records;
      std::string text = Read(Host("C:\\DESKTOP\\" + e.path().filename().string()));
      EXPECT_NE(text.find(std::string("Title=") + c.title + "\r\n"), std::string::npos) << c.flags << text;
      EXPECT_NE(text.find(std::string("Setup=") + c.setup + "\r\n"), std::string::npos) << c.flags << text;
    }
    EXPECT_EQ(records, 1u) << "never two objects of one id";
  }
}

// A record that cannot be written whole (a full disk) leaves the object as
// it was, replaced or updated: never gone, never cut.
TEST_F(Objects, AFailedRecordWriteKeepsTheObjectAsItWas) {
  const char* setup = "OBJECTID=<KEL_Y>;ICON=A.ICO";
  for (ULONG flags : {ULONG(CO_REPLACEIFEXISTS), ULONG(CO_UPDATEIFEXISTS)}) {
    Fault("");
    std::filesystem::remove_all(Host("C:\\DESKTOP"));
    std::filesystem::create_directory(Host("C:\\DESKTOP"));
    ASSERT_NE(WinCreateObject("WPFolder", "Keep", setup, "<WP_DESKTOP>", 0), 0u);
    const std::string before = Read(Host("C:\\DESKTOP\\Keep.obj"));
    // The two faults hit the two steps of a record write: filling the scratch file, and putting it
    // in the record's place. Neither has changed the old record when it fails.
    for (const char* fault : {"DosWrite:112:1", "Os2ReplaceFile:112:1"}) {
      SCOPED_TRACE(fault);
      Fault(fault);
      // The title is unchanged, so a replacement reuses the old record's path and no folder is
      // moved before the write that fails.
      EXPECT_EQ(WinCreateObject("WPFolder", "Keep", "OBJECTID=<KEL_Y>;PARAMETERS=-v", "<WP_DESKTOP>", flags), 0u);
      Fault("");
      EXPECT_EQ(Read(Host("C:\\DESKTOP\\Keep.obj")), before) << flags;
      EXPECT_TRUE(std::filesystem::is_directory(Host("C:\\DESKTOP\\Keep"))) << flags;
      EXPECT_FALSE(std::filesystem::exists(Host("C:\\DESKTOP\\Keep.obj~"))) << flags;
    }
  }
}

TEST_F(Objects, AFolderHoldsTheObjectsPlacedInIt) {
  HOBJECT folder = WinCreateObject("WPFolder", "Kelvanor GIF", "OBJECTID=<KEL_FOLDER>", "<WP_DESKTOP>", 0);
  ASSERT_NE(folder, 0u);
  HOBJECT inside = WinCreateObject("WPProgram", "Read me", "OBJECTID=<KEL_README>", "<KEL_FOLDER>", 0);
  ASSERT_NE(inside, 0u);
  EXPECT_TRUE(std::filesystem::is_directory(Host("C:\\DESKTOP\\Kelvanor GIF")));
  // The record keeps the location as the caller gave it, not the path it resolved to.
  EXPECT_NE(Read(Host("C:\\DESKTOP\\Kelvanor GIF\\Read me.obj")).find("Location=<KEL_FOLDER>"), std::string::npos);
  EXPECT_EQ(WinQueryObject("<KEL_README>"), inside);
  EXPECT_EQ(WinQueryObject("C:\\DESKTOP\\Kelvanor GIF"), folder) << "a folder object by its folder's path";

  // A folder's path is a location too; an object id that is no folder is not.
  EXPECT_NE(WinCreateObject("WPProgram", "By path", "", "C:\\DESKTOP\\Kelvanor GIF", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(Host("C:\\DESKTOP\\Kelvanor GIF\\By path.obj")));
  // This id exists, but its record's class is not a folder, so it cannot serve as a location.
  EXPECT_EQ(WinCreateObject("WPProgram", "Nowhere", "", "<KEL_README>", 0), 0u);
  EXPECT_EQ(WinCreateObject("WPProgram", "Nowhere", "", "<NO_SUCH_FOLDER>", 0), 0u);
  EXPECT_EQ(WinCreateObject("WPProgram", "Nowhere", "", "C:\\NO\\SUCH", 0), 0u);

  // A path relative to the current directory is taken in full.
  ASSERT_EQ(DosSetDefaultDisk(3), 0u);
  ASSERT_EQ(DosSetCurrentDir("C:\\DESKTOP"), 0u);
  HOBJECT relative = WinCreateObject("WPProgram", "Relative", "OBJECTID=<KEL_REL>", "Kelvanor GIF", 0);
  ASSERT_NE(relative, 0u);
  ASSERT_EQ(DosSetCurrentDir("C:\\"), 0u);
  // Equal handles show that the creation used the full path: the search builds its paths from the
  // desktop folder down, and a relative path would have been given a handle of its own.
  EXPECT_EQ(WinQueryObject("<KEL_REL>"), relative);
  EXPECT_TRUE(std::filesystem::exists(Host("C:\\DESKTOP\\Kelvanor GIF\\Relative.obj")));

  // A folder cannot be replaced by one inside itself; it stays as it was.
  EXPECT_EQ(WinCreateObject("WPFolder", "Inner", "OBJECTID=<KEL_FOLDER>", "<KEL_FOLDER>", CO_REPLACEIFEXISTS), 0u);
  // Moving the folder to "Kelvanor GIF\Inner" is tried before anything is written, so its failure
  // leaves the record, the folder and the handle alone.
  EXPECT_EQ(WinQueryObject("<KEL_FOLDER>"), folder);
  EXPECT_TRUE(std::filesystem::exists(Host("C:\\DESKTOP\\Kelvanor GIF\\Read me.obj")));

  // Replacing the folder keeps what it holds, in its place or in a new one.
  HOBJECT same = WinCreateObject("WPFolder", "Kelvanor GIF", "OBJECTID=<KEL_FOLDER>;ICON=K.ICO", "<WP_DESKTOP>",
                                 CO_REPLACEIFEXISTS);
  EXPECT_EQ(same, folder) << "the same object in the same place";
  EXPECT_TRUE(std::filesystem::exists(Host("C:\\DESKTOP\\Kelvanor GIF\\Read me.obj")));
  // The record being replaced does not count as taking its own name; otherwise the name search
  // would go on to "(2)".
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\DESKTOP\\Kelvanor GIF (2)")));
  EXPECT_NE(Read(Host("C:\\DESKTOP\\Kelvanor GIF.obj")).find("ICON=K.ICO"), std::string::npos);
  HOBJECT replaced = WinCreateObject("WPFolder", "Kelvanor GIF Images", "OBJECTID=<KEL_FOLDER>", "<WP_DESKTOP>",
                                     CO_REPLACEIFEXISTS);
  ASSERT_NE(replaced, 0u);
  EXPECT_TRUE(std::filesystem::exists(Host("C:\\DESKTOP\\Kelvanor GIF Images\\Read me.obj")));
  // Only a non-zero handle is expected, because the move changed the record's path and a new path
  // gets a new handle.
  EXPECT_NE(WinQueryObject("<KEL_README>"), 0u);

  // Destroying it takes its objects along.
  EXPECT_TRUE(WinDestroyObject(replaced));
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\DESKTOP\\Kelvanor GIF Images")));
  EXPECT_EQ(WinQueryObject("<KEL_README>"), 0u);
  // The first destruction dropped the handle, so the second fails at the lookup.
  EXPECT_FALSE(WinDestroyObject(replaced));
}

TEST_F(Objects, TitlesBecomeNamesThatDoNotCollide) {
  // "/", ":" and both quotes become "_" and the caret a space, which gives "A_B_ _c_ d".
  HOBJECT a = WinCreateObject("WPProgram", "A/B: \"c\"^d", "", "<WP_DESKTOP>", 0);
  // With no id there is no search for an existing object; the name is taken, so the count goes to
  // 2.
  HOBJECT b = WinCreateObject("WPProgram", "A/B: \"c\"^d", "", "<WP_DESKTOP>", 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b) << "objects without an id may share a title";
  EXPECT_TRUE(std::filesystem::exists(Host("C:\\DESKTOP\\A_B_ _c_ d.obj")));
  EXPECT_TRUE(std::filesystem::exists(Host("C:\\DESKTOP\\A_B_ _c_ d (2).obj")));
  EXPECT_EQ(WinCreateObject(nullptr, "x", "", "<WP_DESKTOP>", 0), 0u);
  EXPECT_EQ(WinCreateObject("", "x", "", "<WP_DESKTOP>", 0), 0u);
}

TEST_F(Objects, TheDesktopIsAnObjectThatCannotBeDestroyed) {
  HOBJECT desktop = WinQueryObject("<WP_DESKTOP>");
  ASSERT_NE(desktop, 0u);
  // The desktop's handle stands for the folder itself, which cannot be read as a record, and
  // destruction stops there before deleting anything.
  EXPECT_FALSE(WinDestroyObject(desktop));
  EXPECT_TRUE(std::filesystem::is_directory(Host("C:\\DESKTOP")));
  EXPECT_FALSE(WinDestroyObject(0));
}

}  // namespace
