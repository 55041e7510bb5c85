// The CONFIG.SYS editor on plain buffers: the load's normalisation, line
// numbering, find, get and the five edits with their limits.
#include "configsys/configsys.h"
#include "configsys_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the editor's operations straight on ConfigText buffers, without a file or the request
// dispatcher. Most tests are tables whose rows give an input, the expected answer and the text
// expected afterwards. Since the set-up ends every text with a mark, expected texts carry kEOF
// even where the input has none. The refusals matter as much as the edits: they must leave both
// the text and the changed flag alone.
const std::string kEOF = "\x1A";

// The last byte alone does not decide what is added: "A\nB\n" gains a CR LF, while "A\r\nB\n" also
// ends in LF and gains only the mark. A mark that already ends the file is not doubled, and one
// inside it gets no second mark behind the tail.
TEST(ConfigSysLoad, EndsTheLinesAndTheText) {
  const struct {
    const char* name;
    std::string file;
    std::string text;
  } cases[] = {
      {"empty file: the mark alone", "", kEOF},
      {"one byte", "A", "A\r\n" + kEOF},
      {"LF lines get one more, empty line", "A\nB\n", "A\nB\n\r\n" + kEOF},
      {"CR LF lines get only the mark", "A\r\nB\r\n", "A\r\nB\r\n" + kEOF},
      {"unterminated last line", "A\r\nB", "A\r\nB\r\n" + kEOF},
      {"mixed, ending in LF", "A\r\nB\n", "A\r\nB\n" + kEOF},
      {"CR only", "A\r", "A\r\r\n" + kEOF},
      {"mark in the file", "A" + kEOF, "A\r\n" + kEOF},
      {"bytes after a mark stay", "A\r\n" + kEOF + "tail", "A\r\n" + kEOF + "tail"},
  };
  for (const auto& c : cases) {
    ConfigText t(c.file);
    EXPECT_EQ(t.str(), c.text) << c.name;
    EXPECT_TRUE(t.sound()) << c.name;
    // The capacity must stay the size of the block handed in, not shrink to the text, as later
    // edits measure their room by it.
    EXPECT_EQ(t.cs.capacity, c.file.size() + CONFIGSYS_SPARE_ROOM) << c.name;
  }
  ConfigSysBuffer cs{};
  char small[7] = "ABC";
  // Three bytes of text, CR LF, the mark and the NUL make 7, so 6 is one short. The next call uses
  // the same bytes again, which works only if the refusal left "ABC" in place.
  EXPECT_EQ(ConfigSysSetText(&cs, small, 6, 3), 1u);  // no room for mark, CR LF and NUL
  EXPECT_EQ(ConfigSysSetText(&cs, small, 7, 3), 0u);
  EXPECT_EQ(std::string(small, 7), "ABC\r\n" + kEOF + std::string(1, '\0'));
}

// Line 1 a comment, an indented comment, an empty line, REMARK and REM with
// a tab (no comments), a line of a lone CR.
const std::string kSystem =
    "REM the system\r\n"
    "SET A=1\r\n"
    "  rem LIBPATH=.;C:\\OS2\\DLL;\r\n"
    "\r\n"
    "LIBPATH=.;D:\\OS2\\DLL;\r\n"
    "REMARK PATH=x\r\n"
    "REM\tSET B=2\r\n"
    "X\rY\r\n";

TEST(ConfigSysFind, FindsActiveLinesByNumber) {
  const struct {
    const char* key;
    LONG line;  // 99: not found, line kept
    LONG length;
  } cases[] = {
      {"libpath", 5, 21}, {"SET A", 2, 7},  {"path=X", 6, 13}, {"set b", 7, 11},
      {"", 2, 7},         {"Y", 99, 0},     {"nowhere", 99, 0},
  };
  ConfigText t(kSystem);
  for (const auto& c : cases) {
    ConfigRequest request{99, 0, const_cast<PSZ>(c.key), -7};
    EXPECT_EQ(ConfigSysFind(&t.cs, &request), 0u);
    EXPECT_EQ(request.line, c.line) << c.key;
    EXPECT_EQ(request.length, c.length) << c.key;
  }
  // With no lines even the empty key, which matches any active line, finds nothing.
  ConfigText empty("");
  ConfigRequest request{99, 0, const_cast<PSZ>(""), -7};
  ConfigSysFind(&empty.cs, &request);
  EXPECT_EQ(request.line, 99);
  EXPECT_EQ(request.length, 0);
  EXPECT_EQ(t.cs.changed, 0u);
}

TEST(ConfigSysGet, CopiesALineWithinTheBuffer) {
  const struct {
    LONG line;
    ULONG size;
    const char* buffer;  // what the buffer holds afterwards
    LONG length;
  } cases[] = {
      {0, 64, "REM the system", 14}, {-5, 64, "REM the system", 14}, {2, 4, "SET", 7},
      {4, 64, "", 0},                {8, 64, "X", 1},                {9, 64, "untouched", 0},
      {2, 0, "untouched", 7},
  };
  ConfigText t(kSystem);
  for (const auto& c : cases) {
    // Filled anew for each row, so that a call that writes nothing can be told from one that
    // writes an empty string.
    char buffer[64] = "untouched";
    ConfigRequest request{c.line, c.size, buffer, -7};
    EXPECT_EQ(ConfigSysGet(&t.cs, &request), 0u);
    EXPECT_STREQ(buffer, c.buffer) << c.line << "/" << c.size;
    EXPECT_EQ(request.length, c.length) << c.line << "/" << c.size;
  }
  ConfigText abc("ABCDEF\r\n");
  char buffer[8];
  // The size counts the NUL: 4 bytes hold "ABC", while the length still answers 6.
  ConfigRequest request{1, 4, buffer, 0};
  ConfigSysGet(&abc.cs, &request);
  EXPECT_STREQ(buffer, "ABC");
  EXPECT_EQ(request.length, 6);
}

using Operation = ULONG (*)(ConfigSysBuffer*, ConfigRequest*);

// In rows with result 1 the after field is not compared, which is why it is left empty there.
struct EditCase {
  const char* name;
  Operation op;
  std::string file;
  LONG line;
  const char* text;
  ULONG result;
  std::string after;  // the text afterwards, the mark included
};

void RunEdits(const EditCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const EditCase& c = cases[i];
    ConfigText t(c.file);
    // Taken after the set-up, not from c.file: an empty file is already a text of one mark by now,
    // and a refused edit has to leave exactly that.
    std::string before = t.str();
    EXPECT_EQ(t.run(c.op, c.line, c.text), c.result) << c.name;
    EXPECT_EQ(t.str(), c.result == 0 ? c.after : before) << c.name;
    EXPECT_EQ(t.cs.changed, c.result == 0 ? 1u : 0u) << c.name;
    // Catches what the text comparison cannot: a lost NUL, or bytes written behind the capacity.
    EXPECT_TRUE(t.sound()) << c.name;
  }
}

// Ends in CR LF, so the set-up adds only the mark and expected texts can be built as kThree +
// kEOF.
const std::string kThree = "L1\r\nL2\r\nL3\r\n";

// An insert after line n needs a line behind it, so 3 of 3 is refused and only -1 appends.
// Appending goes in front of the first mark, not to the end of the buffer, because lines behind a
// mark are not walked. Replace keeps the line end that was there, while insert brings its own CR
// LF. A new text with an EOF mark in it is refused, since it would hide every line after it.
TEST(ConfigSysEdit, ReplaceInsertDeleteComment) {
  const EditCase cases[] = {
      {"replace", ConfigSysReplace, kThree, 2, "NEW LINE", 0, "L1\r\nNEW LINE\r\nL3\r\n" + kEOF},
      {"replace by nothing", ConfigSysReplace, kThree, 3, "", 0, "L1\r\nL2\r\n\r\n" + kEOF},
      {"replace line 0 is line 1", ConfigSysReplace, kThree, 0, "X", 0, "X\r\nL2\r\nL3\r\n" + kEOF},
      {"replace past the end", ConfigSysReplace, kThree, 4, "X", 1, ""},
      {"replace keeps an LF neighbour", ConfigSysReplace, "A\nB\r\n", 1, "XYZ", 0,
       "XYZ\nB\r\n" + kEOF},
      {"replace with an EOF mark", ConfigSysReplace, kThree, 1, "X\x1AY", 1, ""},
      {"replace in a text of no lines", ConfigSysReplace, "", 1, "X", 1, ""},
      {"insert at the end", ConfigSysInsert, kThree, -1, "L4", 0, kThree + "L4\r\n" + kEOF},
      {"insert after the last line", ConfigSysInsert, kThree, 3, "L4", 1, ""},
      {"insert after line 2", ConfigSysInsert, kThree, 2, "N", 0, "L1\r\nL2\r\nN\r\nL3\r\n" + kEOF},
      {"insert at 0: first", ConfigSysInsert, kThree, 0, "N", 0, "N\r\n" + kThree + kEOF},
      {"insert below -1: first", ConfigSysInsert, kThree, -9, "N", 0, "N\r\n" + kThree + kEOF},
      {"insert into no lines", ConfigSysInsert, "", -1, "N", 0, "N\r\n" + kEOF},
      {"insert after line 1 of no lines", ConfigSysInsert, "", 1, "N", 1, ""},
      {"insert in front of the first mark", ConfigSysInsert, "A\r\n" + kEOF + "B\r\n" + kEOF, -1,
       "N", 0, "A\r\nN\r\n" + kEOF + "B\r\n" + kEOF},
      {"insert keeps CR LF inside the text", ConfigSysInsert, kThree, 0, "A\r\nB", 0,
       "A\r\nB\r\n" + kThree + kEOF},
      {"delete", ConfigSysDelete, kThree, 2, "", 0, "L1\r\nL3\r\n" + kEOF},
      {"delete the last line", ConfigSysDelete, kThree, 3, "", 0, "L1\r\nL2\r\n" + kEOF},
      {"delete the only line", ConfigSysDelete, "A\r\n", 1, "", 0, kEOF},
      {"delete in no lines", ConfigSysDelete, "", 1, "", 1, ""},
      {"delete past the end", ConfigSysDelete, kThree, 7, "", 1, ""},
      {"delete an LF line keeps the next", ConfigSysDelete, "A\nB\r\nC\r\n", 1, "", 0,
       "B\r\nC\r\n" + kEOF},
      {"delete a line with a lone CR", ConfigSysDelete, "A\rB\r\nC\r\n", 1, "", 0, "C\r\n" + kEOF},
      {"comment out", ConfigSysComment, kThree, 2, "", 0, "L1\r\nREM L2\r\nL3\r\n" + kEOF},
      {"comment out no lines", ConfigSysComment, "", 1, "", 1, ""},
      {"comment out past the end", ConfigSysComment, kThree, 4, "", 1, ""},
  };
  RunEdits(cases, std::size(cases));
}

TEST(ConfigSysEdit, CommentOutTwiceAddsTwoRemarks) {
  ConfigText t("SET X=1\r\n");
  EXPECT_EQ(t.run(ConfigSysComment, 1), 0u);
  EXPECT_EQ(t.run(ConfigSysComment, 1), 0u);
  EXPECT_EQ(t.str(), "REM REM SET X=1\r\n" + kEOF);
}

// The new element goes behind the last character that is not a space, and a semicolon is added
// only if that character is not one already. "X  " is therefore edited at offset 1 and becomes
// "X;Y  ". A blank line has no such character, so the element lands at offset 0 without a
// separator.
TEST(ConfigSysEdit, MergeAddsOneListElement) {
  const EditCase cases[] = {
      {"plain", ConfigSysMerge, "PATH=D:\\OS2\r\n", 1, "D:\\MM", 0,
       "PATH=D:\\OS2;D:\\MM\r\n" + kEOF},
      {"after a semicolon", ConfigSysMerge, "PATH=D:\\OS2;\r\n", 1, "D:\\MM", 0,
       "PATH=D:\\OS2;D:\\MM\r\n" + kEOF},
      {"trailing spaces stay behind", ConfigSysMerge, "X  \r\n", 1, "Y", 0, "X;Y  \r\n" + kEOF},
      {"empty line", ConfigSysMerge, "\r\nB\r\n", 1, "Y", 0, "Y\r\nB\r\n" + kEOF},
      {"all-blank line", ConfigSysMerge, "   \r\n", 1, "Y", 0, "Y   \r\n" + kEOF},
      {"past the end", ConfigSysMerge, "A\r\n", 2, "Y", 1, ""},
      {"no lines", ConfigSysMerge, "", 1, "Y", 1, ""},
  };
  RunEdits(cases, std::size(cases));
}

// An edit that would bring the length to the capacity is refused; with one
// byte more it is made.
TEST(ConfigSysEdit, CapacityIsAHardLimit) {
  // Growth is the net gain in bytes: "XYZ" with CR LF is 5, "ABCDE" for "A" is 4, ";B" is 2 and
  // "REM " is 4.
  const struct {
    const char* name;
    Operation op;
    LONG line;
    const char* text;
    ULONG growth;
  } cases[] = {
      {"insert", ConfigSysInsert, -1, "XYZ", 5},
      {"replace", ConfigSysReplace, 1, "ABCDE", 4},
      {"merge", ConfigSysMerge, 1, "B", 2},
      {"comment", ConfigSysComment, 1, "", 4},
  };
  for (const auto& c : cases) {
    const ULONG length = 4;  // "A" CR LF mark
    // For the insert the capacity is 4 + 5 = 9, which the new length would equal, leaving no byte
    // for the NUL. With 10 the length is 9 and the NUL takes index 9.
    ConfigText full("A\r\n", length + c.growth);
    EXPECT_EQ(full.run(c.op, c.line, c.text), 1u) << c.name;
    EXPECT_EQ(full.str(), "A\r\n" + kEOF) << c.name;
    ConfigText room("A\r\n", length + c.growth + 1);
    EXPECT_EQ(room.run(c.op, c.line, c.text), 0u) << c.name;
    EXPECT_EQ(room.cs.length, length + c.growth) << c.name;
    EXPECT_TRUE(room.sound()) << c.name;
  }
}

TEST(ConfigSysEdit, LinesPastTheWorkBufferAreReadCut) {
  const std::string longLine(1500, 'L');
  ConfigText t(longLine + "KEY\r\nSHORT\r\n");
  // found only within the first 1023 characters
  ConfigRequest find{0, 0, const_cast<PSZ>("KEY"), 0};
  ConfigSysFind(&t.cs, &find);
  EXPECT_EQ(find.length, 0);
  find.text = const_cast<PSZ>("LLL");
  ConfigSysFind(&t.cs, &find);
  EXPECT_EQ(find.line, 1);
  EXPECT_EQ(find.length, 1503);

  // Larger than the line, so the cut to 1023 comes from the operation and not from the caller's
  // size.
  std::vector<char> buffer(2000, 'G');
  ConfigRequest get{1, ULONG(buffer.size()), buffer.data(), 0};
  ConfigSysGet(&t.cs, &get);
  EXPECT_EQ(strlen(buffer.data()), 1023u);
  EXPECT_EQ(get.length, 1503);

  // One character over the longest text accepted; the last insert of this test passes with 1023.
  const std::string tooLong(1024, 'N');
  EXPECT_EQ(t.run(ConfigSysInsert, -1, tooLong.c_str()), 1u);
  EXPECT_EQ(t.run(ConfigSysReplace, 2, tooLong.c_str()), 1u);
  // Merge and comment build on the old line, so its length alone gets them refused, however little
  // they add.
  EXPECT_EQ(t.run(ConfigSysMerge, 1, "X"), 1u);
  EXPECT_EQ(t.run(ConfigSysComment, 1), 1u);
  // Has to stand before the next replace, which succeeds and sets the flag.
  EXPECT_EQ(t.cs.changed, 0u);
  EXPECT_EQ(t.run(ConfigSysReplace, 1, "SHORTER"), 0u);  // needs only the new text
  EXPECT_EQ(t.str(), "SHORTER\r\nSHORT\r\n" + kEOF);
  EXPECT_EQ(t.run(ConfigSysInsert, 0, std::string(1023, 'M').c_str()), 0u);
}

}  // namespace
