// The system's case fold: ASCII letters only, every other byte as it is.
#include "Ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Ascii, FoldsTheLettersAndNothingBesideThem) {
  // The bytes either side of each range of letters, and the high bytes a
  // locale's fold would change (0xC4, 0xE4: A-umlaut in Latin-1 and 850).
  const struct {
    CHAR c, upper, lower;
  } cases[] = {
      {'a', 'A', 'a'}, {'z', 'Z', 'z'}, {'A', 'A', 'a'},          {'Z', 'Z', 'z'},
      {'@', '@', '@'}, {'[', '[', '['}, {'`', '`', '`'},          {'{', '{', '{'},
      {'0', '0', '0'}, {'\0', '\0', '\0'}, {'\xC4', '\xC4', '\xC4'}, {'\xE4', '\xE4', '\xE4'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiToUpper(c.c), c.upper) << int(c.c);
    EXPECT_EQ(AsciiToLower(c.c), c.lower) << int(c.c);
  }
}

TEST(Ascii, UpperCasesATextInPlaceUpToItsEnd) {
  CHAR text[] = "c:\\mmos2\\dll\0tail";
  AsciiStrToUpper(text);
  EXPECT_EQ(std::string(text, sizeof text - 1), std::string("C:\\MMOS2\\DLL\0tail", sizeof text - 1));
}

TEST(Ascii, ComparesWithoutRegardToCase) {
  const struct {
    const char* a;
    const char* b;
    bool equal, startsWith;
  } cases[] = {
      {"KELGIF1", "kelgif1", true, true},
      {"$(Source)", "$(SOURCE)", true, true},
      {"TRUE", "true", true, true},
      {"TRUEX", "TRUE", false, true},
      {"TRU", "TRUE", false, false},
      {"", "", true, true},
      {"REM x", "rem ", false, true},
      {"@", "`", false, false},    // differ by the case bit, and are no letters
      {"[a]", "{A}", false, false},
      {"\xC4", "\xE4", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoreCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    EXPECT_EQ(StartsWithIgnoreCase(c.a, c.b), c.startsWith) << c.a << " / " << c.b;
  }
}

}  // namespace
