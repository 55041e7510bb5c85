// SETHEADER with an arbitrary header, WRITE of arbitrary data, CLOSE: the
// first bytes choose the translation and the length of the header, the next
// 1116 are the header (its size kept small enough for a fast run), the rest
// is the bitmap.
#include <algorithm>
#include <cstring>

#include "gif_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool translated = data[0] & 1;
  const LONG length = translated ? (data[0] & 2 ? 1116 : 1115 + (data[1] & 3)) : 791;
  data += 2;
  size -= 2;
  MMIMAGEHEADER header{};
  std::memcpy(&header, data, std::min(size, sizeof header));
  // Keep pictures small: the interest is in the shapes, not the sizes.
  auto& bmp = header.mmXDIBHeader.BMPInfoHeader2;
  if (bmp.cx > 512) bmp.cx %= 512;
  if (bmp.cy > 512) bmp.cy %= 512;
  const size_t used = std::min(size, sizeof header);
  std::vector<BYTE> memory(1 << 20);
  HMMIO h = OpenOverMemory(&memory, MMIO_CREATE | MMIO_WRITE,
                           translated ? MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER : 0);
  if (!h) return 0;
  mmioSendMessage(h, MMIOM_SETHEADER, LONG_PTR(&header), length);
  mmioWrite(h, reinterpret_cast<const CHAR*>(data + used), LONG(size - used));
  mmioWrite(h, reinterpret_cast<const CHAR*>(data), LONG(size));
  mmioSeek(h, 3, SEEK_SET);
  mmioWrite(h, reinterpret_cast<const CHAR*>(data), LONG(std::min<size_t>(size, 64)));
  mmioClose(h, 0);
  return 0;
}
