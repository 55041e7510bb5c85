// Identification of any bytes, through an open handle over memory.
#include "gif_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PMMIOPROC entry = GifEntry();
  std::vector<BYTE> file(data, data + size);
  MMIOINFO info{};
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = reinterpret_cast<PCHAR>(file.data());
  info.cchBuffer = LONG(file.size());
  HMMIO h = mmioOpen(nullptr, &info, MMIO_READ);
  if (!h) return 0;
  entry(nullptr, MMIOM_IDENTIFYFILE, 0, LONG_PTR(h));
  mmioClose(h, 0);
  return 0;
}
