// Lookups: a key's value, the keys of a section. Each walks the text once
// from its first line, on copies of the lines, and writes only into the
// caller's buffers.
#include "profile/lines.h"

#include <cstring>
#include <string_view>

#include "Ascii.h"

// Whether the normalised line starts with key and '=', ASCII case folded.
static bool ProfileKeyMatches(const ProfileLine* line, PCSZ key, ULONG keyLength) {
  if (line->length < keyLength + 1 || line->text[keyLength] != '=') return false;
  return StartsWithIgnoreCase(std::string_view(line->text, line->length),
                              std::string_view(key, keyLength));
}

ULONG ProfileGetString(PCSZ text, PCSZ section, PCSZ key, PCSZ* linePointer, PSZ value) {
  if (linePointer) *linePointer = nullptr;
  PCSZ header = ProfileFindSection(text, section);
  if (!header) return PROFILE_NO_SECTION;
  ULONG keyLength = ULONG(strlen(key));
  ProfileLine line;
  for (PCSZ p = ProfileNextLine(header); p; p = ProfileNextLine(p)) {
    ProfileCopyLine(p, &line);
    if (line.text[0] == ';') continue;
    if (ProfileIsSectionLine(std::string_view(line.text, line.length))) break;
    ProfileNormalizeLine(&line);
    if (ProfileKeyMatches(&line, key, keyLength)) {
      // The copy holds at most PROFILE_LINE_MAX characters, so the value fits.
      memcpy(value, line.text + keyLength + 1, line.length - keyLength);
      if (linePointer) *linePointer = p;
      return PROFILE_FOUND;
    }
  }
  return PROFILE_NO_KEY;
}

ULONG ProfileListKeys(PCSZ text, PCSZ section, PSZ list, ULONG capacity) {
  PCSZ header = ProfileFindSection(text, section);
  if (!header) return PROFILE_NO_SECTION;
  ULONG result = PROFILE_NO_SECTION;
  size_t used = strnlen(list, capacity);
  ProfileLine line;
  for (PCSZ p = ProfileNextLine(header); p; p = ProfileNextLine(p)) {
    ProfileCopyLine(p, &line);
    if (line.text[0] == ';') continue;
    if (ProfileIsSectionLine(std::string_view(line.text, line.length))) break;
    ProfileNormalizeLine(&line);
    // A line without '=', or with nothing before it, names no key.
    const char* equals = strchr(line.text, '=');
    if (!equals || equals == line.text) continue;
    size_t keyLength = size_t(equals - line.text);
    // The key, its blank and the NUL must all stay inside the buffer; once a
    // key is dropped the list is incomplete, whatever fits after it.
    if (used + keyLength + 1 >= capacity) {
      result = PROFILE_INCOMPLETE;
      continue;
    }
    memcpy(list + used, line.text, keyLength);
    list[used + keyLength] = ' ';
    list[used + keyLength + 1] = '\0';
    used += keyLength + 1;
    if (result != PROFILE_INCOMPLETE) result = PROFILE_FOUND;
  }
  return result;
}
