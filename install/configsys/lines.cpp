// The line walk and the one edit primitive of the CONFIG.SYS text.
#include "configsys/lines.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "Ascii.h"

// Walks the text by byte offsets and edits it in place, allocating nothing. A walk takes its limit
// from the first EOF mark and then starts each line at the end of the one before. Line numbers are
// not stored but counted from the top on each call, so a ConfigLine taken before
// ConfigReplaceBytes moves the text no longer fits afterwards.
ULONG ConfigLinesEnd(const ConfigSysBuffer* cs) {
  const void* mark = memchr(cs->text, CONFIGSYS_EOF_MARK, cs->length);
  return mark ? ULONG(static_cast<const char*>(mark) - cs->text) : cs->length;
}

ConfigLine ConfigLineAt(const ConfigSysBuffer* cs, ULONG start, ULONG limit) {
  const PCHAR t = cs->text;
  ULONG p = start;
  while (p < limit && t[p] != '\r' && t[p] != '\n') ++p;
  ConfigLine line{start, p, p};
  // A lone CR ends the text, not the line: in "A\rB\r\n" textEnd is 1 and end is 5.
  if (p < limit && t[p] == '\r')
    while (p < limit && t[p] != '\n') ++p;
  line.end = p < limit ? p + 1 : limit;
  return line;
}

bool ConfigResolveLine(const ConfigSysBuffer* cs, LONG n, ConfigLine* line) {
  const ULONG limit = ConfigLinesEnd(cs);
  if (limit == 0) return false;
  *line = ConfigLineAt(cs, 0, limit);
  for (LONG i = 1; i < n; ++i) {
    // "A\r\n" before the mark has one line, not an empty second.
    if (line->end >= limit) return false;
    *line = ConfigLineAt(cs, line->end, limit);
  }
  return true;
}

bool ConfigResolveLineAfter(const ConfigSysBuffer* cs, LONG n, ConfigLine* line) {
  const ULONG limit = ConfigLinesEnd(cs);
  if (!ConfigResolveLine(cs, n, line) || line->end >= limit) return false;
  *line = ConfigLineAt(cs, line->end, limit);
  return true;
}

bool ConfigIsComment(const ConfigSysBuffer* cs, const ConfigLine* line) {
  ULONG p = line->start;
  while (p < line->textEnd && cs->text[p] == ' ') ++p;
  return StartsWithIgnoreCase(std::string_view(cs->text + p, line->textEnd - p), "REM ");
}

bool ConfigReplaceBytes(ConfigSysBuffer* cs, ULONG start, ULONG end, const char* src, ULONG count) {
  const ULONG removed = end - start;
  // 64 bits keep the sum from wrapping.
  if (count > removed && uint64_t(cs->length) + (count - removed) >= cs->capacity) return false;
  const ULONG length = cs->length - removed + count;
  memmove(cs->text + start + count, cs->text + end, cs->length - end + 1);  // with the NUL
  memcpy(cs->text + start, src, count);
  cs->length = length;
  return true;
}
