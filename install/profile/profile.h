/* The text profile engine: one whole INI-like text file held in one memory
 * buffer, looked up and edited in place.
 *
 * The text is 8-bit, NUL-terminated and always holds the end-of-file mark
 * 0x1A; the line functions stop at the first mark, write-back writes
 * everything up to the NUL. Lines end with any run of CR and LF; ';' starts a
 * comment line; a line holding both '[' and ']' is a section header; every
 * other line is key=value. Names match without regard to ASCII case.
 *
 * A text buffer is made by the engine (ProfileOpen, or ProfileInitText over a
 * block of the caller's) and carries its own capacity just in front of the
 * text, so edits know their room from the text pointer alone, as the profile
 * service hands it over. The read functions keep no state of their own, so
 * one text may be read by several threads at once. */
#ifndef KEL_PROFILE_H
#define KEL_PROFILE_H

#include <os2/doscalls.h>

#define PROFILE_EOF_MARK '\x1A'

/* Limits of a line and of the names in it, as the engine reads them. */
#define PROFILE_LINE_MAX 255     /* characters of one line; a longer line is read cut */
#define PROFILE_SECTION_MAX 125  /* characters of a section name */
#define PROFILE_KEY_MAX 122      /* characters of a key name */
#define PROFILE_VALUE_SIZE 256   /* bytes of the value buffer of ProfileGetString */

/* Room of a loaded text: file size + 8192, and 16384 in all below 4096. */
#define PROFILE_SMALL_FILE 4096
#define PROFILE_SMALL_ROOM 16384
#define PROFILE_SPARE_ROOM 8192
#define PROFILE_MAX_FILE 655360  /* a larger file is refused with 111 */

/* Bytes in front of the text that record its capacity (ProfileInitText). */
#define PROFILE_TEXT_HEADER 16

/* The handle field after a failed open: no close acts on it. */
#define PROFILE_NO_HANDLE ((HFILE)-1)

/* Results of the lookups and edits. */
#define PROFILE_FOUND 0
#define PROFILE_NO_SECTION 1
#define PROFILE_NO_KEY 2
#define PROFILE_REFUSED 2      /* ProfileSetString: the edit would break the file */
#define PROFILE_INCOMPLETE 4   /* ProfileListKeys: a key did not fit */

/* One open profile: its text, the file's size at open, the open file. */
typedef struct _ProfileBuffer {
  PSZ text;
  ULONG size;
  HFILE handle;
} ProfileBuffer;

/* Opens the file (open mode: access and sharing flags), reads it whole into
 * a new text buffer and gives it a final mark and line end. Answers 0, 2 (no
 * such file), 8 (size query or memory), 111 (larger than 655360 bytes; the
 * handle is returned) or the platform's open, name or read code (after a
 * failure to learn the full name of a file opened for writing the handle is
 * returned, after a read failure the buffer and handle, for ProfileClose). */
[[nodiscard]] APIRET ProfileOpen(PCSZ name, ULONG mode, ProfileBuffer* profile);

/* The bytes of room ProfileOpen gives a file of fileSize bytes. */
ULONG ProfileRoomFor(ULONG fileSize);

/* Lays a text over the caller's block of blockSize bytes: the capacity
 * header, then count bytes copied from bytes, and the same final mark and
 * line end as ProfileOpen gives. Answers the text, or NULL when the block
 * cannot hold header, bytes, mark, line end and NUL. ProfileOpen uses it on
 * the memory it allocates; tests and benchmarks use it on plain buffers. */
PSZ ProfileInitText(void* block, ULONG blockSize, const char* bytes, ULONG count);

/* Bytes the text may occupy, its NUL included (0: not an engine text). */
ULONG ProfileTextCapacity(PCSZ text);

/* Looks key up in section. value (PROFILE_VALUE_SIZE bytes) receives the
 * value, *linePointer the start of the key's line (NULL unless found).
 * Answers 0 found, 1 no such section, 2 no such key. */
[[nodiscard]] ULONG ProfileGetString(PCSZ text, PCSZ section, PCSZ key, PCSZ* linePointer,
                                     PSZ value);

/* Sets key in section to value, creating the section (its header lower
 * case, at the end) and the key (indented by two blanks, after the section's
 * last line) when missing; an empty key only makes sure the section exists.
 * Answers 0; 2 for a name or value that would break the file (a key with
 * blanks, '=', brackets that make its line a header, names too long, CR, LF
 * or the mark anywhere); 111 when the text would outgrow its
 * buffer. A refused edit leaves the text as it was. */
[[nodiscard]] ULONG ProfileSetString(PSZ text, PCSZ section, PCSZ key, PCSZ value);

/* Deletes key's line, or with key NULL the whole section up to the next
 * header. Answers 0 deleted, 1 no such section, 2 no such key. */
[[nodiscard]] ULONG ProfileDelete(PSZ text, PCSZ section, PCSZ key);

/* Appends the keys of section, each followed by one blank, to the string in
 * list, a buffer of capacity bytes (its NUL included) that the caller has
 * initialised. Answers 0, 1 (no such section, or no key line in it) or 4
 * (a key did not fit and is missing from the list). */
[[nodiscard]] ULONG ProfileListKeys(PCSZ text, PCSZ section, PSZ list, ULONG capacity);

/* Replaces the file by the text and closes it. A text ProfileOpen read
 * from a file open for writing replaces it whole (the old file or the new
 * one, on disk); any other is written over the file from its start (and a
 * file open for reading only refuses it). Answers 0,
 * 112 when fewer bytes were written, or the first failing call's code: the
 * file then stays open and as it was, unless the failure is the last step,
 * the replacement itself, after which the file is closed (and as it was). */
[[nodiscard]] APIRET ProfileWriteBack(HFILE handle, PSZ text);

/* Closes the file unless write-back closed it already (then 6) and releases
 * the text (a NULL text is passed over). Answers the close's result. */
[[nodiscard]] APIRET ProfileClose(HFILE handle, PSZ text);

#endif
