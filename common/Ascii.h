/* The case fold of the system's code: names of sections, keys, macros,
 * drives, volume labels and paths compare without regard to case in ASCII
 * only, as the platform compares them. A byte above 127 is a character of
 * the text's code page, which no fold here can know, so it stays as it is.
 * Header only, so that the text engines use it without linking anything. */
#ifndef KELVANOR_ASCII_H
#define KELVANOR_ASCII_H

#include <string_view>

#include "os2/types.h"

constexpr CHAR AsciiToUpper(CHAR c) { return c >= 'a' && c <= 'z' ? CHAR(c - ('a' - 'A')) : c; }
constexpr CHAR AsciiToLower(CHAR c) { return c >= 'A' && c <= 'Z' ? CHAR(c + ('a' - 'A')) : c; }

/* pszText upper-cased in place, up to its terminating NUL. */
constexpr void AsciiStrToUpper(PSZ pszText) {
  for (; *pszText; ++pszText) *pszText = AsciiToUpper(*pszText);
}

constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiToUpper(a[i]) != AsciiToUpper(b[i])) return false;
  return true;
}

constexpr bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

#endif
