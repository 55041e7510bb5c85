// GIF_IOProc_Entry: the message dispatch, the instance from open to close,
// the data channel (translated from memory, untranslated through the child)
// and the forwarding of every other message to the child.
#include "ioproc.h"

#include <algorithm>
#include <cstring>

#include "LongBounds.h"

HMODULE gifModule = NULLHANDLE;

BYTE* GifAlloc(uint64_t size) {
  if (size == 0 || size > 0xFFFFFFFFu) return nullptr;
  PVOID p = nullptr;
  if (DosAllocMem(&p, ULONG(size), fALLOC) != NO_ERROR) return nullptr;
  return static_cast<BYTE*>(p);
}

void GifFree(BYTE* p) {
  // A block of ours that will not go has no one to be told of.
  if (p) (void)DosFreeMem(p);
}

uint64_t ChildRead(HMMIO child, BYTE* buffer, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    LONG piece = LONG(std::min<uint64_t>(count - done, 1u << 30));
    LONG got = mmioRead(child, reinterpret_cast<PCHAR>(buffer + done), piece);
    if (got <= 0) break;
    done += uint64_t(got);
    if (got < piece) break;
  }
  return done;
}

GifSource ChildSource(HMMIO child) {
  auto read = [](void* context, BYTE* buffer, uint64_t count) {
    return ChildRead(HMMIO(reinterpret_cast<uintptr_t>(context)), buffer, count);
  };
  return GifSource{read, reinterpret_cast<void*>(uintptr_t(child))};
}

LONG ChildError(HMMIO child, LONG fallback) {
  const ULONG error = mmioGetLastError(child);
  return error != 0 ? LONG(error) : fallback;
}

uint64_t ChildWrite(HMMIO child, const BYTE* buffer, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    LONG piece = LONG(std::min<uint64_t>(count - done, 1u << 30));
    LONG put = mmioWrite(child, reinterpret_cast<const CHAR*>(buffer + done), piece);
    if (put <= 0) break;
    done += uint64_t(put);
    if (put < piece) break;
  }
  return done;
}

namespace {

GifInstance* InstanceOf(PMMIOINFO info) {
  return info ? static_cast<GifInstance*>(info->pExtraInfoStruct) : nullptr;
}

bool Translated(PMMIOINFO info) { return (info->ulTranslate & MMIO_TRANSLATEDATA) != 0; }

void ReleaseInstance(PMMIOINFO info, GifInstance* gif) {
  GifFree(gif->imageIndices);
  GifFree(gif->writeData);
  GifFree(reinterpret_cast<BYTE*>(gif));
  info->pExtraInfoStruct = nullptr;
}

// Answers the bytes a translated read or write may move: never past the end
// and never more than a LONG can answer. A negative count moves nothing.
uint64_t TranslatedCount(const GifInstance* gif, LONG_PTR count) {
  if (count <= 0 || gif->position >= gif->imageSize) return 0;
  uint64_t want = std::min<uint64_t>(uint64_t(count), kLongMax);
  return std::min(want, gif->imageSize - gif->position);
}

[[nodiscard]] LONG Open(PMMIOINFO info, PSZ name) {
  if (!info) return MMIO_ERROR;
  if (info->fccChildIOProc == 0) {
    FOURCC fcc = 0;
    if (info->ulFlags & MMIO_CREATE) {
      if (mmioDetermineSSIOProc(name, info, &fcc, nullptr) != 0) fcc = FOURCC_DOS;
    } else if (mmioIdentifyStorageSystem(name, info, &fcc) != 0) {
      return MMIO_ERROR;
    }
    if (fcc == 0) return MMIO_ERROR;
    info->fccChildIOProc = fcc;
  }

  MMIOINFO childInfo = *info;
  childInfo.fccIOProc = info->fccChildIOProc;
  childInfo.pIOProc = nullptr;
  childInfo.ulFlags |= MMIO_NOIDENTIFY;  // the manager must not identify the file again
  childInfo.pExtraInfoStruct = nullptr;
  HMMIO child = mmioOpen(name, &childInfo, childInfo.ulFlags);

  if (info->ulFlags & MMIO_DELETE) {
    if (child) return MMIO_SUCCESS;
    info->ulErrorRet = MMIOERR_DELETE_FAILED;
    return MMIO_ERROR;
  }
  if (!child) return MMIO_ERROR;

  auto* gif = reinterpret_cast<GifInstance*>(GifAlloc(sizeof(GifInstance)));
  if (!gif) {
    (void)mmioClose(child, 0);  // the open's own error is the one answered
    info->ulErrorRet = MMIOERR_OUTOFMEMORY;
    return MMIO_ERROR;
  }
  gif->childFile = child;
  gif->imageHeader.mmXDIBHeader.BMPInfoHeader2.cBitCount = 24;
  info->pExtraInfoStruct = gif;

  if (!(info->ulFlags & MMIO_READ)) return MMIO_SUCCESS;

  // The start is read through a window of its own; the decoding reads on
  // from the first image's data with its own, larger one.
  BYTE window[4096];
  GifReader in = GifFileReader(ChildSource(child), window);
  GifStart start;
  if (!ReadGifStart(&in, gif->nativeHeader, gif->colourTable, &start)) {
    (void)mmioClose(child, 0);  // the open's own error is the one answered
    ReleaseInstance(info, gif);
    return MMIO_ERROR;
  }
  FillImageHeader(&gif->imageHeader, start.width, start.height);
  gif->imageSize = ReadBitmapLayout(start.width, start.height).imageSize;
  // Untranslated, the child stands just behind the first image descriptor
  // (and its local table), or where the parse stopped when it found none;
  // the decoding reads on from there. A child that cannot be put there
  // would give other bytes for the picture's, so the open fails.
  if (!FitsLong(start.dataOffset) ||
      mmioSeek(child, LONG(start.dataOffset), SEEK_SET) != LONG(start.dataOffset)) {
    info->ulErrorRet = ULONG(ChildError(child, MMIOERR_CANNOTSEEK));
    (void)mmioClose(child, 0);  // the seek's error is the one answered
    ReleaseInstance(info, gif);
    return MMIO_ERROR;
  }
  if (!Translated(info)) return MMIO_SUCCESS;

  LONG error = GifReadImage(gif, start);
  if (error != 0) {
    (void)mmioClose(child, 0);  // the open's own error is the one answered
    ReleaseInstance(info, gif);
    if (error > 0) info->ulErrorRet = ULONG(error);
    return MMIO_ERROR;
  }
  gif->position = 0;
  return MMIO_SUCCESS;
}

[[nodiscard]] LONG Close(PMMIOINFO info) {
  GifInstance* gif = InstanceOf(info);
  if (!gif) return MMIO_ERROR;
  LONG result = MMIO_SUCCESS;
  if ((info->ulFlags & MMIO_WRITE) && gif->writeData) {
    LONG error = GifEncodeImage(gif);
    if (error != 0) {
      // Everything is still released and the child closed below.
      info->ulErrorRet = ULONG(error);
      result = MMIO_ERROR;
    } else if (gif->position != gif->imageSize) {
      result = MMIO_WARNING;
    }
  }
  USHORT closed = mmioClose(gif->childFile, 0);
  ReleaseInstance(info, gif);
  return closed != 0 ? LONG(closed) : result;
}

[[nodiscard]] LONG Read(PMMIOINFO info, LONG_PTR buffer, LONG_PTR count) {
  GifInstance* gif = InstanceOf(info);
  if (!gif || !buffer) return MMIO_ERROR;
  if (!Translated(info)) {
    if (count < 0 || count > kLongMax) return MMIO_ERROR;
    return mmioRead(gif->childFile, reinterpret_cast<PCHAR>(buffer), LONG(count));
  }
  if (!gif->imageIndices) return MMIO_ERROR;
  uint64_t n = TranslatedCount(gif, count);
  const std::span<const BYTE> indices(gif->imageIndices, uint64_t(gif->imageWidth) * gif->imageHeight);
  ReadBitmapBytes(indices, gif->imageWidth, gif->imageHeight, gif->interlaced, gif->bgr, gif->position,
                  std::span(reinterpret_cast<BYTE*>(buffer), n));
  gif->position += n;
  return LONG(n);
}

[[nodiscard]] LONG Write(PMMIOINFO info, LONG_PTR buffer, LONG_PTR count) {
  GifInstance* gif = InstanceOf(info);
  if (!gif || !gif->headerSet || !buffer) return MMIO_ERROR;
  if (!Translated(info)) {
    if (count < 0 || count > kLongMax) return MMIO_ERROR;
    return mmioWrite(gif->childFile, reinterpret_cast<const CHAR*>(buffer), LONG(count));
  }
  if (!gif->writeData) return MMIO_ERROR;
  // Bytes beyond the image are dropped: the picture's size was fixed by its header.
  uint64_t n = TranslatedCount(gif, count);
  std::memcpy(gif->writeData + gif->position, reinterpret_cast<const BYTE*>(buffer), n);
  gif->position += n;
  return LONG(n);
}

[[nodiscard]] LONG Seek(PMMIOINFO info, LONG_PTR offset, LONG_PTR origin) {
  GifInstance* gif = InstanceOf(info);
  if (!gif) return MMIO_ERROR;
  const int64_t delta = LONG(offset);
  if (Translated(info)) {
    int64_t base;
    switch (SHORT(origin)) {
      case SEEK_SET: base = 0; break;
      case SEEK_CUR: base = int64_t(gif->position); break;
      case SEEK_END: base = int64_t(gif->imageSize); break;
      default: return MMIO_ERROR;
    }
    int64_t target = base + delta;
    if (target < 0) return MMIO_ERROR;
    gif->position = std::min<uint64_t>(uint64_t(target), gif->imageSize);
    return LONG(gif->position);
  }
  // Untranslated positions count from the end of the native header, so that
  // no position inside it can be reached.
  int64_t childOffset = delta;
  if (origin == SEEK_SET) childOffset += kNativeHeaderLength;
  if (childOffset > kLongMax || childOffset < kLongMin) return MMIO_ERROR;
  LONG landed = mmioSeek(gif->childFile, LONG(childOffset), LONG(SHORT(origin)));
  if (landed != -1 && landed < LONG(kNativeHeaderLength))
    landed = mmioSeek(gif->childFile, kNativeHeaderLength, SEEK_SET);
  return landed == -1 ? MMIO_ERROR : landed - LONG(kNativeHeaderLength);
}

[[nodiscard]] LONG Forward(PMMIOINFO info, USHORT msg, LONG_PTR lParam1, LONG_PTR lParam2) {
  if (!info) return MMIO_ERROR;
  GifInstance* gif = InstanceOf(info);
  if (!gif || !gif->childFile) {
    info->ulErrorRet = ULONG(MMIOERR_UNSUPPORTED_MESSAGE);
    return MMIOERR_UNSUPPORTED_MESSAGE;
  }
  LONG result = mmioSendMessage(gif->childFile, msg, lParam1, lParam2);
  if (result == 0) info->ulErrorRet = mmioGetLastError(gif->childFile);
  return result;
}

}  // namespace

extern "C" OS2_EXPORT LONG GIF_IOProc_Entry(PVOID pmmioinfo, USHORT msg, LONG_PTR lParam1,
                                            LONG_PTR lParam2) {
  auto* info = static_cast<PMMIOINFO>(pmmioinfo);
  switch (msg) {
    case MMIOM_OPEN: return Open(info, reinterpret_cast<PSZ>(lParam1));
    case MMIOM_CLOSE: return Close(info);
    case MMIOM_READ: return Read(info, lParam1, lParam2);
    case MMIOM_WRITE: return Write(info, lParam1, lParam2);
    case MMIOM_SEEK: return Seek(info, lParam1, lParam2);
    case MMIOM_IDENTIFYFILE: return GifIdentifyFile(lParam1, lParam2);
    case MMIOM_GETHEADER: return GifGetHeader(info, lParam1, lParam2);
    case MMIOM_SETHEADER: return GifSetHeader(info, lParam1, lParam2);
    case MMIOM_QUERYHEADERLENGTH: return GifQueryHeaderLength(info);
    case MMIOM_GETFORMATNAME: return GifGetFormatName(lParam1, lParam2);
    case MMIOM_GETFORMATINFO: return GifGetFormatInfo(lParam1);
    default: return Forward(info, msg, lParam1, lParam2);
  }
}

extern "C" OS2_EXPORT ULONG _DLL_InitTerm(HMODULE hmod, ULONG flag) {
  if (flag == 0) gifModule = hmod;
  return 1;
}

extern "C" OS2_EXPORT const ORDINAL _DLL_Ordinals[] = {
    {1, "GIF_IOProc_Entry"},
    {0, nullptr},
};
