// The start of a GIF file: header, screen descriptor, colour tables and the
// image descriptor that follows them; the translated header; identification.
#include "gif.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads the start of a file one field after the other; a byte past the end
// reads as 0, as an unread field of a zero-filled header stays 0.
struct StartReader {
  std::span<const BYTE> bytes;
  size_t offset;

  bool AtEnd() const { return offset >= bytes.size(); }
  BYTE Byte() { return offset < bytes.size() ? bytes[offset++] : (offset++, 0); }
  void Copy(BYTE* out, size_t count) {
    size_t have = offset < bytes.size() ? std::min(count, bytes.size() - offset) : 0;
    std::memcpy(out, bytes.data() + std::min(offset, bytes.size()), have);
    std::memset(out + have, 0, count - have);
    offset += count;
  }
};

bool IsGifSignature(std::span<const BYTE> head) {
  return head.size() >= 10 && head[0] == 'G' && head[1] == 'I' && head[2] == 'F';
}

}  // namespace

bool ParseGifStart(std::span<const BYTE> head, BYTE* nativeHeader, BYTE* colourTable,
                   GifStart* start) {
  std::memset(nativeHeader, 0, kNativeHeaderLength);
  std::memset(colourTable, 0, kColourTableBytes);
  *start = GifStart{};
  if (!IsGifSignature(head)) return false;
  // The version bytes are not examined: a file that says neither 87a nor 89a
  // is read the same way.
  std::memcpy(nativeHeader, head.data(), 10);

  StartReader in{head, 10};
  BYTE screenFlags = in.Byte();
  in.offset = 13;
  if (screenFlags & 0x80) in.Copy(colourTable, 3u << ((screenFlags & 7) + 1));

  // Only an image descriptor directly behind the global table is understood.
  // Anything else (an extension block of a GIF89a file) leaves a 0 × 0 image,
  // which a translated open then refuses for want of memory: files and callers
  // of the procedure have always seen it so.
  if (!in.AtEnd() && in.Byte() == ',') {
    BYTE* fields = nativeHeader + kNativeImageLeft;
    for (int i = 0; i < 8; ++i) fields[i] = in.Byte();
    BYTE imageFlags = in.Byte();
    if (imageFlags & 0x80) in.Copy(colourTable, 3u << ((imageFlags & 7) + 1));
    start->width = USHORT(fields[4] | fields[5] << 8);
    start->height = USHORT(fields[6] | fields[7] << 8);
  }
  start->dataOffset = in.offset;
  return true;
}

void FillImageHeader(MMIMAGEHEADER* header, USHORT width, USHORT height) {
  std::memset(header, 0, sizeof *header);
  header->ulHeaderLength = kImageHeaderLength;
  header->ulContentType = MMIO_IMAGE_PHOTO;
  header->ulMediaType = MMIO_MEDIATYPE_IMAGE;
  BITMAPINFOHEADER2& info = header->mmXDIBHeader.BMPInfoHeader2;
  info.cbFix = sizeof(BITMAPINFOHEADER2);
  info.cx = width;
  info.cy = height;
  info.cPlanes = 1;
  info.cBitCount = 24;
  info.ulCompression = 0;
  // cbImage counts 3 bytes a pixel without row fill, as callers size their
  // buffers by it; beyond 32 bits it saturates rather than wraps.
  uint64_t pixelBytes = uint64_t(width) * height * 3;
  info.cbImage = ULONG(std::min<uint64_t>(pixelBytes, 0xFFFFFFFFu));
}

bool IdentifyGifStart(std::span<const BYTE> head10, std::span<const BYTE> rest) {
  if (!IsGifSignature(head10)) return false;
  // A file that announces no colour table has no depth; it is not taken as a
  // file of this procedure, which takes only pictures of more than 16 colours.
  unsigned depth = 0;
  StartReader in{rest, 0};
  BYTE screenFlags = in.Byte();
  in.offset = 3;
  if (screenFlags & 0x80) {
    depth = (screenFlags & 7) + 1;
    in.offset += size_t(3) << depth;
  }
  if (!in.AtEnd() && in.Byte() == ',') {
    in.offset += 8;
    BYTE imageFlags = in.Byte();
    if (imageFlags & 0x80) depth = (imageFlags & 7) + 1;
  }
  // Sixteen colours or fewer are left to other procedures.
  return depth > 4;
}
