// mmconv's files through the platform's file calls: an input by name or on
// standard input, an output that replaces its target in one step, and the
// words for the platform's and MMIO's error codes.
#ifndef MMCONV_FILES_H
#define MMCONV_FILES_H

#include <os2/doscalls.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

// "file not found (error 2)", "file not found (MMIO error 6521)": the words
// of a code with the code kept, as a user can look it up.
std::string DosReason(APIRET code);
std::string MmioReason(ULONG code);

// Rows and headers move in pieces of about this many bytes, so that no
// buffer of a picture's size is needed to convert it. A piece stays in the
// processor's cache between its reading and its writing, and a small one is
// fewer fresh pages to fault in: 64 KiB did better than 256 at every size.
inline constexpr uint64_t kPieceBytes = 64 * 1024;

// A picture to read: a file opened by name, or standard input ("-"), which
// is read whole into memory as it cannot be read twice.
class Input {
 public:
  Input() = default;
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Opens the file and reads its first bytes; answers the reason on failure.
  std::string Open(const std::string& name);
  const std::string& Name() const { return name_; }
  bool FromStandardInput() const { return name_ == "-"; }
  std::span<const BYTE> Head() const { return head_; }
  // The whole content of standard input (empty for a file).
  std::span<const BYTE> Memory() const { return memory_; }
  // Reads count bytes at offset; answers the reason when fewer are there.
  std::string ReadAt(uint64_t offset, BYTE* bytes, uint64_t count);
  uint64_t Size();
  // The whole file (standard input's content as it is).
  std::string ReadAll(std::vector<BYTE>* bytes);
  // Lets go of the file, as MMIO opens it by its name itself.
  void Close();

 private:
  std::string name_;
  HFILE file_ = 0;
  bool open_ = false;
  std::vector<BYTE> memory_;
  std::vector<BYTE> head_;
};

// Where a conversion goes. A file is written under a scratch name of its own
// in the target's folder and put in the target's place in one step when it
// is whole, so the target holds the old picture or the whole new one, never
// a part; a failed or abandoned output leaves nothing behind. "-" is
// standard output, written as the picture is made.
class Output {
 public:
  Output() = default;
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  std::string Open(const std::string& target);
  bool ToStandardOutput() const { return target_ == "-"; }
  const std::string& Target() const { return target_; }
  // The scratch file's name, for a writer that opens it itself (after
  // ReleaseHandle); empty for standard output.
  const std::string& ScratchName() const { return scratch_; }
  void ReleaseHandle();
  std::string Write(const BYTE* bytes, uint64_t count);
  // Puts the finished file in the target's place.
  std::string Commit();

 private:
  void Abandon();
  // The file is flushed to the disk as it is written, behind the writing,
  // so that the flush before it takes the target's place has only the last
  // piece left to wait for.
  void FlushBehind();
  APIRET StopFlushing();

  std::string target_, scratch_;
  HFILE file_ = 0;
  bool open_ = false, committed_ = false;
  uint64_t unflushed_ = 0;
  std::thread flusher_;
  std::atomic<bool> flushing_{false};
  APIRET flushError_ = NO_ERROR;  // the flusher's, read once it is joined
};

#endif
