// The procedures of this process: those installed with mmioInstallIOProc,
// the built-in storage systems, and the lookup of a FourCC across them and
// the registry.
#include "mmio_internal.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr mmio::KnownProc kBuiltIns[] = {
    {FOURCC_DOS, mmio::DosStorageProc},
    {FOURCC_MEM, mmio::MemStorageProc},
};

std::mutex installedLock;
std::vector<mmio::KnownProc> installed;  // oldest first

bool IsBuiltIn(FOURCC fcc) {
  return std::any_of(std::begin(kBuiltIns), std::end(kBuiltIns),
                     [fcc](const mmio::KnownProc& p) { return p.fcc == fcc; });
}

}  // namespace

std::vector<mmio::KnownProc> mmio::ProcessProcedures() {
  std::lock_guard<std::mutex> hold(installedLock);
  return {installed.rbegin(), installed.rend()};
}

PMMIOPROC mmio::FindProcedure(FOURCC fcc) {
  if (!fcc) return nullptr;
  for (const KnownProc& p : ProcessProcedures())
    if (p.fcc == fcc) return p.proc;
  for (const KnownProc& p : kBuiltIns)
    if (p.fcc == fcc) return p.proc;
  std::vector<RegistryEntry> entries;
  if (ReadRegistry(&entries) != 0) return nullptr;
  for (const RegistryEntry& e : entries)
    if (e.fcc == fcc) return LoadRegisteredProcedure(e);
  return nullptr;
}

std::vector<mmio::KnownProc> mmio::FileFormatProcedures() {
  std::vector<KnownProc> found;
  auto known = [&found](FOURCC fcc) {
    return IsBuiltIn(fcc) || std::any_of(found.begin(), found.end(),
                                         [fcc](const KnownProc& p) { return p.fcc == fcc; });
  };
  for (const KnownProc& p : ProcessProcedures()) {
    if (known(p.fcc)) continue;
    // The process says nothing of a procedure's kind when it installs it;
    // one that calls itself a storage system is not asked about formats.
    MMFORMATINFO info;
    if (QueryFormatInfo(p.proc, &info) && info.ulIOProcType == MMIO_IOPROC_STORAGESYSTEM) continue;
    found.push_back(p);
  }
  std::vector<RegistryEntry> entries;
  if (ReadRegistry(&entries) == 0) {
    for (const RegistryEntry& e : entries) {
      if (e.ioProcType != MMIO_IOPROC_FILEFORMAT || known(e.fcc)) continue;
      // A registration whose DLL is not on this machine is passed over.
      if (PMMIOPROC proc = LoadRegisteredProcedure(e)) found.push_back({e.fcc, proc});
    }
  }
  return found;
}

extern "C" OS2_EXPORT PMMIOPROC APIENTRY mmioInstallIOProc(FOURCC fccIOProc, PMMIOPROC pIOProc,
                                                          ULONG ulFlags) {
  OS2_ENTER_OR(nullptr);
  switch (ulFlags & (MMIO_INSTALLPROC | MMIO_REMOVEPROC | MMIO_FINDPROC)) {
    case MMIO_INSTALLPROC: {
      if (!fccIOProc || !pIOProc) return nullptr;
      std::lock_guard<std::mutex> hold(installedLock);
      installed.push_back({fccIOProc, pIOProc});
      return pIOProc;
    }
    case MMIO_REMOVEPROC: {
      // Only what this process installed can be removed; the newest
      // installation of the FourCC (of that procedure, when one is named)
      // goes, and an older one comes back into force.
      std::lock_guard<std::mutex> hold(installedLock);
      for (auto it = installed.rbegin(); it != installed.rend(); ++it) {
        if (it->fcc != fccIOProc || (pIOProc && it->proc != pIOProc)) continue;
        PMMIOPROC removed = it->proc;
        installed.erase(std::next(it).base());
        return removed;
      }
      return nullptr;
    }
    case MMIO_FINDPROC:
      return mmio::FindProcedure(fccIOProc);
    default:
      return nullptr;
  }
}
