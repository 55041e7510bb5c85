/* What a LONG can say. The platform's counts, positions and lengths (a file
 * pointer, an MMIO seek or read, the length of a memory file) are LONGs of
 * 32 bits; the host's LONG_MAX and LONG_MIN are its own long's, 64 bits
 * here, so a bound of theirs lets a value through that the cast to LONG then
 * cuts short. Header only. */
#ifndef KELVANOR_LONGBOUNDS_H
#define KELVANOR_LONGBOUNDS_H

#include <cstdint>
#include <limits>

#include "os2/types.h"

constexpr LONG kLongMax = std::numeric_limits<LONG>::max();
constexpr LONG kLongMin = std::numeric_limits<LONG>::min();

/* Whether a size, a position or the end of a span of bytes is a LONG. */
constexpr bool FitsLong(uint64_t value) { return value <= uint64_t(kLongMax); }

#endif
