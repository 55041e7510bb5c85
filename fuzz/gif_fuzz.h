// What QUARDEN's fuzz targets share: the procedure loaded as MMIO loads it,
// and files opened over memory.
#ifndef FUZZ_GIF_FUZZ_H
#define FUZZ_GIF_FUZZ_H

#include <os2/doscalls.h>
#include <os2/mmio.h>

#include <cstdlib>
#include <vector>

inline const FOURCC kGifFourcc = mmioFOURCC('G', 'I', 'F', ' ');

inline PMMIOPROC GifEntry() {
  static PMMIOPROC entry = [] {
    if (!std::getenv("OS2_ROOT")) setenv("OS2_ROOT", "/tmp/kelvanor_gif_fuzz_machine", 1);
    // Large pictures are refused by the memory test rather than exhausting
    // the fuzzer's memory.
    setenv("OS2_TOTAVAILMEM", "64000000", 1);
    HMODULE module = 0;
    CHAR failed[260];
    PFN fn = nullptr;
    if (DosLoadModule(failed, sizeof failed, QUARDEN_PATH, &module) != NO_ERROR) std::abort();
    if (DosQueryProcAddr(module, 1, nullptr, &fn) != NO_ERROR) std::abort();
    auto proc = reinterpret_cast<PMMIOPROC>(reinterpret_cast<void*>(fn));
    mmioInstallIOProc(kGifFourcc, proc, MMIO_INSTALLPROC);
    return proc;
  }();
  return entry;
}

inline HMMIO OpenOverMemory(std::vector<BYTE>* memory, ULONG flags, ULONG translate) {
  GifEntry();
  MMIOINFO info{};
  info.fccIOProc = kGifFourcc;
  info.fccChildIOProc = FOURCC_MEM;
  info.pchBuffer = reinterpret_cast<PCHAR>(memory->data());
  info.cchBuffer = LONG(memory->size());
  info.ulTranslate = translate;
  return mmioOpen(nullptr, &info, flags);
}

#endif
