// The start of a GIF file: header, screen descriptor, colour tables, the
// extension blocks before the first image and its descriptor; the translated
// header; identification.
#include "gif.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsGifSignature(std::span<const BYTE> head) {
  return head.size() >= 10 && head[0] == 'G' && head[1] == 'I' && head[2] == 'F';
}

// A colour table of 2^(code + 1) entries over the zero bytes of the table in
// force, so that indices it has no entry for are black.
[[nodiscard]] bool ReadColourTable(GifReader* in, BYTE code, BYTE* colourTable) {
  std::memset(colourTable, 0, kColourTableBytes);
  return GifReadBytes(in, colourTable, size_t(3) << ((code & 7) + 1));
}

constexpr BYTE kImageSeparator = 0x2C;
constexpr BYTE kExtensionIntroducer = 0x21;

}  // namespace

bool ReadGifStart(GifReader* in, BYTE* nativeHeader, BYTE* colourTable, GifStart* start) {
  std::memset(nativeHeader, 0, kNativeHeaderLength);
  std::memset(colourTable, 0, kColourTableBytes);
  *start = GifStart{};
  BYTE head[10];
  if (!GifReadBytes(in, head, sizeof head) || !IsGifSignature(head)) return false;
  // The version bytes are not examined: a file that says neither 87a nor 89a
  // is read the same way.
  std::memcpy(nativeHeader, head, sizeof head);

  auto stop = [&](GifFault fault) {
    start->fault = fault;
    start->dataOffset = in->offset;
    return true;
  };
  BYTE screen[3];  // flags, background, aspect ratio
  if (!GifReadBytes(in, screen, sizeof screen)) return stop(kGifTruncated);
  // A file with no table at all has nothing but black to show: its indices
  // look up the zero bytes of colourTable.
  if ((screen[0] & 0x80) && !ReadColourTable(in, screen[0], colourTable))
    return stop(kGifTruncated);

  // Extension blocks of any label before the first image are passed over by
  // their sub-block chains; the first image descriptor ends the parse, and
  // nothing after it (later frames, the trailer) is read.
  for (;;) {
    BYTE introducer;
    if (!GifReadByte(in, &introducer)) return stop(kGifTruncated);
    if (introducer == kExtensionIntroducer) {
      BYTE label;
      if (!GifReadByte(in, &label) || !GifSkipSubBlocks(in)) return stop(kGifTruncated);
      continue;
    }
    // The trailer before any image, or a byte that starts no block.
    if (introducer != kImageSeparator) return stop(kGifDamaged);
    break;
  }
  BYTE descriptor[9];  // left, top, width, height, flags
  if (!GifReadBytes(in, descriptor, sizeof descriptor)) return stop(kGifTruncated);
  std::memcpy(nativeHeader + kNativeImageLeft, descriptor, 8);
  const BYTE imageFlags = descriptor[8];
  // A local table stands for the image instead of the global one, whatever
  // their sizes.
  if ((imageFlags & 0x80) && !ReadColourTable(in, imageFlags, colourTable))
    return stop(kGifTruncated);
  start->width = USHORT(descriptor[4] | descriptor[5] << 8);
  start->height = USHORT(descriptor[6] | descriptor[7] << 8);
  start->interlaced = (imageFlags & 0x40) != 0;
  return stop(kGifReadable);
}

bool ParseGifStart(std::span<const BYTE> head, BYTE* nativeHeader, BYTE* colourTable,
                   GifStart* start) {
  GifReader in = GifMemoryReader(head);
  return ReadGifStart(&in, nativeHeader, colourTable, start);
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
  // Any file that begins "GIF" with a whole screen descriptor is taken,
  // whatever its tables: pictures of every size of table open, and one with
  // no table at all opens black.
  return IsGifSignature(head10) && rest.size() >= kScreenDescriptorBytes - 10;
}
