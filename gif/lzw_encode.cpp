// The LZW encoder: indices to GIF image data, codes of 9 to 12 bits packed
// least significant bit first into sub-blocks of 255 bytes.
#include "gif.h"

#include <cstring>

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kTableSize = 4096;

// The bit packer and the sub-block writer. Every sub-block is 255 bytes long,
// its length byte written before its first data byte.
struct CodeWriter {
  BYTE* out;
  uint64_t pending;  // bits not yet written, lowest first
  unsigned pendingBits;
  unsigned blockCount;  // data bytes in the current sub-block

  void PutByte(BYTE b) {
    if (blockCount == 255) {
      *out++ = 0xFF;
      blockCount = 0;
    }
    *out++ = b;
    ++blockCount;
  }
  void PutCode(unsigned code, unsigned size) {
    pending |= uint64_t(code) << pendingBits;
    pendingBits += size;
    while (pendingBits >= 8) {
      PutByte(BYTE(pending));
      pending >>= 8;
      pendingBits -= 8;
    }
  }
  // The last sub-block is filled up with zero bytes behind the codes.
  void Flush() {
    if (pendingBits > 0) PutByte(BYTE(pending));
    pending = 0;
    pendingBits = 0;
    while (blockCount < 255) {
      *out++ = 0;
      ++blockCount;
    }
    *out++ = 0;  // block terminator
  }
};

}  // namespace

uint64_t LzwEncodedBound(uint64_t pixels) {
  // One code of at most 12 bits a pixel, a clear each time the table fills
  // (every 3838 codes), and the clear, last prefix and end code.
  uint64_t codes = pixels + pixels / 3838 + 4;
  uint64_t dataBytes = (codes * 12 + 7) / 8 + 1;
  uint64_t blocks = dataBytes / 255 + 1;
  return 1 + blocks * 256 + 1 + 1;
}

uint64_t LzwEncode(std::span<const BYTE> indices, LzwEncoder* encoder,
                   std::span<BYTE> out) {
  if (out.size() < LzwEncodedBound(indices.size())) return 0;
  ULONG* slot = encoder->slot;
  std::memset(slot, 0, sizeof encoder->slot);
  CodeWriter writer{out.data() + 1, 0, 0, 255};  // 255: the first byte opens a sub-block
  out[0] = 8;
  unsigned codeSize = 9, limit = 512, next = kFirstFree;
  writer.PutCode(kClear, 9);

  const BYTE* pixel = indices.data();
  const uint64_t count = indices.size();
  if (count > 0) {
    unsigned prefix = pixel[0];
    for (uint64_t i = 1; i < count; ++i) {
      const unsigned c = pixel[i];
      const ULONG key = ULONG(prefix) << 8 | c;
      unsigned h = (key * 0x9E3779B1u) >> (32 - kLzwHashBits);
      ULONG entry;
      while ((entry = slot[h]) != 0 && (entry >> 12) != key) h = (h + 1) & (kLzwHashSlots - 1);
      if (entry != 0) {  // the string goes on
        prefix = entry & 0xFFF;
        continue;
      }
      writer.PutCode(prefix, codeSize);
      if (next == kTableSize) {
        writer.PutCode(kClear, 12);
        for (unsigned code = kFirstFree; code < kTableSize; ++code) slot[encoder->filled[code]] = 0;
        codeSize = 9;
        limit = 512;
        next = kFirstFree;
      } else {
        slot[h] = key << 12 | next;
        encoder->filled[next] = USHORT(h);
        if (next == limit) {
          ++codeSize;
          limit <<= 1;
        }
        ++next;
      }
      prefix = c;
    }
    writer.PutCode(prefix, codeSize);
  }
  writer.PutCode(kEnd, codeSize);
  writer.Flush();
  *writer.out++ = 0x3B;  // trailer
  return uint64_t(writer.out - out.data());
}
