// The platform's case fold: ASCII letters only, every other byte as it is,
// and an order that sorts as the C library's strcasecmp does in the C locale.
#include "ascii.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <string>

namespace {

TEST(PlatformAscii, FoldsAndKnowsTheLettersAndNothingBesideThem) {
  // The bytes either side of each range of letters, and high bytes a
  // single-byte locale would fold or call letters (0xC4, 0xE4: A-umlaut).
  const struct {
    char c, upper, lower;
    bool alpha;
  } cases[] = {
      {'a', 'A', 'a', true},       {'z', 'Z', 'z', true},       {'A', 'A', 'a', true},
      {'Z', 'Z', 'z', true},       {'@', '@', '@', false},      {'[', '[', '[', false},
      {'`', '`', '`', false},      {'{', '{', '{', false},      {'0', '0', '0', false},
      {'\xC4', '\xC4', '\xC4', false}, {'\xE4', '\xE4', '\xE4', false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::AsciiToUpper(c.c), c.upper) << int(c.c);
    EXPECT_EQ(platform::AsciiToLower(c.c), c.lower) << int(c.c);
    EXPECT_EQ(platform::AsciiIsAlpha(c.c), c.alpha) << int(c.c);
  }
  EXPECT_EQ(platform::AsciiStrToUpper("c:\\os2\\\xE4x.dll"), "C:\\OS2\\\xE4X.DLL");
  EXPECT_EQ(platform::AsciiStrToLower("KELGIF1_\xC4"), "kelgif1_\xC4");
}

TEST(PlatformAscii, ComparesAndOrdersWithoutRegardToCase) {
  const struct {
    const char* a;
    const char* b;
  } cases[] = {
      {"WPFolder", "wpfolder"}, {"\\SEM32\\X", "\\sem32\\"}, {"apple", "Banana"},
      {"Item_", "itemA"},       {"a", "AB"},                {"", ""},
      {"", "x"},                {"@", "`"},                 {"[", "{"},
      {"\xC4", "\xE4"},         {"\xE4", "a"},             {"Zeta", "zeta2"},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& c : cases) {
    const std::string_view a(c.a), b(c.b);
    const bool equal = strcasecmp(c.a, c.b) == 0;
    EXPECT_EQ(platform::EqualsIgnoreCase(a, b), equal) << c.a << " / " << c.b;
    EXPECT_EQ(platform::StartsWithIgnoreCase(a, b), strncasecmp(c.a, c.b, b.size()) == 0 && a.size() >= b.size())
        << c.a << " / " << c.b;
    EXPECT_EQ(sign(platform::CompareIgnoreCase(a, b)), sign(strcasecmp(c.a, c.b))) << c.a << " / " << c.b;
    EXPECT_EQ(sign(platform::CompareIgnoreCase(b, a)), sign(strcasecmp(c.b, c.a))) << c.b << " / " << c.a;
  }
}

}  // namespace
