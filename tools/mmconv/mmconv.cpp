// mmconv: converts pictures through MMIO. GIF goes through the "GIF " I/O
// procedure (found in MMIO's registry, or installed for this run with -p);
// BMP and PPM are read and written here.
//
//   mmconv [-p MODULE[:ENTRY]] INPUT OUTPUT
//   mmconv [-p MODULE[:ENTRY]] -i FILE
//   mmconv [-p MODULE[:ENTRY]] -l
#include <os2/doscalls.h>
#include <os2/mmio.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "picture.h"

namespace {

const FOURCC kGif = mmioFOURCC('G', 'I', 'F', ' ');

enum class Format { Gif, Bmp, Ppm, Unknown };

Format FormatOf(const std::string& name) {
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return Format::Unknown;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (ext == "gif") return Format::Gif;
  if (ext == "bmp") return Format::Bmp;
  if (ext == "ppm") return Format::Ppm;
  return Format::Unknown;
}

int Fail(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "mmconv: %s: %s\n", file.c_str(), reason.c_str());
  return 1;
}

std::string MmioReason(const char* what, ULONG code) {
  return std::string(what) + " (MMIO error " + std::to_string(code) + ")";
}

std::string DosReason(const char* what, APIRET code) {
  return std::string(what) + " (error " + std::to_string(code) + ")";
}

// ---- Whole files through the platform's file calls ----------------------
std::string ReadWholeFile(const std::string& name, std::vector<BYTE>* bytes) {
  HFILE file = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(name.c_str(), &file, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, nullptr);
  if (rc != NO_ERROR) return DosReason("cannot open", rc);
  FILESTATUS3 status;
  rc = DosQueryFileInfo(file, FIL_STANDARD, &status, sizeof status);
  if (rc == NO_ERROR) {
    bytes->resize(status.cbFile);
    ULONG got = 0;
    rc = DosRead(file, bytes->data(), status.cbFile, &got);
    if (rc == NO_ERROR && got != status.cbFile) rc = ERROR_READ_FAULT;
  }
  DosClose(file);
  return rc == NO_ERROR ? std::string() : DosReason("cannot read", rc);
}

std::string WriteWholeFile(const std::string& name, const std::vector<BYTE>& bytes) {
  HFILE file = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(name.c_str(), &file, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                      OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE, nullptr);
  if (rc != NO_ERROR) return DosReason("cannot create", rc);
  ULONG put = 0;
  rc = DosWrite(file, bytes.data(), ULONG(bytes.size()), &put);
  if (rc == NO_ERROR && put != bytes.size()) rc = ERROR_DISK_FULL;
  APIRET closed = DosClose(file);
  if (rc == NO_ERROR) rc = closed;
  return rc == NO_ERROR ? std::string() : DosReason("cannot write", rc);
}

// ---- GIF through MMIO ------------------------------------------------------
std::string ReadGif(const std::string& name, Picture* p) {
  MMIOINFO info{};
  info.fccIOProc = kGif;
  info.ulTranslate = MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER;
  HMMIO h = mmioOpen(const_cast<PSZ>(name.c_str()), &info, MMIO_READ | MMIO_DENYWRITE);
  if (!h) return MmioReason("cannot open as a GIF image", info.ulErrorRet);
  MMIMAGEHEADER header;
  LONG got = 0;
  ULONG rc = mmioGetHeader(h, &header, sizeof header, &got, 0, 0);
  if (rc != 0 || got != LONG(sizeof header)) {
    ULONG error = rc ? rc : mmioGetLastError(h);
    mmioClose(h, 0);
    return MmioReason("cannot read the image header", error);
  }
  const BITMAPINFOHEADER2& bmp = header.mmXDIBHeader.BMPInfoHeader2;
  p->width = bmp.cx;
  p->height = bmp.cy;
  p->bitCount = 24;
  p->palette.assign(768, 0);
  p->rows.resize(p->Stride() * p->height);
  uint64_t done = 0;
  while (done < p->rows.size()) {
    LONG piece = LONG(std::min<uint64_t>(p->rows.size() - done, 1u << 30));
    LONG n = mmioRead(h, reinterpret_cast<PCHAR>(p->rows.data() + done), piece);
    if (n <= 0) {
      ULONG error = mmioGetLastError(h);
      mmioClose(h, 0);
      return MmioReason("cannot read the image data", error);
    }
    done += ULONG(n);
  }
  mmioClose(h, 0);
  return {};
}

std::string WriteGif(const std::string& name, const Picture& p) {
  MMIOINFO info{};
  info.fccIOProc = kGif;
  info.ulTranslate = MMIO_TRANSLATEDATA | MMIO_TRANSLATEHEADER;
  HMMIO h = mmioOpen(const_cast<PSZ>(name.c_str()), &info, MMIO_CREATE | MMIO_WRITE);
  if (!h) return MmioReason("cannot create the GIF image", info.ulErrorRet);
  MMIMAGEHEADER header{};
  header.ulHeaderLength = sizeof header;
  header.ulContentType = MMIO_IMAGE_PHOTO;
  header.ulMediaType = MMIO_MEDIATYPE_IMAGE;
  BITMAPINFOHEADER2& bmp = header.mmXDIBHeader.BMPInfoHeader2;
  bmp.cbFix = sizeof bmp;
  bmp.cx = p.width;
  bmp.cy = p.height;
  bmp.cPlanes = 1;
  bmp.cBitCount = p.bitCount;
  bmp.cbImage = ULONG(p.rows.size());
  for (int i = 0; i < 256; ++i)
    header.bmiColors[i] = RGB2{p.palette[3 * i + 2], p.palette[3 * i + 1], p.palette[3 * i], 0};
  LONG written = 0;
  ULONG rc = mmioSetHeader(h, &header, sizeof header, &written, 0, 0);
  if (rc != 0 || written != LONG(sizeof header)) {
    ULONG error = rc ? rc : mmioGetLastError(h);
    mmioClose(h, 0);
    return MmioReason("the GIF procedure refused the image header", error);
  }
  uint64_t done = 0;
  while (done < p.rows.size()) {
    LONG piece = LONG(std::min<uint64_t>(p.rows.size() - done, 1u << 30));
    LONG n = mmioWrite(h, reinterpret_cast<const CHAR*>(p.rows.data() + done), piece);
    if (n <= 0) {
      ULONG error = mmioGetLastError(h);
      mmioClose(h, 0);
      return MmioReason("cannot write the image data", error);
    }
    done += ULONG(n);
  }
  USHORT closed = mmioClose(h, 0);
  if (closed != 0) return MmioReason("cannot finish the GIF image", closed);
  return {};
}

// ---- The commands ------------------------------------------------------------
std::string InstallProcedure(const std::string& argument) {
  // MODULE[:ENTRY]; a colon right after a drive letter belongs to the path.
  std::string module = argument, entry = "GIF_IOProc_Entry";
  size_t colon = argument.find_last_of(':');
  if (colon != std::string::npos && colon > 1) {
    module = argument.substr(0, colon);
    entry = argument.substr(colon + 1);
  }
  CHAR failed[CCHMAXPATH] = {};
  HMODULE hmod = 0;
  if (APIRET rc = DosLoadModule(failed, sizeof failed, module.c_str(), &hmod))
    return module + ": " + DosReason("cannot load the module", rc);
  PFN proc = nullptr;
  if (APIRET rc = DosQueryProcAddr(hmod, 0, entry.c_str(), &proc))
    return module + ": " + DosReason(("no entry " + entry).c_str(), rc);
  mmioInstallIOProc(kGif, reinterpret_cast<PMMIOPROC>(reinterpret_cast<void*>(proc)), MMIO_INSTALLPROC);
  return {};
}

std::string ReadPicture(const std::string& name, Picture* p) {
  switch (FormatOf(name)) {
    case Format::Gif: return ReadGif(name, p);
    case Format::Bmp:
    case Format::Ppm: {
      std::vector<BYTE> bytes;
      if (std::string e = ReadWholeFile(name, &bytes); !e.empty()) return e;
      return FormatOf(name) == Format::Bmp ? ParseBmp(bytes, p) : ParsePpm(bytes, p);
    }
    default: return "unknown picture format (use .gif, .bmp or .ppm)";
  }
}

int Convert(const std::string& input, const std::string& output) {
  const Format to = FormatOf(output);
  if (to == Format::Unknown) return Fail(output, "unknown picture format (use .gif, .bmp or .ppm)");
  Picture picture;
  if (std::string e = ReadPicture(input, &picture); !e.empty()) return Fail(input, e);

  // The picture is written under a temporary name and renamed at the end, so
  // a failure never leaves a partial OUTPUT behind.
  const std::string temporary = output + ".mmconv-partial";
  std::string e;
  if (to == Format::Gif) {
    e = WriteGif(temporary, picture);
  } else {
    e = WriteWholeFile(temporary, to == Format::Bmp ? BuildBmp24(picture) : BuildPpm(picture));
  }
  if (e.empty()) {
    APIRET rc = DosDelete(output.c_str());
    if (rc != NO_ERROR && rc != ERROR_FILE_NOT_FOUND) {
      e = DosReason("cannot replace the existing file", rc);
    } else if ((rc = DosMove(temporary.c_str(), output.c_str())) != NO_ERROR) {
      e = DosReason("cannot rename the finished file", rc);
    }
  }
  if (!e.empty()) {
    DosDelete(temporary.c_str());
    return Fail(output, e);
  }
  return 0;
}

std::string FourccText(FOURCC f) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += char(f >> (8 * i) ? (f >> (8 * i)) & 0xFF : ' ');
  return s;
}

std::string FormatName(MMFORMATINFO* info) {
  std::vector<CHAR> name(size_t(std::max<LONG>(info->lNameLength, 0)) + 1, 0);
  LONG got = 0;
  if (mmioGetFormatName(info, name.data(), &got, 0, 0) != 0) return "";
  return std::string(name.data(), size_t(std::max<LONG>(got, 0)));
}

int Identify(const std::string& name) {
  MMFORMATINFO format{};
  FOURCC storage = 0;
  if (ULONG rc = mmioIdentifyFile(const_cast<PSZ>(name.c_str()), nullptr, &format, &storage, 0, 0))
    return Fail(name, MmioReason("cannot identify the file", rc));
  if (format.ulIOProcType != MMIO_IOPROC_FILEFORMAT)
    return Fail(name, MmioReason("no file-format procedure takes this file", MMIOERR_IOPROC_NOT_FOUND));
  MMIOINFO info{};
  info.fccIOProc = format.fccIOProc;
  info.ulTranslate = MMIO_TRANSLATEHEADER;
  HMMIO h = mmioOpen(const_cast<PSZ>(name.c_str()), &info, MMIO_READ | MMIO_DENYWRITE);
  if (!h) return Fail(name, MmioReason("cannot open", info.ulErrorRet));
  MMIMAGEHEADER header{};
  LONG got = 0;
  ULONG rc = mmioGetHeader(h, &header, sizeof header, &got, 0, 0);
  mmioClose(h, 0);
  if (rc != 0 || got != LONG(sizeof header)) return Fail(name, MmioReason("cannot read the header", rc));
  const BITMAPINFOHEADER2& bmp = header.mmXDIBHeader.BMPInfoHeader2;
  std::printf("FourCC: %s\nFormat: %s\nWidth: %u\nHeight: %u\nBits: %u\n",
              FourccText(format.fccIOProc).c_str(), FormatName(&format).c_str(), bmp.cx, bmp.cy,
              unsigned(bmp.cBitCount));
  return 0;
}

int List() {
  MMFORMATINFO mask{};
  LONG count = 0;
  if (ULONG rc = mmioQueryFormatCount(&mask, &count, 0, 0))
    return Fail("MMIO", MmioReason("cannot list the I/O procedures", rc));
  // An empty registry is no failure; a line says so rather than nothing, so
  // that a user can tell an empty listing from a tool that printed nothing.
  if (count <= 0) {
    std::printf("No I/O procedures are known.\n");
    return 0;
  }
  std::vector<MMFORMATINFO> formats(static_cast<size_t>(count));
  LONG read = 0;
  if (ULONG rc = mmioGetFormats(&mask, count, formats.data(), &read, 0, 0))
    return Fail("MMIO", MmioReason("cannot list the I/O procedures", rc));
  static const struct {
    ULONG bit;
    const char* word;
  } kCaps[] = {{MMIO_CANREADTRANSLATED, "read-translated"},
               {MMIO_CANWRITETRANSLATED, "write-translated"},
               {MMIO_CANREADWRITETRANSLATED, "readwrite-translated"},
               {MMIO_CANREADUNTRANSLATED, "read"},
               {MMIO_CANWRITEUNTRANSLATED, "write"},
               {MMIO_CANREADWRITEUNTRANSLATED, "readwrite"},
               {MMIO_CANSEEKTRANSLATED, "seek-translated"},
               {MMIO_CANSEEKUNTRANSLATED, "seek"}};
  for (LONG i = 0; i < read; ++i) {
    MMFORMATINFO& f = formats[size_t(i)];
    char ext[sizeof f.szDefaultFormatExt + 1] = {};
    std::memcpy(ext, f.szDefaultFormatExt, sizeof f.szDefaultFormatExt);
    std::string caps;
    for (const auto& c : kCaps)
      if (f.ulFlags & c.bit) caps += (caps.empty() ? "" : ",") + std::string(c.word);
    std::printf("%s  %-28s  %-4s  %s\n", FourccText(f.fccIOProc).c_str(), FormatName(&f).c_str(), ext,
                caps.c_str());
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: mmconv [-p MODULE[:ENTRY]] INPUT OUTPUT\n"
               "       mmconv [-p MODULE[:ENTRY]] -i FILE\n"
               "       mmconv [-p MODULE[:ENTRY]] -l\n"
               "INPUT and OUTPUT are .gif, .bmp or .ppm files.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t at = 0;
  if (at < args.size() && args[at] == "-p") {
    if (at + 1 >= args.size()) return Usage();
    if (std::string e = InstallProcedure(args[at + 1]); !e.empty()) return Fail("-p", e);
    at += 2;
  }
  const size_t left = args.size() - at;
  if (left == 1 && args[at] == "-l") return List();
  if (left == 2 && args[at] == "-i") return Identify(args[at + 1]);
  if (left == 2 && args[at][0] != '-') return Convert(args[at], args[at + 1]);
  return Usage();
}
