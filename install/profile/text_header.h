/* The record the engine keeps just in front of each text it lays out: the
 * text's capacity, whether the engine allocated it, whether write-back has
 * closed its file, and the file's bytes from a NUL inside it on (the tail,
 * kept at the end of the buffer, beyond the capacity, and written back
 * behind the text). A text read from a file opened for writing also carries
 * the file's full name, behind the tail, so that write-back can replace the
 * file whole.
 * Read and written with memcpy, as a caller's block need not be aligned. */
#ifndef KEL_PROFILE_TEXT_HEADER_H
#define KEL_PROFILE_TEXT_HEADER_H

#include "profile/profile.h"

#include <cstring>

#define PROFILE_TEXT_MAGIC 0x4650524BUL  /* "KRPF" */
#define PROFILE_TEXT_ALLOCATED 0x0001    /* from DosAllocMem: ProfileClose frees it */
#define PROFILE_TEXT_CLOSED 0x0002       /* write-back closed the file */
#define PROFILE_TEXT_NAMED 0x0004        /* the file's name lies at text + capacity + tail */

typedef struct _ProfileTextHeader {
  ULONG magic;
  ULONG capacity;  /* bytes the text may occupy, its NUL included */
  ULONG flags;
  ULONG tail;      /* bytes of the tail, which lies at text + capacity */
} ProfileTextHeader;
static_assert(sizeof(ProfileTextHeader) == PROFILE_TEXT_HEADER, "the text header's room");

inline bool ProfileReadHeader(PCSZ text, ProfileTextHeader* header) {
  if (!text) return false;
  memcpy(header, text - PROFILE_TEXT_HEADER, sizeof *header);
  return header->magic == PROFILE_TEXT_MAGIC;
}

inline void ProfileWriteHeader(PSZ text, const ProfileTextHeader& header) {
  memcpy(text - PROFILE_TEXT_HEADER, &header, sizeof header);
}

#endif
