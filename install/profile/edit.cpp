// Edits: setting and deleting keys and sections in place. Every edit is
// measured before the text changes, so one that is refused leaves the text
// exactly as it was, and none outgrows the buffer the text was laid out in.
#include "profile/lines.h"

#include <cstring>

#include "Ascii.h"

static bool ProfileHolds(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

// Names and values that would make the file read otherwise than written.
static bool ProfileEditIsSound(std::string_view section, std::string_view key,
                               std::string_view value) {
  constexpr std::string_view lineBreakers("\r\n\x1A", 3);
  if (section.size() > PROFILE_SECTION_MAX || ProfileHolds(section, "[]") ||
      ProfileHolds(section, lineBreakers))
    return false;
  // A key may begin with ';': its line is indented, so it reads as a key.
  if (key.size() > PROFILE_KEY_MAX || ProfileHolds(key, " \t=") || ProfileHolds(key, lineBreakers))
    return false;
  if (ProfileHolds(value, lineBreakers)) return false;
  // A key line holding both brackets reads as a section header; a value may
  // do that (the key is then hidden, as lookups define it), a key may not.
  if (ProfileHolds(key, "[]")) {
    bool open = ProfileHolds(key, "[") || ProfileHolds(value, "[");
    bool close = ProfileHolds(key, "]") || ProfileHolds(value, "]");
    if (open && close) return false;
  }
  return true;
}

// Where a new key of the section goes: after the section's last line (its
// header when it has none), counting comment lines as the section's.
static PSZ ProfileInsertionLine(PSZ header) {
  PSZ last = header;
  ProfileLine line;
  for (PCSZ p = ProfileNextLine(header); p; p = ProfileNextLine(p)) {
    ProfileCopyLine(p, &line);
    if (ProfileIsSectionLine(std::string_view(line.text, line.length))) break;
    last = const_cast<PSZ>(p);
  }
  return last;
}

// The old value of the key line at p: after the first '=' and its blanks, up
// to the line end.
static void ProfileValueRange(PSZ p, PSZ* start, PSZ* end) {
  PSZ v = strchr(p, '=');
  PSZ lineEnd = const_cast<PSZ>(ProfileLineEnd(p));
  v = v && v < lineEnd ? v + 1 : lineEnd;
  while (v < lineEnd && ProfileIsBlank(*v)) ++v;
  *start = v;
  *end = lineEnd;
}

ULONG ProfileSetString(PSZ text, PCSZ section, PCSZ key, PCSZ value) {
  std::string_view sectionName(section), keyName(key), newValue(value);
  if (!ProfileEditIsSound(sectionName, keyName, newValue)) return PROFILE_REFUSED;

  CHAR found[PROFILE_VALUE_SIZE];
  PCSZ keyLine = nullptr;
  ULONG result = ProfileGetString(text, section, key, &keyLine, found);
  if (keyName.empty() && result != PROFILE_NO_SECTION) return PROFILE_FOUND;

  // The header of a new section, lower case; the line of a new key.
  CHAR headerLine[PROFILE_SECTION_MAX + 3];
  headerLine[0] = '[';
  for (size_t i = 0; i < sectionName.size(); ++i) headerLine[i + 1] = AsciiToLower(section[i]);
  headerLine[sectionName.size() + 1] = ']';
  std::string_view header(headerLine, sectionName.size() + 2);
  CHAR newKeyLine[PROFILE_KEY_MAX + 4] = "  ";
  memcpy(newKeyLine + 2, key, keyName.size());
  newKeyLine[keyName.size() + 2] = '=';
  std::string_view keyText(newKeyLine, keyName.size() + 3);

  // Measure the whole edit first.
  size_t used = strlen(text) + 1;
  size_t growth = 0;
  PSZ insertAt = nullptr;  // after the insertion line's own line end; NULL: append
  PSZ valueStart = nullptr, valueEnd = nullptr;
  if (result == PROFILE_FOUND) {
    ProfileValueRange(const_cast<PSZ>(keyLine), &valueStart, &valueEnd);
    growth = newValue.size();
  } else if (result == PROFILE_NO_SECTION) {
    growth = ProfileAppendCost(text, ULONG(header.size()));
    if (!keyName.empty()) growth += keyText.size() + 2 + newValue.size();
  } else {
    PSZ last = ProfileInsertionLine(const_cast<PSZ>(ProfileFindSection(text, section)));
    if (ProfileIsLineEnd(*ProfileLineEnd(last))) {
      insertAt = const_cast<PSZ>(ProfileLineBreakEnd(last));
      growth = keyText.size() + 2;
    } else {
      growth = ProfileAppendCost(text, ULONG(keyText.size()));  // the last line, unterminated
    }
    growth += newValue.size();
  }
  size_t shrink = result == PROFILE_FOUND ? size_t(valueEnd - valueStart) : 0;
  if (used + growth > size_t(ProfileTextCapacity(text)) + shrink) return ERROR_BUFFER_OVERFLOW;

  if (result != PROFILE_FOUND) {
    if (result == PROFILE_NO_SECTION) {
      ProfileAppendLine(text, header);
      if (keyName.empty()) return PROFILE_FOUND;
      ProfileAppendLine(text, keyText);
    } else if (insertAt) {
      ProfileReplaceRange(insertAt, insertAt, "\r\n", 2);
      ProfileReplaceRange(insertAt, insertAt, keyText.data(), ULONG(keyText.size()));
    } else {
      ProfileAppendLine(text, keyText);
    }
    result = ProfileGetString(text, section, key, &keyLine, found);
    if (result != PROFILE_FOUND || !keyLine) return result;
    ProfileValueRange(const_cast<PSZ>(keyLine), &valueStart, &valueEnd);
  }
  ProfileReplaceRange(valueStart, valueEnd, value, ULONG(newValue.size()));
  return PROFILE_FOUND;
}

ULONG ProfileDelete(PSZ text, PCSZ section, PCSZ key) {
  PSZ start, end;
  if (key) {
    CHAR found[PROFILE_VALUE_SIZE];
    PCSZ keyLine;
    ULONG result = ProfileGetString(text, section, key, &keyLine, found);
    if (result != PROFILE_FOUND) return result;
    start = const_cast<PSZ>(keyLine);
    end = const_cast<PSZ>(ProfileLineBreakEnd(keyLine));
  } else {
    PCSZ header = ProfileFindSection(text, section);
    if (!header) return PROFILE_NO_SECTION;
    start = const_cast<PSZ>(header);
    end = nullptr;
    ProfileLine line;
    for (PCSZ p = ProfileNextLine(header); p; p = ProfileNextLine(p)) {
      ProfileCopyLine(p, &line);
      if (ProfileIsSectionLine(std::string_view(line.text, line.length))) {
        end = const_cast<PSZ>(p);
        break;
      }
    }
    if (!end) end = ProfileMarker(text);
  }
  ProfileReplaceRange(start, end, "", 0);
  return PROFILE_FOUND;
}
