// The LZW encoder: indices to GIF image data, codes of 9 to 12 bits packed
// least significant bit first into sub-blocks of 255 bytes.
#include "gif.h"

#include <cstring>

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;

// The bit packer and the sub-block writer. Every sub-block is 255 bytes long,
// its length byte written before its first data byte. With a drain, the
// buffer is handed on whenever a sub-block would not fit behind what it holds.
struct CodeWriter {
  BYTE* start;
  BYTE* out;
  BYTE* blockEnd;    // where the current sub-block's 255 data bytes end
  BYTE* limit;       // the buffer's end
  uint64_t pending;  // bits not yet written, lowest first
  unsigned pendingBits;
  LzwOutput* output;  // null: the buffer holds the whole stream
  uint64_t drained = 0;
  bool failed = false;

  // Room for a sub-block, the terminator and the trailer.
  static constexpr size_t kBlockRoom = 256 + 2;

  void Drain() {
    if (!output->drain(output->context, start, uint64_t(out - start))) failed = true;
    drained += uint64_t(out - start);
    out = start;
  }
  void PutByte(BYTE b) {
    if (out == blockEnd) {
      if (output && size_t(limit - out) < kBlockRoom) Drain();
      *out++ = 0xFF;
      blockEnd = out + 255;
    }
    *out++ = b;
  }
  void PutCode(unsigned code, unsigned size) {
    pending |= uint64_t(code) << pendingBits;
    pendingBits += size;
    if (pendingBits < 32) return;
    // Four whole bytes at once while the sub-block has room for them.
    if (blockEnd - out >= 4) {
      const uint32_t word = uint32_t(pending);
      std::memcpy(out, &word, 4);
      out += 4;
    } else {
      for (int i = 0; i < 4; ++i) PutByte(BYTE(pending >> (8 * i)));
    }
    pending >>= 32;
    pendingBits -= 32;
  }
  // The last sub-block is filled up with zero bytes behind the codes.
  void Flush() {
    while (pendingBits > 0) {
      PutByte(BYTE(pending));
      pending >>= 8;
      pendingBits = pendingBits > 8 ? pendingBits - 8 : 0;
    }
    while (out < blockEnd) *out++ = 0;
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

namespace {

uint64_t Encode(const IndexRows& rows, LzwEncoder* encoder, std::span<BYTE> out, LzwOutput* output) {
  const uint64_t w = rows.width, h = rows.height;
  if (w > rows.stride || rows.bytes.size() < rows.stride * h) return 0;
  USHORT* slot = encoder->slot;
  ULONG* pair = encoder->pair;
  std::memset(slot, 0, sizeof encoder->slot);
  // The first data byte opens a sub-block.
  CodeWriter writer{out.data(), out.data() + 1, out.data() + 1, out.data() + out.size(), 0, 0, output};
  out[0] = 8;
  unsigned codeSize = 9, limit = 512, next = kFirstFree;
  writer.PutCode(kClear, 9);

  if (w * h > 0) {
    auto rowAt = [&](uint64_t y) {
      return rows.bytes.data() + (rows.bottomUp ? h - 1 - y : y) * rows.stride;
    };
    unsigned prefix = rowAt(0)[0];
    for (uint64_t y = 0; y < h && !writer.failed; ++y) {
      const BYTE* pixel = rowAt(y);
      for (uint64_t x = y == 0 ? 1 : 0; x < w; ++x) {
        const unsigned c = pixel[x];
        const ULONG key = ULONG(prefix) << 8 | c;
        unsigned hash = (key * 0x9E3779B1u) >> (32 - kLzwHashBits);
        unsigned code;
        while ((code = slot[hash]) != 0 && pair[code] != key)
          hash = (hash + 1) & (kLzwHashSlots - 1);
        if (code != 0) {  // the string goes on
          prefix = code;
          continue;
        }
        writer.PutCode(prefix, codeSize);
        if (next == kLzwTableSize) {
          writer.PutCode(kClear, 12);
          for (unsigned assigned = kFirstFree; assigned < kLzwTableSize; ++assigned)
            slot[encoder->filled[assigned]] = 0;
          codeSize = 9;
          limit = 512;
          next = kFirstFree;
        } else {
          slot[hash] = USHORT(next);
          pair[next] = key;
          encoder->filled[next] = USHORT(hash);
          if (next == limit) {
            ++codeSize;
            limit <<= 1;
          }
          ++next;
        }
        prefix = c;
      }
    }
    writer.PutCode(prefix, codeSize);
  }
  writer.PutCode(kEnd, codeSize);
  writer.Flush();
  *writer.out++ = 0x3B;  // trailer
  if (output) writer.Drain();
  return writer.failed ? 0 : writer.drained + uint64_t(writer.out - writer.start);
}

}  // namespace

uint64_t LzwEncode(const IndexRows& rows, LzwEncoder* encoder, std::span<BYTE> out) {
  if (out.size() < LzwEncodedBound(rows.width * rows.height)) return 0;
  return Encode(rows, encoder, out, nullptr);
}

uint64_t LzwEncode(const IndexRows& rows, LzwEncoder* encoder, LzwOutput* out) {
  if (out->buffer.size() < kLzwOutputMin || !out->drain) return 0;
  return Encode(rows, encoder, out->buffer, out);
}

uint64_t LzwEncode(std::span<const BYTE> indices, LzwEncoder* encoder, std::span<BYTE> out) {
  return LzwEncode(IndexRows{indices, indices.size(), 1, indices.size(), false}, encoder, out);
}
