// Setting a CONFIG.SYS text up as the load reads it: an EOF mark, and a
// final line end in front of it.
#include "configsys/lines.h"

#include <cstdint>
#include <cstring>
#include <string_view>

APIRET ConfigSysSetText(ConfigSysBuffer* cs, PCHAR buffer, ULONG capacity, ULONG count) {
  PCHAR mark = static_cast<PCHAR>(memchr(buffer, CONFIGSYS_EOF_MARK, count));
  std::string_view lines(buffer, mark ? size_t(mark - buffer) : count);
  // The lines before the first mark end with a line end: a file of LF or CR
  // lines only, or whose last line is unterminated, gets CR LF in front of
  // the mark, and so does a file that is only a mark (one empty line). A
  // text of no lines (an empty file) stays the mark alone.
  bool addLineEnd = count > 0 && (lines.empty() || lines.back() != '\n' ||
                                  lines.find('\r') == std::string_view::npos);
  ULONG length = count + (mark ? 0 : 1);
  if (uint64_t(length) + (addLineEnd ? 2 : 0) >= capacity) return 1;
  if (!mark) buffer[count] = CONFIGSYS_EOF_MARK;
  buffer[length] = '\0';
  cs->text = buffer;
  cs->capacity = capacity;
  cs->length = length;
  cs->allocated = 0;
  // The room for the line end was made sure of above.
  if (addLineEnd) (void)ConfigReplaceBytes(cs, ULONG(lines.size()), ULONG(lines.size()), "\r\n", 2);
  cs->loaded = 1;
  return 0;
}
