// The case fold of the platform's libraries: the platform compares names
// (of files, drives, semaphores, registry keys, object ids, mnemonics)
// without regard to case in ASCII only. A byte above 127 is a character of
// the platform's code page, not of the host's locale, so it stays as it is,
// whatever locale the terminal backend has set for the screen.
#ifndef PLATFORM_ASCII_H
#define PLATFORM_ASCII_H

#include <string>
#include <string_view>

namespace platform {

constexpr bool AsciiIsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr char AsciiToUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; }
constexpr char AsciiToLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

inline std::string AsciiStrToUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiToUpper(c);
  return out;
}

inline std::string AsciiStrToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiToLower(c);
  return out;
}

constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
  return true;
}

constexpr bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Less than, equal to or greater than 0 as a sorts before, with or after b,
// letters folded to lower case and bytes compared unsigned.
constexpr int CompareIgnoreCase(std::string_view a, std::string_view b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int x = static_cast<unsigned char>(AsciiToLower(a[i]));
    const int y = static_cast<unsigned char>(AsciiToLower(b[i]));
    if (x != y) return x - y;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace platform

#endif
