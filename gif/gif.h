/* QUARDEN: the GIF image I/O procedure of MMIO.
 *
 * The codec stages (the file's reader, header, LZW decoder, read path, LZW
 * encoder, writer, colour reduction) are plain functions over byte buffers:
 * the caller owns every buffer and every working table, so they run and are
 * tested without the platform. The entry (ioproc.cpp) binds them to MMIO and the child
 * storage procedure. */
#ifndef QUARDEN_GIF_H
#define QUARDEN_GIF_H

#include <os2/mmio.h>

#include <cstddef>
#include <cstdint>
#include <span>

/* The colour table as blue, green, red in the low three bytes of a word. */
struct BgrTable {
  uint32_t entry[256];
  BgrTable() = default;
  explicit BgrTable(const BYTE* colourTable);
};

/* ---- The instance of one open file ------------------------------------ */
/* Hung in MMIOINFO's pExtraInfoStruct from MMIOM_OPEN to MMIOM_CLOSE. Sizes
 * and positions are 64-bit so that no product of a file's dimensions wraps. */
struct GifInstance {
  BYTE* imageIndices;       /* reading, translated: the decoded indices, in stored row order */
  BYTE* writeData;          /* writing, translated: the application's bitmap */
  USHORT imageWidth, imageHeight; /* reading, translated: the first image's size */
  BOOL interlaced;          /* reading, translated: imageIndices hold the four passes */
  BgrTable bgr;             /* reading, translated: colourTable as the bitmap's pixels */
  BYTE colourTable[768];    /* 256 × red, green, blue */
  uint64_t position;        /* offset in the translated data */
  uint64_t rowBytes;        /* writing: bytes a row, before rounding */
  uint64_t paddedRowBytes;  /* writing: rowBytes rounded up to 4 */
  uint64_t imageSize;       /* bytes of translated data */
  ULONG headerSet;          /* 1 once a header has been transferred */
  HMMIO childFile;          /* the storage procedure's open file */
  BYTE nativeHeader[791];   /* the GIF header in file layout */
  MMIMAGEHEADER imageHeader;
};

/* ---- Reading a file front to back ------------------------------------ */
/* Where a reader's bytes come from: the next bytes of the file into buffer,
 * at most count; fewer only at the end of the file or on a read error. */
struct GifSource {
  uint64_t (*read)(void* context, BYTE* buffer, uint64_t count);
  void* context;
};

/* A bounded window over a file read front to back, so that no stage holds
 * more of the file than its window. The caller owns the window's buffer. A
 * reader over bytes already in memory has no source: its window is them. */
struct GifReader {
  GifSource source;
  BYTE* buffer;      /* where refills land */
  size_t capacity;
  const BYTE* bytes; /* the window: bytes[at, end) are not yet taken */
  size_t at, end;
  uint64_t offset;   /* file offset of bytes[at] */
  bool ended;        /* the source has given its last byte */
};
GifReader GifFileReader(GifSource source, std::span<BYTE> buffer);
GifReader GifMemoryReader(std::span<const BYTE> bytes);

/* Makes at least count bytes (at most the capacity) stand in the window;
 * false when the file ends first. */
[[nodiscard]] bool GifReaderHave(GifReader* in, size_t count);
/* The next byte, or false at the end of the file. */
[[nodiscard]] bool GifReadByte(GifReader* in, BYTE* byte);
/* The next count bytes into out (count at most the capacity), or false. */
[[nodiscard]] bool GifReadBytes(GifReader* in, BYTE* out, size_t count);
/* Passes over count bytes, or false when the file ends first. */
[[nodiscard]] bool GifSkipBytes(GifReader* in, uint64_t count);
/* Passes over a chain of data sub-blocks up to and with its terminator. */
[[nodiscard]] bool GifSkipSubBlocks(GifReader* in);

/* Why the first image cannot be read, if it cannot. */
enum GifFault : BYTE {
  kGifReadable = 0,
  kGifTruncated, /* the file ends before the image is whole */
  kGifDamaged,   /* bytes that are no GIF: a block of no kind, the trailer first, codes the decoder cannot follow */
};

/* ---- The GIF file's start --------------------------------------------- */
inline constexpr ULONG kNativeHeaderLength = 791;  /* screen, 256-entry table, descriptor */
inline constexpr ULONG kImageHeaderLength = sizeof(MMIMAGEHEADER);
inline constexpr size_t kColourTableBytes = 768;
inline constexpr size_t kScreenDescriptorBytes = 13;

/* Offsets in the native header. */
inline constexpr size_t kNativeScreenFlags = 10;
inline constexpr size_t kNativeImageLeft = 782;
inline constexpr size_t kNativeImageWidth = 786;
inline constexpr size_t kNativeImageHeight = 788;

/* What the parse of a file's start found: the first image descriptor. */
struct GifStart {
  USHORT width;        /* the first image's; 0 when no descriptor was found */
  USHORT height;
  bool interlaced;
  GifFault fault;      /* why no whole descriptor was found */
  uint64_t dataOffset; /* file offset just behind what the parse consumed */
};

/* Reads the header, the global table, the extension blocks before the first
 * image (passed over by their sub-block chains) and that image's descriptor
 * and local table. Fills nativeHeader (791 bytes) and colourTable (768
 * bytes: the table in force for the first image, entries it lacks zero).
 * Answers false when the file does not begin with 10 bytes "GIF...". */
[[nodiscard]] bool ReadGifStart(GifReader* in, BYTE* nativeHeader, BYTE* colourTable,
                                GifStart* start);
/* The same over the first bytes of a file, in memory. */
[[nodiscard]] bool ParseGifStart(std::span<const BYTE> head, BYTE* nativeHeader, BYTE* colourTable,
                   GifStart* start);

/* Fills the translated header of a file opened for reading. */
void FillImageHeader(MMIMAGEHEADER* header, USHORT width, USHORT height);

/* Identification: head10 = 10 bytes read at the handle's position, rest =
 * the bytes that follow them (3 are looked at). */
bool IdentifyGifStart(std::span<const BYTE> head10, std::span<const BYTE> rest);

/* ---- The LZW decoder -------------------------------------------------- */
/* Codes are at most 12 bits long: a code table, the decoder's and the
 * encoder's, holds 4096 of them. */
inline constexpr unsigned kLzwTableSize = 4096;
/* Every code fetch reads four bytes; the gathered run is followed by this
 * many bytes so that the last fetch stays inside the buffer. */
inline constexpr size_t kLzwFetchPad = 4;
/* The compressed data are gathered from the sub-blocks in runs of this many
 * bytes as the decoder needs them. */
inline constexpr size_t kLzwRunBytes = 64 * 1024;

/* The working state of one decoding, owned by its caller. Every string of
 * the table was written to the output once already: the one a new code
 * defines is the previous string followed by the first byte of the next,
 * which is exactly where the previous string stands. So an entry is where
 * its string stands in the output, a code is decoded by copying that
 * earlier occurrence, and no string stack is needed. */
struct LzwDecoder {
  uint64_t entry[kLzwTableSize];          /* a string's start in the output | its length << 32 */
  BYTE run[kLzwRunBytes + kLzwFetchPad];  /* compressed bytes without their length bytes */
};

/* Decodes the image data at the reader (from the minimum code size byte)
 * into pixels.size() indices in stored row order, then reads on to the
 * terminator of the sub-blocks. Minimum code sizes 1 to 8 are taken. On a
 * fault the output is undefined, but nothing outside it was written. */
GifFault LzwDecode(GifReader* in, LzwDecoder* decoder, std::span<BYTE> pixels);

/* ---- The read path ---------------------------------------------------- */
struct BitmapLayout {
  uint64_t stride;    /* bytes of one bottom-up BGR row, a multiple of 4 */
  uint64_t imageSize; /* 3 × h × pw, pw = w rounded up to w + 1 unless w is a multiple of 8 */
};
BitmapLayout ReadBitmapLayout(USHORT width, USHORT height);

/* The memory test of an open or a SETHEADER: 3 × w × h pixel bytes times 3.75. */
bool EnoughMemoryFor(ULONG available, USHORT width, USHORT height);

/* The bytes [offset, offset + out.size()) of the bitmap that IndicesToBitmap
 * makes, made from the indices alone: a translated read makes what it
 * delivers, so that the bitmap is never held whole. Interlaced indices are
 * in their stored order (the four passes one after the other); the bitmap
 * is in picture order. The range lies within the image's size. */
void ReadBitmapBytes(std::span<const BYTE> indices, USHORT width, USHORT height, bool interlaced,
                     const BgrTable& bgr, uint64_t offset, std::span<BYTE> out);

/* Looks the top-down indices up in the colour table and writes the bitmap
 * bottom-up as blue, green, red with each row filled to its stride with
 * zero bytes, and zero bytes after the last row up to the buffer's end. */
void IndicesToBitmap(std::span<const BYTE> indices, USHORT width, USHORT height,
                     const BYTE* colourTable, std::span<BYTE> bitmap, bool interlaced = false);

/* ---- The LZW encoder -------------------------------------------------- */
/* The encoder's working tables, owned by the caller of one encoding. The
 * strings of the dictionary are found by (prefix code, byte) through a hash
 * table sixteen times the dictionary's size, so that nearly every search
 * ends at its first slot: a slot holds a code (0 when empty, as no string
 * has code 0) and pair[code] the string's prefix << 8 | byte. A reset
 * empties just the slots that the last table filled. */
inline constexpr unsigned kLzwHashBits = 16;
inline constexpr unsigned kLzwHashSlots = 1u << kLzwHashBits;
struct LzwEncoder {
  USHORT slot[kLzwHashSlots];
  ULONG pair[kLzwTableSize];
  USHORT filled[kLzwTableSize];  /* the slot of each code */
};

/* The most bytes the image data of a picture of this many pixels can take,
 * from the minimum code size byte to the trailer. */
uint64_t LzwEncodedBound(uint64_t pixels);

/* Rows of one index a pixel, as they lie in a buffer: stride bytes apart,
 * the top row first or (bottomUp) last. */
struct IndexRows {
  std::span<const BYTE> bytes;
  uint64_t width, height, stride;
  bool bottomUp;
};

/* Encodes the indices, top row first, as GIF image data: the minimum code
 * size 8, 255-byte sub-blocks (the last one filled with zero bytes), the
 * terminator and the trailer. out must hold LzwEncodedBound(width × height)
 * bytes; answers the bytes written, 0 when a buffer is too small. */
uint64_t LzwEncode(const IndexRows& rows, LzwEncoder* encoder, std::span<BYTE> out);
/* The same for indices that follow each other in one run. */
uint64_t LzwEncode(std::span<const BYTE> indices, LzwEncoder* encoder, std::span<BYTE> out);

/* Where the image data go as they are made, so that an encoding needs room
 * for a piece of its stream only: the buffer (at least kLzwOutputMin bytes)
 * is handed to drain whenever it fills, and at the end; drain answers false
 * when it could not take the bytes, which ends the encoding. */
inline constexpr size_t kLzwOutputMin = 1024;
struct LzwOutput {
  std::span<BYTE> buffer;
  bool (*drain)(void* context, const BYTE* bytes, uint64_t count);
  void* context;
};
/* Encodes as above into the output; answers the bytes made, 0 when drain
 * failed or the buffer is too small. */
uint64_t LzwEncode(const IndexRows& rows, LzwEncoder* encoder, LzwOutput* out);

/* ---- The writer ------------------------------------------------------- */
/* Whether a translated header describes a bitmap the writer takes. */
bool WriterTakesHeader(const MMIMAGEHEADER* header);

/* The 13-byte screen descriptor written at SETHEADER. */
void BuildScreenDescriptor(ULONG cx, ULONG cy, BYTE* out13);

/* Row bytes of the application's bitmap, before and after rounding to 4. */
uint64_t WriteRowBytes(ULONG cx, USHORT bitCount);
uint64_t PaddedRowBytes(uint64_t rowBytes);

/* Turns a bottom-up 1-, 4- or 8-bit bitmap into top-down indices, one a
 * pixel: high nibble first, eight pixels a byte high bit first. */
void UnpackIndices(std::span<const BYTE> bitmap, ULONG width, ULONG height, USHORT bitCount,
                   std::span<BYTE> indices);

/* The colour table and image descriptor that precede the image data. */
inline constexpr size_t kImagePrologueBytes = kColourTableBytes + 10;
void BuildImagePrologue(const BYTE* colourTable, USHORT width, USHORT height, BYTE* out);

/* ---- Colour reduction ------------------------------------------------- */
struct ColourBox {
  BYTE low[3], high[3]; /* inclusive ranges on axes 0 (blue), 1 (green), 2 (red) */
  LONG pixels;
  LONG colours;
};

struct PaletteEntry {
  BYTE red, green, blue;
  BYTE box;
};

/* Method code bits: 0–1 box choice, 2–3 palette order, 4 box colour,
 * 5–6 split rule. The writer uses method 3. */
inline constexpr ULONG kWriterMethod = 3;

/* The working tables of one reduction, owned by its caller. */
struct Quantizer {
  USHORT histogram[32768];  /* saturating counts by cell key, as the median cut sees them */
  ULONG counts[32768];      /* exact counts of the pixel pass (w × h < 2^32) */
  BYTE entryOf[32768];      /* the inverse map: each cell's palette entry */
  ColourBox boxes[256];
  PaletteEntry palette[256];
  ULONG boxCount;
};

/* Median cut over q->histogram: builds the boxes and the sorted palette,
 * answers the number of occupied cells. */
ULONG MedianCut(Quantizer* q, ULONG colours, ULONG method);

/* Reduces a 24-bit bitmap (rows of stride bytes, blue, green, red) to
 * indices into the palette of at most 2^depth colours, which is left in
 * q->palette (q->boxCount entries; the rest zero). The indices keep the
 * bitmap's row order, width bytes a row; they may be written over the
 * bitmap itself (the same bytes), as each lands at or before its pixel. */
void ReduceColours(std::span<const BYTE> bitmap, ULONG width, ULONG height, uint64_t stride,
                   ULONG depth, Quantizer* q, std::span<BYTE> indices);

/* The palette as a GIF colour table: 256 × red, green, blue. */
void PaletteToColourTable(const Quantizer* q, BYTE* colourTable);

#endif
