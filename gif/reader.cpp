// A GIF file read front to back through a bounded window: the header parse
// and the decoder take their bytes from it, never more of the file at once
// than the window holds.
#include "gif.h"

#include <algorithm>
#include <cstring>

GifReader GifFileReader(GifSource source, std::span<BYTE> buffer) {
  return GifReader{source, buffer.data(), buffer.size(), buffer.data(), 0, 0, 0, false};
}

GifReader GifMemoryReader(std::span<const BYTE> bytes) {
  return GifReader{GifSource{}, nullptr, 0, bytes.data(), 0, bytes.size(), 0, true};
}

bool GifReaderHave(GifReader* in, size_t count) {
  if (in->end - in->at >= count) return true;
  if (in->ended || count > in->capacity) return false;
  // The bytes not yet taken go to the front, and the source fills the rest.
  const size_t kept = in->end - in->at;
  std::memmove(in->buffer, in->bytes + in->at, kept);
  in->bytes = in->buffer;
  in->at = 0;
  in->end = kept;
  const uint64_t room = in->capacity - kept;
  const uint64_t got = in->source.read(in->source.context, in->buffer + kept, room);
  in->end += size_t(std::min(got, room));
  if (got < room) in->ended = true;
  return in->end >= count;
}

bool GifReadByte(GifReader* in, BYTE* byte) {
  if (!GifReaderHave(in, 1)) return false;
  *byte = in->bytes[in->at++];
  ++in->offset;
  return true;
}

bool GifReadBytes(GifReader* in, BYTE* out, size_t count) {
  if (!GifReaderHave(in, count)) return false;
  std::memcpy(out, in->bytes + in->at, count);
  in->at += count;
  in->offset += count;
  return true;
}

bool GifSkipBytes(GifReader* in, uint64_t count) {
  while (count > 0) {
    if (!GifReaderHave(in, 1)) return false;
    const size_t step = size_t(std::min<uint64_t>(count, in->end - in->at));
    in->at += step;
    in->offset += step;
    count -= step;
  }
  return true;
}

bool GifSkipSubBlocks(GifReader* in) {
  for (;;) {
    BYTE length;
    if (!GifReadByte(in, &length)) return false;
    if (length == 0) return true;
    if (!GifSkipBytes(in, length)) return false;
  }
}
