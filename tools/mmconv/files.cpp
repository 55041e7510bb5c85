/*
 * Carries pictures in and out through the platform's file calls and turns error codes into text;
 * an empty string means success. Input serves reads from an open file or from a memory copy of
 * standard input. Output goes through Open, any number of Write calls and Commit, and drops its
 * scratch file if Commit did not succeed. A background thread flushes the same handle that Write
 * uses, so it is joined before the handle is closed.
 */
#include "files.h"

#include <os2/mmio.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "LongBounds.h"

namespace {

// The words of every code mmconv can meet; the platform's codes lie below
// MMIO's (6500 on), so one table holds both.
struct CodeWords {
  ULONG code;
  const char* words;
};
constexpr CodeWords kCodeWords[] = {
    {ERROR_FILE_NOT_FOUND, "file not found"},
    {ERROR_PATH_NOT_FOUND, "folder not found"},
    {ERROR_TOO_MANY_OPEN_FILES, "too many open files"},
    {ERROR_ACCESS_DENIED, "access denied"},
    {ERROR_INVALID_HANDLE, "invalid handle"},
    {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
    {ERROR_INVALID_DRIVE, "no such drive"},
    {ERROR_NOT_SAME_DEVICE, "not on the same drive"},
    {ERROR_WRITE_PROTECT, "the medium is write-protected"},
    {ERROR_NOT_READY, "the drive is not ready"},
    {ERROR_WRITE_FAULT, "write fault"},
    {ERROR_READ_FAULT, "read fault"},
    {ERROR_SHARING_VIOLATION, "in use by another program"},
    {ERROR_LOCK_VIOLATION, "locked by another program"},
    {ERROR_HANDLE_EOF, "the file ends too soon"},
    {ERROR_INVALID_PARAMETER, "invalid parameter"},
    {ERROR_OPEN_FAILED, "cannot be opened"},
    {ERROR_DISK_FULL, "disk full"},
    {ERROR_INVALID_NAME, "invalid name"},
    {ERROR_MOD_NOT_FOUND, "module not found"},
    {ERROR_PROC_NOT_FOUND, "no such entry in the module"},
    {ERROR_BAD_EXE_FORMAT, "not a module of this platform"},
    {ERROR_FILENAME_EXCED_RANGE, "name too long"},
    {ERROR_INIT_ROUTINE_FAILED, "the module's initialisation failed"},
    {MMIOERR_INVALID_PARAMETER, "invalid parameter"},
    {MMIOERR_INTERNAL_SYSTEM, "internal error of MMIO"},
    {MMIOERR_OUTOFMEMORY, "not enough memory"},
    {MMIOERR_INI_OPEN, "cannot open MMIO's registry"},
    {MMIOERR_INVALID_STRUCTURE, "invalid structure"},
    {MMIOERR_INVALID_BUFFER_LENGTH, "wrong buffer length"},
    {MMIOERR_INVALID_HANDLE, "invalid handle"},
    {MMIOERR_CANNOTREAD, "cannot read the file"},
    {MMIOERR_CANNOTWRITE, "cannot write the file"},
    {MMIOERR_CANNOTSEEK, "cannot seek in the file"},
    {MMIOERR_CANNOTEXPAND, "cannot make the file larger"},
    {MMIOERR_INVALID_FILENAME, "invalid file name"},
    {MMIOERR_FILE_NOT_FOUND, "file not found"},
    {MMIOERR_UNSUPPORTED_FUNCTION, "not supported by the procedure"},
    {MMIOERR_SEEK_BEFORE_BEGINNING, "seek before the beginning"},
    {MMIOERR_NO_BUFFER_OR_HEADER, "no buffer, or a header the procedure does not take"},
    {MMIOERR_NO_IOPROC, "no I/O procedure"},
    {MMIOERR_OPEN_FAILED, "cannot be opened"},
    {MMIOERR_DELETE_FAILED, "cannot be deleted"},
    {MMIOERR_INVALID_DLLNAME, "invalid module name"},
    {MMIOERR_INVALID_PROCEDURENAME, "invalid procedure name"},
    {MMIOERR_IOPROC_NOT_FOUND, "no file-format procedure takes this file"},
};

// A code without an entry still gives a usable answer: "error " and 9999 become "error 9999".
std::string Reason(const char* family, ULONG code) {
  const char* words = nullptr;
  for (const CodeWords& c : kCodeWords)
    if (c.code == code) words = c.words;
  std::string number = std::string(family) + std::to_string(code);
  return words ? std::string(words) + " (" + number + ")" : number;
}

// Repeats DosRead, since one call may bring fewer bytes than asked. The end of the file is no
// error here: the answer is empty and *got is below count, so each caller must compare the two if
// it needs everything.
std::string ReadFully(HFILE file, BYTE* bytes, uint64_t count, uint64_t* got) {
  *got = 0;
  while (*got < count) {
    // At most 1 GiB a call keeps the 64-bit remainder within a ULONG; 2.5 GiB takes at least three
    // calls.
    ULONG piece = ULONG(std::min<uint64_t>(count - *got, 1u << 30)), n = 0;
    if (APIRET rc = DosRead(file, bytes + *got, piece, &n)) return DosReason(rc);
    if (n == 0) break;
    *got += n;
  }
  return {};
}

constexpr uint64_t kHeadBytes = 4096;

// A flush behind the writing starts each time this much more is written:
// small outputs never start one.
constexpr uint64_t kFlushBehindBytes = 8 << 20;

}  // namespace

std::string DosReason(APIRET code) { return Reason("error ", code); }
std::string MmioReason(ULONG code) { return Reason("MMIO error ", code); }

// ---- Input ---------------------------------------------------------------------
Input::~Input() { Close(); }

std::string Input::Open(const std::string& name) {
  // Set first, because FromStandardInput judges by name_.
  name_ = name;
  if (FromStandardInput()) {
    BYTE piece[64 * 1024];
    for (;;) {
      ULONG n = 0;
      if (APIRET rc = DosRead(0, piece, sizeof piece, &n)) return DosReason(rc);
      if (n == 0) break;
      memory_.insert(memory_.end(), piece, piece + n);
    }
    head_.assign(memory_.begin(), memory_.begin() + std::min<size_t>(memory_.size(), kHeadBytes));
    return {};
  }
  ULONG action = 0;
  APIRET rc = DosOpen(name.c_str(), &file_, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, nullptr);
  // An open of a name that is not there says "open failed"; the user is
  // told what is missing.
  if (rc == ERROR_OPEN_FAILED) {
    // The query's own error replaces the vague one; if the query succeeds, the file exists and
    // "cannot be opened" stands.
    FILESTATUS3 status;
    APIRET why = DosQueryPathInfo(name.c_str(), FIL_STANDARD, &status, sizeof status);
    if (why != NO_ERROR) rc = why;
  }
  if (rc != NO_ERROR) return DosReason(rc);
  // Set before the head is read, so that Close still releases the handle if that read fails.
  open_ = true;
  head_.resize(kHeadBytes);
  uint64_t got = 0;
  std::string e = ReadFully(file_, head_.data(), head_.size(), &got);
  // A file of 100 bytes leaves a head of 100, not 4096 padded with zeros.
  head_.resize(got);
  return e;
}

std::string Input::ReadAt(uint64_t offset, BYTE* bytes, uint64_t count) {
  if (FromStandardInput()) {
    // Subtracting after the first test avoids the overflow that offset + count could have. With
    // 100 bytes held, offset 90 and count 20, 10 are left and the read is refused.
    if (offset > memory_.size() || memory_.size() - offset < count) return "the file ends too soon";
    std::memcpy(bytes, memory_.data() + offset, count);
    return {};
  }
  if (!open_) return DosReason(ERROR_INVALID_HANDLE);
  // The file pointer is a LONG: what lies past it is out of the file calls' reach.
  if (!FitsLong(offset)) return "too large: the data needed lie past the first 2 GiB of the file";
  ULONG at = 0;
  if (APIRET rc = DosSetFilePtr(file_, LONG(offset), FILE_BEGIN, &at)) return DosReason(rc);
  uint64_t got = 0;
  if (std::string e = ReadFully(file_, bytes, count, &got); !e.empty()) return e;
  return got == count ? std::string() : "the file ends too soon";
}

// Answers 0 for a closed file or a failed query as well as for an empty file.
uint64_t Input::Size() {
  if (FromStandardInput()) return memory_.size();
  FILESTATUS3 status;
  if (!open_ || DosQueryFileInfo(file_, FIL_STANDARD, &status, sizeof status) != NO_ERROR) return 0;
  return status.cbFile;
}

std::string Input::ReadAll(std::vector<BYTE>* bytes) {
  if (FromStandardInput()) {
    *bytes = memory_;
    return {};
  }
  // On a closed input Size gives 0, and ReadAt then reports the invalid handle rather than an
  // empty success.
  bytes->resize(Size());
  return ReadAt(0, bytes->data(), bytes->size());
}

void Input::Close() {
  if (open_) DosClose(file_);
  open_ = false;
}

// ---- Output --------------------------------------------------------------------
Output::~Output() {
  // This also covers a Commit that failed, since committed_ is set only at its end.
  if (!committed_) Abandon();
}

std::string Output::Open(const std::string& target) {
  target_ = target;
  if (ToStandardOutput()) return {};
  // A name no other run uses at the same time: created only where none is,
  // tried afresh on a clash. The starting number differs between runs and
  // threads so that clashes are rare.
  static std::atomic<ULONG> runs{0};
  ULONG ms = 0;
  DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
  // The multiplication spreads neighbouring millisecond counts over the whole number. The counter,
  // shifted into the top 12 bits, keeps 4096 successive opens in one millisecond apart.
  ULONG n = ms * 2654435761u ^ ULONG(reinterpret_cast<uintptr_t>(&runs) >> 4) ^ (runs++ << 20);
  for (int attempt = 0; attempt < 100; ++attempt, ++n) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08lx.partial", static_cast<unsigned long>(n));
    std::string scratch = target + suffix;
    ULONG action = 0;
    APIRET rc = DosOpen(scratch.c_str(), &file_, &action, 0, FILE_NORMAL,
                        OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS,
                        OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE, nullptr);
    if (rc == NO_ERROR) {
      scratch_ = scratch;
      open_ = true;
      return {};
    }
    FILESTATUS3 status;
    // Only a name that proves to be taken is worth another attempt. Other failures, such as a
    // missing folder, would repeat for each number.
    if (rc != ERROR_OPEN_FAILED || DosQueryPathInfo(scratch.c_str(), FIL_STANDARD, &status, sizeof status))
      return "cannot create a file in its folder: " + DosReason(rc);
  }
  return "cannot find a free scratch name in its folder";
}

// The join comes before the close because the flusher works on file_. scratch_ is kept, so Commit
// can still move the file and Abandon can still delete it.
void Output::ReleaseHandle() {
  (void)StopFlushing();  // a handle given up is written by someone else; its flush is theirs
  if (open_) DosClose(file_);
  open_ = false;
}

void Output::FlushBehind() {
  // unflushed_ is not reset here, so the next Write asks again.
  if (flushing_) return;  // the last flush is still at work; a later piece starts the next
  // A finished thread stays joinable until joined, and assigning over a joinable std::thread ends
  // the program.
  if (flusher_.joinable()) flusher_.join();
  unflushed_ = 0;
  flushing_ = true;
  flusher_ = std::thread([this] {
    // Keeps the first error. flushError_ needs no atomic, as flushers run one at a time and it is
    // read after a join.
    if (APIRET rc = DosResetBuffer(file_); rc != NO_ERROR && flushError_ == NO_ERROR) flushError_ = rc;
    flushing_ = false;
  });
}

// May be called repeatedly: without a thread to join it answers the error kept so far.
APIRET Output::StopFlushing() {
  if (flusher_.joinable()) flusher_.join();
  return flushError_;
}

std::string Output::Write(const BYTE* bytes, uint64_t count) {
  const HFILE file = ToStandardOutput() ? HFILE(1) : file_;
  uint64_t done = 0;
  while (done < count) {
    ULONG piece = ULONG(std::min<uint64_t>(count - done, 1u << 30)), n = 0;
    if (APIRET rc = DosWrite(file, bytes + done, piece, &n)) return DosReason(rc);
    // Writing nothing without an error would otherwise loop for ever.
    if (n == 0) return DosReason(ERROR_DISK_FULL);
    done += n;
  }
  // With pieces of 64 KiB the 128th reaches 8 MiB and starts a flush.
  if (!ToStandardOutput() && (unflushed_ += count) >= kFlushBehindBytes) FlushBehind();
  return {};
}

// Joins the flusher, closes the file and only then replaces the target. A failure at any step
// leaves the target to the old picture and the scratch file to the destructor.
std::string Output::Commit() {
  if (ToStandardOutput()) {
    committed_ = true;
    return {};
  }
  // A flush that failed behind the writing is this file's failure: the
  // final flush may not report the fault a second time.
  if (APIRET rc = StopFlushing()) return DosReason(rc);
  if (open_) {
    APIRET rc = DosClose(file_);
    // Cleared before the result is tested, so the destructor does not close the handle again.
    open_ = false;
    if (rc != NO_ERROR) return DosReason(rc);
  }
  if (APIRET rc = Os2ReplaceFile(scratch_.c_str(), target_.c_str()))
    return "cannot put the finished file in place: " + DosReason(rc);
  committed_ = true;
  return {};
}

// Closes before deleting, since an open file cannot be deleted. scratch_ is empty for standard
// output or when Open failed, and then nothing is deleted.
void Output::Abandon() {
  ReleaseHandle();
  if (!scratch_.empty()) DosDelete(scratch_.c_str());
}
