/* The line walk of the CONFIG.SYS text. A line runs from its start to its
 * first CR, LF or EOF mark (its text); a CR goes on to the next LF or mark;
 * the line ends after that LF. The walk never passes the first EOF mark. */
#ifndef KEL_CONFIGSYS_LINES_H
#define KEL_CONFIGSYS_LINES_H

#include "configsys/configsys.h"

typedef struct _ConfigLine {
  ULONG start;    /* first byte of the line */
  ULONG textEnd;  /* its first CR, LF or EOF mark */
  ULONG end;      /* the start of the next line, or the EOF mark */
} ConfigLine;

/* The index of the first EOF mark: where the lines end. */
ULONG ConfigLinesEnd(const ConfigSysBuffer* cs);
/* The line that starts at start, in lines that end at limit (the first
 * EOF mark, as ConfigLinesEnd answers it once per walk). */
ConfigLine ConfigLineAt(const ConfigSysBuffer* cs, ULONG start, ULONG limit);
/* Line number n (n <= 1: line 1); false when the text has no line n. */
[[nodiscard]] bool ConfigResolveLine(const ConfigSysBuffer* cs, LONG n, ConfigLine* line);
/* The line after line n, for insertion behind it. */
[[nodiscard]] bool ConfigResolveLineAfter(const ConfigSysBuffer* cs, LONG n, ConfigLine* line);
/* "REM " after leading spaces, letters in any case. */
bool ConfigIsComment(const ConfigSysBuffer* cs, const ConfigLine* line);

/* Replaces [start, end) of the text by count bytes of src, moving the rest
 * (the EOF mark, what follows it and the NUL). Answers false, changing
 * nothing, when the length would reach the capacity. */
[[nodiscard]] bool ConfigReplaceBytes(ConfigSysBuffer* cs, ULONG start, ULONG end, const char* src,
                                      ULONG count);

#endif
