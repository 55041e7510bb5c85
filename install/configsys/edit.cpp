// The operations behind the service messages: find, get and the five edits.
// Each resolves its line by walking from line 1 and edits in place.
#include "configsys/lines.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Ascii.h"

static constexpr ULONG kLineMax = CONFIGSYS_WORK_SIZE - 1;

// Texts that would end the file early are refused: an EOF mark inside an
// edit would hide every line behind it.
static bool ConfigTextIsSound(std::string_view text) {
  return text.size() <= kLineMax && text.find(CONFIGSYS_EOF_MARK) == std::string_view::npos;
}

ULONG ConfigSysFind(ConfigSysBuffer* cs, ConfigRequest* request) {
  request->length = 0;
  std::string_view key(request->text);
  // A key longer than a line is read is in no line.
  if (key.size() > kLineMax) return 0;
  CHAR wanted[CONFIGSYS_WORK_SIZE];
  for (size_t i = 0; i < key.size(); ++i) wanted[i] = AsciiToUpper(key[i]);
  std::string_view upperKey(wanted, key.size());

  const ULONG limit = ConfigLinesEnd(cs);
  CHAR work[CONFIGSYS_WORK_SIZE];
  LONG number = 1;
  for (ULONG start = 0; start < limit; ++number) {
    ConfigLine line = ConfigLineAt(cs, start, limit);
    start = line.end;
    ULONG length = line.textEnd - line.start;
    if (length == 0 || ConfigIsComment(cs, &line)) continue;
    ULONG cut = std::min(length, kLineMax);
    for (ULONG i = 0; i < cut; ++i) work[i] = AsciiToUpper(cs->text[line.start + i]);
    if (std::string_view(work, cut).find(upperKey) != std::string_view::npos) {
      request->line = number;
      request->length = LONG(length);
      return 0;
    }
  }
  return 0;
}

ULONG ConfigSysGet(ConfigSysBuffer* cs, ConfigRequest* request) {
  ConfigLine line;
  if (!ConfigResolveLine(cs, request->line, &line)) {
    request->length = 0;
    return 0;
  }
  ULONG length = line.textEnd - line.start;
  request->length = LONG(length);
  // A buffer of no bytes holds not even the NUL: it is left alone.
  if (request->size == 0) return 0;
  ULONG count = std::min({length, request->size - 1, kLineMax});
  memcpy(request->text, cs->text + line.start, count);
  request->text[count] = '\0';
  request->text[request->size - 1] = '\0';
  return 0;
}

ULONG ConfigSysReplace(ConfigSysBuffer* cs, ConfigRequest* request) {
  ConfigLine line;
  std::string_view text(request->text);
  if (!ConfigTextIsSound(text) || !ConfigResolveLine(cs, request->line, &line)) return 1;
  if (!ConfigReplaceBytes(cs, line.start, line.textEnd, text.data(), ULONG(text.size()))) return 1;
  cs->changed = 1;
  return 0;
}

ULONG ConfigSysInsert(ConfigSysBuffer* cs, ConfigRequest* request) {
  std::string_view text(request->text);
  if (!ConfigTextIsSound(text)) return 1;
  ULONG at;
  if (request->line == CONFIGSYS_APPEND) {
    // In front of the first EOF mark, where the lines end: bytes stored after
    // a mark inside the file stay behind it.
    at = ConfigLinesEnd(cs);
  } else if (request->line < 1) {
    at = 0;
  } else {
    ConfigLine next;
    if (!ConfigResolveLineAfter(cs, request->line, &next)) return 1;
    at = next.start;
  }
  CHAR work[CONFIGSYS_WORK_SIZE + 2];
  memcpy(work, text.data(), text.size());
  memcpy(work + text.size(), "\r\n", 2);
  if (!ConfigReplaceBytes(cs, at, at, work, ULONG(text.size() + 2))) return 1;
  cs->changed = 1;
  return 0;
}

ULONG ConfigSysMerge(ConfigSysBuffer* cs, ConfigRequest* request) {
  ConfigLine line;
  std::string_view element(request->text);
  if (!ConfigTextIsSound(element) || !ConfigResolveLine(cs, request->line, &line)) return 1;
  ULONG last = line.textEnd;
  while (last > line.start && cs->text[last - 1] == ' ') --last;
  CHAR work[CONFIGSYS_WORK_SIZE + 1];
  ULONG count = 0;
  // An empty or all-blank line has no list yet: the element alone starts it.
  if (last > line.start && cs->text[last - 1] != ';') work[count++] = ';';
  memcpy(work + count, element.data(), element.size());
  count += ULONG(element.size());
  if (line.textEnd - line.start + count > kLineMax) return 1;
  if (!ConfigReplaceBytes(cs, last, last, work, count)) return 1;
  cs->changed = 1;
  return 0;
}

ULONG ConfigSysDelete(ConfigSysBuffer* cs, ConfigRequest* request) {
  ConfigLine line;
  if (!ConfigResolveLine(cs, request->line, &line)) return 1;
  (void)ConfigReplaceBytes(cs, line.start, line.end, "", 0);  // a text that shrinks always fits
  cs->changed = 1;
  return 0;
}

ULONG ConfigSysComment(ConfigSysBuffer* cs, ConfigRequest* request) {
  ConfigLine line;
  if (!ConfigResolveLine(cs, request->line, &line)) return 1;
  if (line.textEnd - line.start + 4 > kLineMax) return 1;
  if (!ConfigReplaceBytes(cs, line.start, line.start, "REM ", 4)) return 1;
  cs->changed = 1;
  return 0;
}
