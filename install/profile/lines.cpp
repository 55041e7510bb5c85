// The text of a profile: its capacity header, its load normalisation and the
// line primitives that lookups and edits walk with.
#include "profile/lines.h"
#include "profile/text_header.h"

#include <cstring>

#include "Ascii.h"

ULONG ProfileRoomFor(ULONG fileSize) {
  return fileSize < PROFILE_SMALL_FILE ? PROFILE_SMALL_ROOM : fileSize + PROFILE_SPARE_ROOM;
}

ULONG ProfileTextCapacity(PCSZ text) {
  ProfileTextHeader header;
  if (!ProfileReadHeader(text, &header)) return 0;
  return header.capacity;
}

// Gives a text as read its mark and, when it has no line end at all or its
// only kind of line end closes it, a final CR LF in front of the first mark.
// The CR LF is inserted rather than laid over the last bytes, so that bytes
// stored after a mark inside the file survive.
static void ProfileFinishText(PSZ text, ULONG count) {
  text[count] = '\0';
  ULONG n = count;
  PSZ marker = static_cast<PSZ>(memchr(text, PROFILE_EOF_MARK, n));
  if (!marker) {
    text[n] = PROFILE_EOF_MARK;
    text[n + 1] = '\0';
    marker = text + n;
    ++n;
  }
  std::string_view lines(text, ULONG(marker - text));
  size_t lastCR = lines.rfind('\r');
  size_t lastLF = lines.rfind('\n');
  bool none = lastCR == std::string_view::npos && lastLF == std::string_view::npos;
  bool lfClosesLF = lastCR == std::string_view::npos && lastLF != std::string_view::npos &&
                    lastLF + 1 == lines.size();
  bool crClosesCR = lastLF == std::string_view::npos && lastCR != std::string_view::npos &&
                    lastCR + 1 == lines.size();
  if (none || lfClosesLF || crClosesCR) ProfileReplaceRange(marker, marker, "\r\n", 2);
}

PSZ ProfileInitText(void* block, ULONG blockSize, const char* bytes, ULONG count) {
  if (!block || blockSize < PROFILE_TEXT_HEADER || blockSize - PROFILE_TEXT_HEADER < 4 ||
      count > blockSize - PROFILE_TEXT_HEADER - 4)
    return nullptr;
  PSZ text = static_cast<PSZ>(block) + PROFILE_TEXT_HEADER;
  if (bytes != text) memmove(text, bytes, count);
  // A NUL in the file ends the text for every operation; what follows it
  // moves to the end of the buffer, out of the edits' reach, and goes back
  // behind the text when it is written.
  ULONG capacity = blockSize - PROFILE_TEXT_HEADER;
  const char* nul = static_cast<const char*>(memchr(text, '\0', count));
  const ULONG tail = nul ? ULONG(text + count - nul) : 0;
  if (tail) {
    capacity -= tail;
    memmove(text + capacity, nul, tail);
    count -= tail;
  }
  ProfileWriteHeader(text, ProfileTextHeader{PROFILE_TEXT_MAGIC, capacity, 0, tail});
  ProfileFinishText(text, count);
  return text;
}

PCSZ ProfileLineEnd(PCSZ p) {
  while (!ProfileIsLineEnd(*p) && !ProfileIsTextEnd(*p)) ++p;
  return p;
}

PCSZ ProfileLineBreakEnd(PCSZ p) {
  p = ProfileLineEnd(p);
  if (p[0] == '\r' && p[1] == '\n') return p + 2;
  return ProfileIsLineEnd(*p) ? p + 1 : p;
}

PCSZ ProfileNextLine(PCSZ p) {
  p = ProfileLineEnd(p);
  while (ProfileIsLineEnd(*p)) ++p;
  return ProfileIsTextEnd(*p) ? nullptr : p;
}

PSZ ProfileMarker(PSZ text) {
  while (!ProfileIsTextEnd(*text)) ++text;
  return text;
}

void ProfileCopyLine(PCSZ p, ProfileLine* line) {
  ULONG n = 0;
  while (n < PROFILE_LINE_MAX && !ProfileIsLineEnd(p[n]) && !ProfileIsTextEnd(p[n])) {
    line->text[n] = p[n];
    ++n;
  }
  line->text[n] = '\0';
  line->length = n;
}

void ProfileLowerLine(ProfileLine* line) {
  for (ULONG i = 0; i < line->length; ++i) line->text[i] = AsciiToLower(line->text[i]);
}

bool ProfileIsSectionLine(std::string_view line) {
  return !line.empty() && line[0] != ';' && line.find('[') != std::string_view::npos &&
         line.find(']') != std::string_view::npos;
}

// Removes count characters at index i of the copy.
static void ProfileRemove(ProfileLine* line, ULONG i, ULONG count) {
  memmove(line->text + i, line->text + i + count, line->length - i - count + 1);
  line->length -= count;
}

static ULONG ProfileBlankRun(const ProfileLine* line, ULONG i) {
  ULONG n = 0;
  while (i + n < line->length && ProfileIsBlank(line->text[i + n])) ++n;
  return n;
}

void ProfileNormalizeLine(ProfileLine* line) {
  ProfileRemove(line, 0, ProfileBlankRun(line, 0));
  const char* equals = strchr(line->text, '=');
  if (!equals) return;
  ULONG eq = ULONG(equals - line->text);
  ULONG blank = ULONG(strcspn(line->text, " \t"));
  if (blank < eq) {
    ULONG run = ProfileBlankRun(line, blank);
    ProfileRemove(line, blank, run);
    eq -= run;
  }
  ProfileRemove(line, eq + 1, ProfileBlankRun(line, eq + 1));
}

PCSZ ProfileFindSection(PCSZ text, PCSZ section) {
  // A header longer than a line can never be found in one.
  size_t nameLength = strlen(section);
  if (nameLength + 2 > PROFILE_LINE_MAX) return nullptr;
  CHAR header[PROFILE_LINE_MAX + 1];
  header[0] = '[';
  for (size_t i = 0; i < nameLength; ++i) header[i + 1] = AsciiToLower(section[i]);
  header[nameLength + 1] = ']';
  std::string_view wanted(header, nameLength + 2);
  ProfileLine line;
  for (PCSZ p = ProfileIsTextEnd(*text) ? nullptr : text; p; p = ProfileNextLine(p)) {
    ProfileCopyLine(p, &line);
    ProfileLowerLine(&line);
    if (line.text[0] != ';' && std::string_view(line.text, line.length).find(wanted) != std::string_view::npos)
      return p;
  }
  return nullptr;
}

void ProfileReplaceRange(PSZ start, PSZ end, const char* src, ULONG count) {
  size_t tail = strlen(end) + 1;
  memmove(start + count, end, tail);
  memcpy(start, src, count);
}

static bool ProfileEndsWithCRLF(PCSZ text, PCSZ marker) {
  return marker - text >= 2 && marker[-2] == '\r' && marker[-1] == '\n';
}

ULONG ProfileAppendCost(PCSZ text, ULONG count) {
  PCSZ marker = ProfileMarker(const_cast<PSZ>(text));
  return (ProfileEndsWithCRLF(text, marker) ? 0 : 2) + count + 2;
}

void ProfileAppendLine(PSZ text, std::string_view line) {
  PSZ marker = ProfileMarker(text);
  if (!ProfileEndsWithCRLF(text, marker)) {
    ProfileReplaceRange(marker, marker, "\r\n", 2);
    marker += 2;
  }
  ProfileReplaceRange(marker, marker, line.data(), ULONG(line.size()));
  marker += line.size();
  ProfileReplaceRange(marker, marker, "\r\n", 2);
}
