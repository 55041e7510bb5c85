// Any bytes opened for translated reading through "MEM ", then the header,
// reads in pieces and seeks; and the same bytes opened untranslated.
#include <cstring>

#include "gif_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> file(data, data + size);
  if (HMMIO h = OpenOverMemory(&file, MMIO_READ, MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER)) {
    MMIMAGEHEADER header;
    LONG got = 0;
    mmioGetHeader(h, &header, sizeof header, &got, 0, 0);
    std::vector<BYTE> buffer(4096);
    while (mmioRead(h, reinterpret_cast<PCHAR>(buffer.data()), LONG(buffer.size())) > 0) {
    }
    mmioSeek(h, -7, SEEK_END);
    mmioRead(h, reinterpret_cast<PCHAR>(buffer.data()), 100);
    mmioSeek(h, -1, SEEK_SET);
    mmioClose(h, 0);
  }
  if (HMMIO h = OpenOverMemory(&file, MMIO_READ, 0)) {
    BYTE native[791];
    LONG got = 0;
    mmioGetHeader(h, native, sizeof native, &got, 0, 0);
    BYTE buffer[64];
    mmioSeek(h, 0, SEEK_SET);
    mmioRead(h, reinterpret_cast<PCHAR>(buffer), sizeof buffer);
    mmioSeek(h, -2000, SEEK_CUR);
    mmioClose(h, 0);
  }
  return 0;
}
