// The file layer: an open phonebook as a buffered byte file.
//
// The phonebook walks make many small reads and seeks: a 2-byte item length,
// a heading, a seek past item 4. Here they cost no system call while they
// stay inside the 64 KiB buffer; the layer keeps the position itself and
// knows the size from the open, so neither is asked of the kernel per record.
// A file is opened either for reading (an input) or for writing (an output,
// which is written strictly in order and never sought).
//
// Errors follow the program's I/O convention: an operation that fails leaves
// one pending error code, which the caller either checks (the run-time error
// report) or reads and clears with IoResult(). The codes:
//   100  a read delivered fewer bytes than asked
//   101  a write, or the flush of a close, could not write every byte
//   156  a seek to a negative position, or a position query that failed
//   150  the disk is write-protected (read-only file system)
//   162  the device reported a hardware fault (EIO)
// Memory is fixed: one buffer per open file, whatever the file's size.
#pragma once

#include <cstdint>

#include "app/short_string.h"
#include "platform/file_system.h"

constexpr int kFileBufferSize = 64 * 1024;
// A refill keeps up to this much before the position, so that a job going
// back to the record it just read (to copy it, or to print its note) finds
// it still in the buffer rather than reading it from the disk again.
constexpr int kFileLookBehind = 16 * 1024;

constexpr int kReadError = 100;
constexpr int kWriteError = 101;
constexpr int kWriteProtected = 150;
constexpr int kSeekError = 156;
constexpr int kHardwareFault = 162;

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

// The pending error code, read and cleared.
int IoResult();
// Leaves `code` pending unless an earlier error is still pending.
void SetIoError(int code);

// Name queries and opening. Failures leave an error code pending.
uint32_t FileAttributes(const ShortString& name);
bool OpenExisting(PhonebookFile& file, const ShortString& name);
bool CreateFile(PhonebookFile& file, const ShortString& name);
bool SameExistingFile(const ShortString& a, const ShortString& b);

// Reads `count` bytes at the position; returns the bytes delivered. Fewer
// than asked (the end of the file) leaves error 100 pending; the position
// moves past what was delivered.
int32_t BlockRead(PhonebookFile& file, void* bytes, int32_t count);
void BlockWrite(PhonebookFile& file, const void* bytes, int32_t count);
void Seek(PhonebookFile& file, int32_t position);
int32_t FilePosition(PhonebookFile& file);
bool AtEnd(const PhonebookFile& file);
int64_t FileSize(const PhonebookFile& file);
void CloseFile(PhonebookFile& file);

// Writes out what the open outputs hold in their buffers. Safe inside a
// signal handler: it only calls write(2) on buffers it finds consistent.
void FlushOpenOutputs();
// Flushes and closes whatever a run left open: a job that ended through an
// error leaves its files as they stand, with every byte written so far.
void ReleaseOpenFiles();

// Fault injection for tests: the k-th operation (counted from 1) of one kind
// fails, or, for reads and writes, moves only half of its bytes.
enum class IoOperation { kNone, kRead, kWrite, kSeek, kPosition, kClose };
struct FaultPlan {
  IoOperation operation = IoOperation::kNone;
  int64_t nth = 0;
  bool shortTransfer = false;
};
void SetFaultPlan(const FaultPlan& plan);
// How many operations of a kind ran since the last SetFaultPlan.
int64_t OperationCount(IoOperation operation);
