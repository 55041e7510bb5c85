// The profile engine on plain text buffers: load normalisation, lookups,
// edits and key lists.
#include "profile/profile.h"
#include "profile_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Kept as a string of its own so that the hex escape cannot run into what follows: in one literal
// it would also take in the letters of "def".
const std::string kEOF = "\x1A";

struct LoadCase {
  const char* name;
  std::string file;
  std::string text;
};

// In these cases a CR LF is added just where no CR LF pair stands in front of the mark. "abc" has
// none and gets one, and so does "a\nb\n" with its single LFs; "[s]\r\na=1" already has a pair, so
// its last line gets the mark alone.
TEST(ProfileLoad, GivesMarkAndFinalLineEnd) {
  const LoadCase cases[] = {
      {"empty file", "", "\r\n" + kEOF},
      {"no line end", "abc", "abc\r\n" + kEOF},
      {"terminated", "a=1\r\n", "a=1\r\n" + kEOF},
      {"last line unterminated stays so", "[s]\r\na=1", "[s]\r\na=1" + kEOF},
      {"LF only, LF at the end", "a\nb\n", "a\nb\n\r\n" + kEOF},
      {"CR only, CR at the end", "a\rb\r", "a\rb\r\r\n" + kEOF},
      {"mark kept where it was", "a\r\n" + kEOF, "a\r\n" + kEOF},
      // The final line end goes in front of the mark: the bytes after it stay.
      {"bytes after a mark", "abc" + kEOF + "def", "abc\r\n" + kEOF + "def"},
      {"a NUL ends the text", std::string("ab\0cd", 5), "ab\r\n" + kEOF},
  };
  for (const LoadCase& c : cases) {
    ProfileText t(c.file);
    ASSERT_NE(t.text, nullptr) << c.name;
    EXPECT_EQ(t.str(), c.text) << c.name;
  }
}

// Three characters without a line end need four bytes more: CR, LF, the mark and the NUL. Behind
// the header, 3 + 3 bytes are one too few and give a null pointer; 3 + 4 fit exactly, and the
// capacity of 7 counts the NUL but not the header.
TEST(ProfileLoad, RefusesABlockWithoutRoomForTheMarks) {
  std::vector<char> block(PROFILE_TEXT_HEADER + 3 + 3);
  EXPECT_EQ(ProfileInitText(block.data(), ULONG(block.size()), "abc", 3), nullptr);
  block.resize(PROFILE_TEXT_HEADER + 3 + 4);
  PSZ text = ProfileInitText(block.data(), ULONG(block.size()), "abc", 3);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "abc\r\n\x1A");
  EXPECT_EQ(ProfileTextCapacity(text), 7u);
}

// The room drops at the border between fixed and growing sizes: 4095 bytes get 16384, but 4096 get
// their own size plus 8192, which is 12288.
TEST(ProfileLoad, RoomFollowsTheFileSize) {
  EXPECT_EQ(ProfileRoomFor(0), 16384u);
  EXPECT_EQ(ProfileRoomFor(4095), 16384u);
  EXPECT_EQ(ProfileRoomFor(4096), 4096u + 8192u);
  EXPECT_EQ(ProfileRoomFor(655360), 655360u + 8192u);
}

// The text brings its own mark and has CR LF pairs, so loading adds nothing and k=3 stays without
// a line end. The order of the lines matters to the lookups: the one with [x] ends [System] and
// leaves Late outside it.
const char kControl[] =
    "; a control file, not [Fake]\r\n"
    "  [System]  \r\n"
    "Title = My Title  \r\n"
    ";Hidden=x\r\n"
    "  ;Indented=y\r\n"
    "\r\n"
    "\r\n"
    "Ab Cd = Ef\r\n"
    "After=blank lines\r\n"
    "Bracket=[x] closes the section\r\n"
    "Late=not seen\r\n"
    "[Other]\r\n"
    "Title=other\r\n"
    "list [Third] here\r\n"
    "k=3\x1A";

struct LookupCase {
  const char* section;
  const char* key;
  ULONG result;
  const char* value;  // when found
  const char* line;   // the text the line pointer points at, when found
};

// Names match in any case, and blanks around a header do not matter. Blanks right after '=' are
// dropped, but those at the end of the line belong to the value, so Title gives "My Title  " with
// both trailing blanks.
TEST(ProfileGetString, FindsKeysByTheReadersRules) {
  const LookupCase cases[] = {
      {"system", "title", 0, "My Title  ", "Title = My Title  \r\n"},
      {"SYSTEM", "TITLE", 0, "My Title  ", "Title = My Title  \r\n"},
      {"System", "Hidden", 2, nullptr, nullptr},     // a comment line
      {"System", "Indented", 2, nullptr, nullptr},   // its key is ";Indented"
      {"System", ";Indented", 0, "y", "  ;Indented=y\r\n"},
      // Only the first blank run before '=' goes: the line reads "AbCd =Ef".
      {"System", "AbCd", 2, nullptr, nullptr},
      {"System", "After", 0, "blank lines", "After=blank lines\r\n"},
      {"System", "Late", 2, nullptr, nullptr},       // behind a line holding [ and ]
      {"Other", "title", 0, "other", "Title=other\r\n"},
      {"Third", "k", 0, "3", "k=3\x1A"},             // a bracketed name anywhere in a line
      {"Missing", "Title", 1, nullptr, nullptr},
      {"Fake", "Title", 1, nullptr, nullptr},  // a header inside a comment is none
  };
  ProfileText t(kControl);
  for (const LookupCase& c : cases) {
    // Both outputs start with values the engine would not produce, so a miss can be seen to set
    // line to null itself and to leave the value buffer alone.
    CHAR value[PROFILE_VALUE_SIZE] = "untouched";
    PCSZ line = reinterpret_cast<PCSZ>(1);
    ULONG result = ProfileGetString(t.text, c.section, c.key, &line, value);
    EXPECT_EQ(result, c.result) << c.section << "/" << c.key;
    if (c.result == 0) {
      EXPECT_STREQ(value, c.value) << c.key;
      ASSERT_NE(line, nullptr);
      // The pointer is at the line's first character, blanks included: for ";Indented" it points
      // at the two blanks, not at the key.
      EXPECT_EQ(std::string(line, strlen(c.line)), c.line) << c.key;
    } else {
      EXPECT_EQ(line, nullptr) << c.key;
      EXPECT_STREQ(value, "untouched") << c.key;
    }
  }
}

TEST(ProfileGetString, ALongLineIsReadCutAtTheLineLimit) {
  std::string longValue(400, 'v');
  ProfileText t("[s]\r\nk=" + longValue + "\r\nnext=1\r\n");
  CHAR value[PROFILE_VALUE_SIZE + 8];
  // The filler makes a write past PROFILE_VALUE_SIZE visible, and the eight extra bytes give it
  // somewhere to land inside the array.
  memset(value, 'G', sizeof value);
  PCSZ line;
  ASSERT_EQ(ProfileGetString(t.text, "s", "k", &line, value), 0u);
  // The limit counts the whole line, so "k=" uses two of its characters.
  EXPECT_EQ(strlen(value), size_t(PROFILE_LINE_MAX - 2));
  EXPECT_EQ(value[PROFILE_VALUE_SIZE], 'G');  // nothing written past the value buffer
  // The cut affects only what is read: the search goes on at the next real line, not in the middle
  // of the v's.
  EXPECT_EQ(ProfileGetString(t.text, "s", "next", &line, value), 0u);
  EXPECT_STREQ(value, "1");
}

struct SetCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  const char* value;
  ULONG result;
  std::string text;
};

// A new key line is indented by two blanks, ends in CR LF whatever the file uses, and goes behind
// the last line of its section: with x=1 and ;c in [a], it lands after ;c and in front of [b].
// Result 2 is a refusal: "[k" with "v]", for one, would together make a header.
TEST(ProfileSetString, EditsInPlace) {
  const SetCase cases[] = {
      {"new section: lower-case header, indented key", "[a]\r\nx=1\r\n", "New", "Key", "v", 0,
       "[a]\r\nx=1\r\n[new]\r\n  Key=v\r\n" + kEOF},
      {"empty key in a new section: header only", "[a]\r\n", "B", "", "ignored", 0,
       "[a]\r\n[b]\r\n" + kEOF},
      {"empty key in an existing section: nothing", "[a]\r\n=x\r\n", "a", "", "y", 0,
       "[a]\r\n=x\r\n" + kEOF},
      {"existing key keeps the blanks after =", "[a]\r\nk =   old value\r\nz=1\r\n", "A", "K",
       "new", 0, "[a]\r\nk =   new\r\nz=1\r\n" + kEOF},
      {"longer value", "[a]\r\nk=1\r\n", "a", "k", "12345", 0, "[a]\r\nk=12345\r\n" + kEOF},
      {"new key after the section's last line, a comment too", "[a]\r\nx=1\r\n;c\r\n[b]\r\ny=2\r\n",
       "a", "k", "v", 0, "[a]\r\nx=1\r\n;c\r\n  k=v\r\n[b]\r\ny=2\r\n" + kEOF},
      {"new key right after the header", "[a]\r\n[b]\r\n", "a", "k", "v", 0,
       "[a]\r\n  k=v\r\n[b]\r\n" + kEOF},
      {"last line unterminated: terminated first", "[a]\r\nx=1", "a", "k", "v", 0,
       "[a]\r\nx=1\r\n  k=v\r\n" + kEOF},
      // The line end is the line's own: in an LF file the new key stays in
      // its section instead of landing after the next CR LF.
      {"LF-only lines", "[a]\nx=1\n[b]\ny=2\r\n", "a", "k", "v", 0,
       "[a]\nx=1\n  k=v\r\n[b]\ny=2\r\n" + kEOF},
      {"key with a blank refused", "[a]\r\n", "a", "k k", "v", 2, "[a]\r\n" + kEOF},
      {"key with = refused", "[a]\r\n", "a", "k=", "v", 2, "[a]\r\n" + kEOF},
      // Indented, a key that begins with ';' is no comment: lookups find it.
      {"key beginning with ';'", "[a]\r\n;k=old\r\n", "a", ";k", "v", 0,
       "[a]\r\n;k=old\r\n  ;k=v\r\n" + kEOF},
      {"key that makes a header refused", "[a]\r\n", "a", "[k", "v]", 2, "[a]\r\n" + kEOF},
      {"section with a bracket refused", "[a]\r\n", "a]", "k", "v", 2, "[a]\r\n" + kEOF},
      {"value with a line end refused", "[a]\r\n", "a", "k", "v\r\n[x]", 2, "[a]\r\n" + kEOF},
      {"value with the mark refused", "[a]\r\nk=1\r\n", "a", "k", "v\x1A", 2,
       "[a]\r\nk=1\r\n" + kEOF},
      {"value holding brackets is stored", "[a]\r\n", "a", "k", "[v]", 0,
       "[a]\r\n  k=[v]\r\n" + kEOF},
  };
  for (const SetCase& c : cases) {
    ProfileText t(c.file);
    EXPECT_EQ(ProfileSetString(t.text, c.section, c.key, c.value), c.result) << c.name;
    // A refused edit is compared too and must leave the text as it was loaded.
    EXPECT_EQ(t.str(), c.text) << c.name;
  }
}

TEST(ProfileSetString, ANewKeyReadsBack) {
  ProfileText t("[a]\r\nx=1\r\n");
  ASSERT_EQ(ProfileSetString(t.text, "b", "Key", "some value"), 0u);
  // This insertion in [a] moves the new section b further back, so the lookups below also show
  // that the text behind an edit stays whole.
  ASSERT_EQ(ProfileSetString(t.text, "a", "y", "2"), 0u);
  CHAR value[PROFILE_VALUE_SIZE];
  PCSZ line;
  EXPECT_EQ(ProfileGetString(t.text, "B", "key", &line, value), 0u);
  EXPECT_STREQ(value, "some value");
  EXPECT_EQ(ProfileGetString(t.text, "a", "y", &line, value), 0u);
  EXPECT_STREQ(value, "2");
}

TEST(ProfileSetString, NeverOutgrowsItsBuffer) {
  // The file has 10 bytes, so room is 10 + 1 for the mark + 1 for the NUL + 4 = 16. Replacing 1 by
  // 123456 needs five bytes more and is refused; 12345 needs four and takes the last one.
  const std::string file = "[a]\r\nk=1\r\n";
  // room for the text as loaded, plus exactly four more bytes
  const ULONG room = ULONG(file.size()) + 1 + 1 + 4;
  ProfileText t(file, room);
  EXPECT_EQ(ProfileSetString(t.text, "a", "k", "123456"), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(t.str(), file + kEOF);
  EXPECT_EQ(ProfileSetString(t.text, "a", "k", "12345"), 0u);  // fills it exactly
  EXPECT_EQ(t.str(), "[a]\r\nk=12345\r\n" + kEOF);
  EXPECT_EQ(strlen(t.text) + 1, size_t(room));
  // With the buffer full, even a bare header, "[b]" and its line end, is five bytes too many.
  EXPECT_EQ(ProfileSetString(t.text, "b", "", ""), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(ProfileSetString(t.text, "a", "k", "1"), 0u);  // shrinking always fits
  EXPECT_TRUE(t.guardIntact());
}

struct DeleteCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;  // nullptr: the whole section
  ULONG result;
  std::string text;
};

// A key goes together with its own line end, and a section goes from its header to the next header
// or the mark, comments and blank lines included. In the LF case the CR LF at the end comes from
// loading, not from the delete.
TEST(ProfileDelete, RemovesKeysAndSections) {
  const DeleteCase cases[] = {
      {"a key", "[a]\r\nx=1\r\ny=2\r\n", "a", "x", 0, "[a]\r\ny=2\r\n" + kEOF},
      {"the last, unterminated key", "[a]\r\nx=1\r\ny=2", "a", "y", 0, "[a]\r\nx=1\r\n" + kEOF},
      {"a key in an LF file keeps the next line", "[a]\nx=1\ny=2\n[b]\n", "a", "x", 0,
       "[a]\ny=2\n[b]\n\r\n" + kEOF},
      {"no such key", "[a]\r\nx=1\r\n", "a", "z", 2, "[a]\r\nx=1\r\n" + kEOF},
      {"no such section", "[a]\r\nx=1\r\n", "b", "x", 1, "[a]\r\nx=1\r\n" + kEOF},
      {"a section with its lines", "[a]\r\nx=1\r\n;c\r\n\r\n[b]\r\ny=2\r\n", "A", nullptr, 0,
       "[b]\r\ny=2\r\n" + kEOF},
      {"the last section, up to the mark", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n" + kEOF + "tail", "b",
       nullptr, 0, "[a]\r\nx=1\r\n" + kEOF + "tail"},
      {"a missing section", "[a]\r\n", "b", nullptr, 1, "[a]\r\n" + kEOF},
  };
  for (const DeleteCase& c : cases) {
    ProfileText t(c.file);
    EXPECT_EQ(ProfileDelete(t.text, c.section, c.key), c.result) << c.name;
    EXPECT_EQ(t.str(), c.text) << c.name;
  }
}

struct ListCase {
  const char* name;
  ULONG capacity;
  ULONG result;
  const char* list;
};

// Each listed key has a blank behind it, so "x longer z " is 2 + 7 + 2 = 11 characters, 12 with
// the NUL. A key that does not fit is passed over and the search goes on: with 5 bytes, longer is
// dropped, "x z " and the NUL still fit, and result 4 reports the gap.
TEST(ProfileListKeys, ListsWithinTheBuffer) {
  ProfileText t("[s]\r\nx=1\r\n;y=2\r\nlonger=4\r\nnoequals\r\nz = 3\r\n[t]\r\nw=5\r\n");
  const ListCase cases[] = {
      {"all fit", 64, 0, "x longer z "},
      {"exactly: 11 characters and the NUL", 12, 0, "x longer z "},
      {"the last key dropped", 11, 4, "x longer "},
      // a key dropped early keeps the answer incomplete though later ones fit
      {"a middle key dropped", 5, 4, "x z "},
      {"nothing fits", 1, 4, ""},
      {"no room at all", 0, 4, ""},
  };
  for (const ListCase& c : cases) {
    CHAR list[80];
    memset(list, 'G', sizeof list);
    // With capacity 0 the call may not write even a NUL, so the test puts one there to have a
    // string to compare.
    list[0] = '\0';
    EXPECT_EQ(ProfileListKeys(t.text, "S", list, c.capacity), c.result) << c.name;
    EXPECT_STREQ(list, c.list) << c.name;
    // Starts at the first byte the call had no right to touch. With capacity 0 that would be byte
    // 0, which holds the test's own NUL, so strlen + 1 moves the start to 1.
    for (ULONG i = std::max<ULONG>(c.capacity, ULONG(strlen(list)) + 1); i < sizeof list; ++i)
      ASSERT_EQ(list[i], 'G') << c.name << " wrote at " << i;
  }
  CHAR list[8] = "";
  EXPECT_EQ(ProfileListKeys(t.text, "missing", list, sizeof list), 1u);
  ProfileText empty("[s]\r\n;only a comment\r\n[t]\r\n");
  // A section without keys gives the same answer, 1, as a missing section.
  EXPECT_EQ(ProfileListKeys(empty.text, "s", list, sizeof list), 1u);
  EXPECT_STREQ(list, "");
}

// The control file's text is read by the front end and the installation
// worker at once: lookups keep no state of their own (the thread sanitizer
// build watches this).
TEST(ProfileGetString, TwoThreadsReadOneText) {
  ProfileText t(kControl);
  // Each thread has its own buffer, line pointer and result, so the text is all they share. Once a
  // lookup fails, the && skips the later ones and *same stays false.
  auto reader = [&t](const char* section, const char* key, const char* expected, bool* same) {
    *same = true;
    for (int i = 0; i < 2000; ++i) {
      CHAR value[PROFILE_VALUE_SIZE];
      PCSZ line;
      *same = *same && ProfileGetString(t.text, section, key, &line, value) == 0 &&
              strcmp(value, expected) == 0;
    }
  };
  bool first = false, second = false;
  std::thread a(reader, "System", "Title", "My Title  ", &first);
  std::thread b(reader, "Third", "k", "3", &second);
  // The flags may be read only after both joins, which order the threads' writes before the
  // checks.
  a.join();
  b.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
}

}  // namespace
