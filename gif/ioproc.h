// Inside QUARDEN: what the entry's stages share. Not part of any interface.
#ifndef QUARDEN_IOPROC_H
#define QUARDEN_IOPROC_H

#include <os2/doscalls.h>

#include "gif.h"

#include <utility>

/* The module's handle, kept at initialisation for its own resources. */
extern HMODULE gifModule;

/* Memory from the platform's page allocator, committed and zero-filled;
 * null for a size of 0 or one beyond what one block can hold. */
BYTE* GifAlloc(uint64_t size);
void GifFree(BYTE* p);

/* A block released when it goes out of scope. */
class GifBlock {
 public:
  explicit GifBlock(uint64_t size) : p_(GifAlloc(size)), size_(p_ ? size : 0) {}
  ~GifBlock() { GifFree(p_); }
  GifBlock(const GifBlock&) = delete;
  GifBlock& operator=(const GifBlock&) = delete;
  BYTE* get() const { return p_; }
  uint64_t size() const { return size_; }
  std::span<BYTE> span() const { return {p_, size_t(size_)}; }
  BYTE* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  BYTE* p_;
  uint64_t size_;
};

/* The child's byte channel: counts of any size, moved in pieces that fit a
 * LONG; the answer is the bytes moved. */
[[nodiscard]] uint64_t ChildRead(HMMIO child, BYTE* buffer, uint64_t count);
[[nodiscard]] uint64_t ChildWrite(HMMIO child, const BYTE* buffer, uint64_t count);
/* The child as the source of a reader: its bytes from where it stands. */
GifSource ChildSource(HMMIO child);
/* What a failed call on the child answers: the child's own error, or
 * fallback when it keeps none. */
[[nodiscard]] LONG ChildError(HMMIO child, LONG fallback);

/* The message handlers of the headers and the format queries. */
[[nodiscard]] LONG GifGetHeader(PMMIOINFO info, LONG_PTR buffer, LONG_PTR length);
[[nodiscard]] LONG GifSetHeader(PMMIOINFO info, LONG_PTR header, LONG_PTR length);
[[nodiscard]] LONG GifQueryHeaderLength(PMMIOINFO info);
[[nodiscard]] LONG GifIdentifyFile(LONG_PTR name, LONG_PTR handle);
[[nodiscard]] LONG GifGetFormatName(LONG_PTR buffer, LONG_PTR length);
[[nodiscard]] LONG GifGetFormatInfo(LONG_PTR formatInfo);

/* The work of an open for reading, from the child standing at the first
 * image's data, and of a close after a translated write; they answer 0 or
 * an error code for ulErrorRet (-1: a failure with none). */
[[nodiscard]] LONG GifReadImage(GifInstance* gif, const GifStart& start);
[[nodiscard]] LONG GifEncodeImage(GifInstance* gif);

#endif
