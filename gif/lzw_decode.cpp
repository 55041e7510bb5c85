// The LZW decoder: the data sub-blocks gathered into one run, then the
// variable-length codes, least significant bit first, turned into indices.
#include "gif.h"

#include <cstring>

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kTableSize = 4096;

// Every string of the table was written to the output once already: the one
// a new code defines is the previous string followed by the first byte of
// the next, which is exactly where the previous string stands. So a code is
// decoded by copying its earlier occurrence, with no string stack, and the
// strings can never outgrow what a table of 4096 entries defines.
struct StringTable {
  uint64_t entry[kTableSize];  // start in the output | length << 32: one load a code
};

// Copies a string from its earlier occurrence. Eight bytes go at a time
// while the source lies at least eight bytes back and the room allows; the
// string of a code equal to the next free code overlaps its own source and
// goes byte by byte.
inline void CopyString(BYTE* out, const BYTE* from, size_t length, size_t room) {
  if (size_t(out - from) >= 8 && length + 8 <= room) {
    for (size_t i = 0; i < length; i += 8) std::memcpy(out + i, from + i, 8);
  } else {
    for (size_t i = 0; i < length; ++i) out[i] = from[i];
  }
}

}  // namespace

int64_t GatherSubBlocks(std::span<BYTE> data) {
  // Only streams of minimum code size 8 (codes from 9 bits) are taken, as the
  // procedure has always done; other pictures are left to other readers.
  if (data.empty() || data[0] != 8) return -1;
  size_t read = 1, written = 0;
  for (;;) {
    if (read >= data.size()) return -1;  // the length byte is missing
    size_t length = data[read++];
    if (length == 0) return int64_t(written);
    if (length > data.size() - read) return -1;  // a cut sub-block
    std::memmove(data.data() + written, data.data() + read, length);
    written += length;
    read += length;
  }
}

bool LzwDecode(std::span<const BYTE> run, std::span<BYTE> pixels) {
  StringTable table;
  const BYTE* in = run.data();
  const uint64_t bitsIn = uint64_t(run.size()) * 8;
  BYTE* out = pixels.data();
  const uint64_t total = pixels.size();
  if (total > UINT32_MAX) return false;  // string offsets are 32-bit; w × h always fits
  uint64_t bitPos = 0, written = 0;
  unsigned codeSize = 9, limit = 512, nextFree = kFirstFree;
  // Where the previous string stands in the output; none before a clear code.
  uint64_t previousStart = 0, previousLength = 0;

  // A code is four bytes read as one little-endian number, shifted by the bit
  // offset; it must lie wholly inside the gathered run, and the four bytes
  // inside the run and its pad.
  auto fetch = [&](unsigned* code) {
    if (bitPos + codeSize > bitsIn) return false;
    const BYTE* p = in + (bitPos >> 3);
    uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                    uint32_t(p[3]) << 24;
    *code = (word >> (bitPos & 7)) & ((1u << codeSize) - 1);
    bitPos += codeSize;
    return true;
  };

  for (;;) {
    unsigned code;
    if (!fetch(&code)) return false;  // the run ended before the end code
    if (code == kEnd) return true;
    if (code == kClear) {
      codeSize = 9;
      limit = 512;
      nextFree = kFirstFree;
      // The code after a clear is a literal. A second clear or the end code
      // there is harmless and taken as such; a table code cannot follow a
      // clear, so a stream that has one is refused as damaged.
      do {
        if (!fetch(&code)) return false;
      } while (code == kClear);
      if (code == kEnd) return true;
      if (code > 255) return false;
      if (written >= total) return false;  // more pixels than the image has
      previousStart = written;
      previousLength = 1;
      out[written++] = BYTE(code);
      continue;
    }
    // A stream that does not begin with a clear code has no previous string
    // for the first entry it would define; the writer always begins with one.
    if (previousLength == 0) return false;
    if (code > nextFree) return false;

    uint64_t length;
    if (code < 256) {
      length = 1;
      if (written >= total) return false;  // more pixels than the image has
      out[written] = BYTE(code);
    } else {
      uint64_t start;
      if (code == nextFree) {  // the string this very code defines
        start = previousStart;
        length = previousLength + 1;
      } else {
        start = uint32_t(table.entry[code]);
        length = table.entry[code] >> 32;
      }
      if (length > total - written) return false;  // more pixels than the image has
      CopyString(out + written, out + start, length, total - written);
    }
    if (nextFree < limit) {
      // The new entry is the previous string and this string's first byte,
      // which stand together in the output.
      table.entry[nextFree] = previousStart | (previousLength + 1) << 32;
      ++nextFree;
      if (nextFree == limit && codeSize < 12) {
        ++codeSize;
        limit <<= 1;
      }
    }
    previousStart = written;
    previousLength = length;
    written += length;
  }
}
