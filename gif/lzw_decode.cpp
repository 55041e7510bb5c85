// The LZW decoder: the data sub-blocks gathered into runs as the codes need
// them, and the variable-length codes, least significant bit first, turned
// into indices.
#include "gif.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kMaxCodeSize = 12;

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

// The chain of data sub-blocks of one image, read as far as its codes need.
struct SubBlocks {
  GifReader* in;
  size_t left; // bytes of the current sub-block not yet gathered
  bool ended;  // its terminator has been read
  bool cut;    // the file ended inside it
};

// Keeps the bytes of the run from the one the bit position stands in, puts
// the payload that follows them behind, up to the run's size, and zero
// bytes after it for the last fetch. Answers the bits the run now holds;
// the bit position is then bitPos % 8. (Positions go by value, so that the
// decoder's stay in registers.)
uint64_t Gather(SubBlocks* chain, BYTE* run, uint64_t bitPos, uint64_t bitsIn) {
  const size_t from = size_t(bitPos >> 3);
  size_t length = size_t(bitsIn >> 3) - from;
  std::memmove(run, run + from, length);
  GifReader* in = chain->in;
  while (length < kLzwRunBytes && !chain->ended && !chain->cut) {
    if (chain->left == 0) {
      BYTE n;
      if (!GifReadByte(in, &n)) chain->cut = true;
      else if (n == 0) chain->ended = true;
      else chain->left = n;
      continue;
    }
    if (!GifReaderHave(in, 1)) {
      chain->cut = true;
      continue;
    }
    const size_t step = std::min({chain->left, kLzwRunBytes - length, in->end - in->at});
    // At most what stands in the window, which GifReaderHave made sure of.
    (void)GifReadBytes(in, run + length, step);
    chain->left -= step;
    length += step;
  }
  std::memset(run + length, 0, kLzwFetchPad);
  return uint64_t(length) * 8;
}

// The codes of one image into its pixels. The minimum code size is a
// constant of each instance, so that the clear and end codes are too and
// the loop's state stays in registers.
template <unsigned kMinCodeSize>
GifFault DecodeCodes(SubBlocks* chain, LzwDecoder* decoder, std::span<BYTE> pixels) {
  constexpr unsigned clear = 1u << kMinCodeSize, end = clear + 1, firstFree = clear + 2;
  uint64_t* const entry = decoder->entry;
  BYTE* const run = decoder->run;
  uint64_t bitPos = 0, bitsIn = 0;
  BYTE* const out = pixels.data();
  const uint64_t total = pixels.size();
  uint64_t written = 0;
  unsigned codeSize = kMinCodeSize + 1, limit = 1u << codeSize, nextFree = firstFree;
  // Where the previous string stands in the output; none at the start and
  // after a clear code, where the next code is a literal and defines nothing.
  uint64_t previousStart = 0, previousLength = 0;

  // A code is four bytes read as one little-endian number, shifted by the bit
  // offset; it must lie wholly inside the gathered run, and the four bytes
  // inside the run and its pad.
  auto fetch = [&](unsigned* code) {
    if (bitPos + codeSize > bitsIn) [[unlikely]] {
      bitsIn = Gather(chain, run, bitPos, bitsIn);
      bitPos &= 7;
      if (bitPos + codeSize > bitsIn) return false;
    }
    const BYTE* p = run + (bitPos >> 3);
    uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                    uint32_t(p[3]) << 24;
    *code = (word >> (bitPos & 7)) & ((1u << codeSize) - 1);
    bitPos += codeSize;
    return true;
  };

  // Decoding ends with the last pixel: codes after it (the end code, or
  // none) are not read, and a string that runs past it is cut there.
  while (written < total) {
    unsigned code;
    if (!fetch(&code)) return chain->cut ? kGifTruncated : kGifDamaged;  // data end early
    if (code == clear) {
      codeSize = kMinCodeSize + 1;
      limit = 1u << codeSize;
      nextFree = firstFree;
      previousLength = 0;
      continue;
    }
    if (code == end) return kGifDamaged;  // pixels are missing

    uint64_t length;
    if (code < clear) {
      length = 1;
      out[written] = BYTE(code);
    } else {
      // A table code needs a previous string, and must be defined or be the
      // one it defines itself.
      if (previousLength == 0 || code > nextFree) return kGifDamaged;
      uint64_t start;
      if (code == nextFree) {  // the string this very code defines
        start = previousStart;
        length = previousLength + 1;
      } else {
        start = uint32_t(entry[code]);
        length = entry[code] >> 32;
      }
      length = std::min(length, total - written);
      CopyString(out + written, out + start, length, total - written);
    }
    if (previousLength != 0 && nextFree < kLzwTableSize) {
      // The new entry is the previous string and this string's first byte,
      // which stand together in the output.
      entry[nextFree] = previousStart | (previousLength + 1) << 32;
      ++nextFree;
    }
    // At 12 bits with the table full no entry is added, and codes stay at
    // 12 bits until a clear code.
    if (nextFree == limit && codeSize < kMaxCodeSize) {
      ++codeSize;
      limit <<= 1;
    }
    previousStart = written;
    previousLength = length;
    written += length;
  }
  return kGifReadable;
}

using CodeDecoder = GifFault (*)(SubBlocks*, LzwDecoder*, std::span<BYTE>);
constexpr CodeDecoder kDecoders[] = {nullptr,         DecodeCodes<1>, DecodeCodes<2>,
                                     DecodeCodes<3>, DecodeCodes<4>, DecodeCodes<5>,
                                     DecodeCodes<6>, DecodeCodes<7>, DecodeCodes<8>};

}  // namespace

GifFault LzwDecode(GifReader* in, LzwDecoder* decoder, std::span<BYTE> pixels) {
  BYTE minCodeSize;
  if (!GifReadByte(in, &minCodeSize)) return kGifTruncated;
  // Sizes 2 to 8 are the format's; 1 is what some writers give two-colour
  // pictures, and means the same: clear code 2, end code 3, codes from 2 bits.
  if (minCodeSize < 1 || minCodeSize > 8) return kGifDamaged;
  if (pixels.size() > UINT32_MAX) return kGifDamaged;  // string offsets are 32-bit; w × h always fits
  SubBlocks chain{in, 0, false, false};
  const GifFault fault = kDecoders[minCodeSize](&chain, decoder, pixels);
  if (fault != kGifReadable) return fault;
  // The image's data end at their terminator, which must be in the file.
  if (chain.cut) return kGifTruncated;
  if (!chain.ended && !(GifSkipBytes(in, chain.left) && GifSkipSubBlocks(in))) return kGifTruncated;
  return kGifReadable;
}
