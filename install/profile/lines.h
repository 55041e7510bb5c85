/* The profile engine's line primitives, shared by its lookups and edits.
 * Every walk also stops at a NUL, so no primitive runs off the text. */
#ifndef KEL_PROFILE_LINES_H
#define KEL_PROFILE_LINES_H

#include "profile/profile.h"

#include <string_view>

/* A copy of one line, cut at the line limit. */
typedef struct _ProfileLine {
  CHAR text[PROFILE_LINE_MAX + 1];
  ULONG length;
} ProfileLine;

constexpr bool ProfileIsLineEnd(CHAR c) { return c == '\r' || c == '\n'; }
constexpr bool ProfileIsTextEnd(CHAR c) { return c == PROFILE_EOF_MARK || c == '\0'; }
constexpr bool ProfileIsBlank(CHAR c) { return c == ' ' || c == '\t'; }

/* The end of the line's text: its first CR, LF, mark or NUL. */
PCSZ ProfileLineEnd(PCSZ p);
/* Just after the line's own line end (CR LF, or a lone CR or LF); the line's
 * text end when the mark follows it directly. */
PCSZ ProfileLineBreakEnd(PCSZ p);
/* The next line: past the line end and the whole run of CR and LF after it;
 * NULL when the text ends there. */
PCSZ ProfileNextLine(PCSZ p);
/* The first mark of the text (or its NUL, for a text without one). */
PSZ ProfileMarker(PSZ text);

void ProfileCopyLine(PCSZ p, ProfileLine* line);
void ProfileLowerLine(ProfileLine* line);
bool ProfileIsSectionLine(std::string_view line);
/* Removes the blanks in front of the key, the first run of blanks before
 * '=' and the blanks right after it: "  Key  =  Value  " reads "Key=Value  ". */
void ProfileNormalizeLine(ProfileLine* line);

/* The header line of section, or NULL. */
PCSZ ProfileFindSection(PCSZ text, PCSZ section);

/* Replaces [start, end) of text by count bytes of src, moving the tail (and
 * its NUL); the caller has made sure the text has room. */
void ProfileReplaceRange(PSZ start, PSZ end, const char* src, ULONG count);
/* Appends line and CR LF in front of the mark, ending the last line first. */
void ProfileAppendLine(PSZ text, std::string_view line);
/* Bytes ProfileAppendLine adds for a line of count characters. */
ULONG ProfileAppendCost(PCSZ text, ULONG count);

#endif
