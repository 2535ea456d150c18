// The file layer: an open phonebook as a buffered byte file.
//
// The phonebook walks make many small reads and seeks: a 2-byte item length,
// a heading, a seek past item 4. Here they cost no system call while they
// stay inside the 64 KiB buffer; the layer keeps the position itself and
// knows the size from the open, so neither is asked of the kernel per record.
// A file is opened either for reading (an input) or for writing (an output,
// which is written strictly in order and never sought).
//
// Errors: an operation that fails throws RunTimeError with its code and the
// routine named by the innermost IoPlace; only TryRead reports a failure by
// its result instead. The codes (base/exit_reasons.h):
//   100  a read delivered fewer bytes than asked
//   101  a write, or the flush of a close, could not write every byte
//   150  the disk is write-protected (read-only file system)
//   156  a seek to a negative position, or a position query that failed
//   162  the device reported a hardware fault (EIO)
// Memory is fixed: one buffer per open file, whatever the file's size.
#pragma once

#include <cstdint>

#include "base/short_string.h"
#include "platform/file_system.h"
#include "platform/run_context.h"

constexpr int kFileBufferSize = 64 * 1024;
// A refill keeps up to this much before the position, so that a job going
// back to the record it just read (to copy it, or to print its note) finds
// it still in the buffer rather than reading it from the disk again.
constexpr int kFileLookBehind = 16 * 1024;

// A job's files live in its own frame. A job that ends through an error
// unwinds past them, so the file lets go of itself there: an output keeps
// every byte written so far, and the layer never points into a dead frame.
struct PhonebookFile {
  PhonebookFile() = default;
  PhonebookFile(const PhonebookFile&) = delete;
  PhonebookFile& operator=(const PhonebookFile&) = delete;
  ~PhonebookFile();

  FileBackend* backend = nullptr;
  bool writing = false;
  int64_t size = 0;      // bytes in the file (for an output: written so far)
  int64_t pos = 0;       // current position
  int64_t bufStart = 0;  // file position of buf[0]
  int64_t bufLen = 0;    // bytes of buf that are valid (read) or pending (write)
  uint8_t buf[kFileBufferSize + kFileLookBehind];
};

// Name queries and opening; an open that fails returns false.
uint32_t FileAttributes(const ShortString& name);
bool OpenExisting(PhonebookFile& file, const ShortString& name);
bool CreateFile(PhonebookFile& file, const ShortString& name);
bool SameExistingFile(const ShortString& a, const ShortString& b);

// Reads `count` bytes at the position; the position moves past what was
// delivered. Fewer than asked (the end of the file) is error 100.
void BlockRead(PhonebookFile& file, void* bytes, int32_t count);
// BlockRead that returns false where BlockRead would throw, for the reads
// whose failure reads as nothing, as at the end of the file.
bool TryRead(PhonebookFile& file, void* bytes, int32_t count);
void BlockWrite(PhonebookFile& file, const void* bytes, int32_t count);
void Seek(PhonebookFile& file, int32_t position);
int32_t FilePosition(PhonebookFile& file);
bool AtEnd(const PhonebookFile& file);
int64_t FileSize(const PhonebookFile& file);
void CloseFile(PhonebookFile& file);

// Writes out what the open outputs hold in their buffers. Safe inside a
// signal handler: it only calls write(2) on buffers it finds consistent.
void FlushOpenOutputs(RunContext& run);
// Flushes and closes whatever a run left open: a job that ended through an
// error leaves its files as they stand, with every byte written so far.
void ReleaseOpenFiles();
