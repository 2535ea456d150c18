// The file layer: an open phonebook as a buffered byte file.
//
// The phonebook walks make many small reads and seeks: a 2-byte item length,
// a heading, a seek past item 4. Here they cost no system call while they
// stay inside the buffer; the layer keeps the position itself and knows the
// size from the open, so neither is asked of the kernel per record. A job
// may also look at bytes where they lie in the buffer (ViewBytes), so a
// record is read, compared and copied with no copy of its own.
// A file is opened either for reading (an input) or for writing (an output,
// which is written strictly in order and never sought).
//
// Errors: an operation that fails throws a Failure of kIo with its code and
// the errno value; the routine it is reported in is named where it is caught
// (NameRoutine, base/failure.h); the tolerant forms (TryRead,
// TryViewBytes) only accept running out at the end of the file. The codes
// (base/failure.h):
//   100  a read delivered fewer bytes than asked
//   101  a write, or the flush of a close, could not write every byte
//   150  the disk is write-protected (read-only file system)
//   156  a seek to a negative position
//   162  the device reported a hardware fault (EIO)
// Memory is fixed: one buffer per open file, allocated with the file,
// whatever the file's size. Positions and sizes are 64-bit throughout.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

#include "base/byte_span.h"
#include "base/failure.h"
#include "platform/file_system.h"
#include "platform/output_set.h"

// The most bytes one view may ask for: a record's length field and six
// items of the largest length, so a record's items always fit whole.
constexpr int64_t kMaxView = 4 + 6 * 65535;
// Reads fill the buffer this far past a view, so a walk of small records
// makes one read per large block.
constexpr int64_t kFileReadAhead = 128 * 1024;
constexpr int64_t kFileBufferSize = kMaxView + kFileReadAhead;
// An output writes in blocks of this size.
constexpr int64_t kWriteBlock = 128 * 1024;

// The run-time error number of a failed operation's errno value: the
// disk's own (150, 162), else `fallback`, the operation's.
int RunTimeCodeOf(int error, int fallback);

// A job's files live in its own frame; the buffer does not (it is allocated
// with the file, so the stack stays small). A job that ends through an error
// unwinds past them, so the file lets go of itself there, and an output
// that was not closed never takes its name. Only the file layer's functions
// below reach inside.
class PhonebookFile {
 public:
  PhonebookFile();
  PhonebookFile(const PhonebookFile&) = delete;
  PhonebookFile& operator=(const PhonebookFile&) = delete;
  ~PhonebookFile();

 private:
  friend int OpenExisting(FileSystem& files, PhonebookFile& file, std::string_view name);
  friend int CreateFile(FileSystem& files, OutputSet& outputs, PhonebookFile& file, std::string_view name);
  friend ByteSpan TryViewBytes(PhonebookFile& file, int64_t count);
  friend ByteSpan PeekBytes(PhonebookFile& file, int64_t count);
  friend void ReadAside(PhonebookFile& file, int64_t position, uint8_t* bytes, int64_t count);
  friend void BlockWrite(PhonebookFile& file, const void* bytes, int64_t count);
  friend uint8_t* ReserveWrite(PhonebookFile& file, int64_t count);
  friend void Seek(PhonebookFile& file, int64_t position);
  friend int64_t FilePosition(const PhonebookFile& file) { return file.pos; }
  friend bool AtEnd(const PhonebookFile& file) { return file.pos >= file.size; }
  friend int64_t FileSize(const PhonebookFile& file) { return file.size; }
  friend void CloseFile(PhonebookFile& file);

  int Open(FileSystem& files, std::string_view name, OutputSet* set);
  void Release();
  int Flush();
  int Refill(int64_t want);
  ByteSpan Window(int64_t count);

  std::unique_ptr<FileBackend> backend;
  OutputSet* outputs = nullptr;  // an output's set, which it joins when closed
  bool writing = false;
  int64_t size = 0;      // bytes in the file (for an output: written so far)
  int64_t pos = 0;       // current position
  int64_t bufStart = 0;  // file position of buf[0]
  int64_t bufLen = 0;    // bytes of buf that are valid (read) or pending (write)
  std::unique_ptr<uint8_t[]> buf;
};

// Name queries and opening, on the disk the caller gives; an open that
// fails returns the errno value (or kNotRegularFile), 0 when the file is open.
uint32_t FileAttributes(FileSystem& files, std::string_view name);
int OpenExisting(FileSystem& files, PhonebookFile& file, std::string_view name);
// An output is pending in `outputs` once closed: it takes its name when the
// run commits the set.
int CreateFile(FileSystem& files, OutputSet& outputs, PhonebookFile& file, std::string_view name);
// The output guard of both programs: true when the output `output` names the
// file that the reader opens for `input`, under any spelling, link or letter
// case, as the reader's own lookup finds it; such an output would be
// emptied before it is read, and is refused.
bool OutputReplacesInput(FileSystem& files, std::string_view output, std::string_view input);

// Reads `count` bytes at the position; the position moves past them.
// Fewer than asked (the end of the file) is error 100.
void BlockRead(PhonebookFile& file, void* bytes, int64_t count);
// BlockRead that returns false where the file ends first, for the reads
// whose shortness reads as nothing. A failed read still throws.
bool TryRead(PhonebookFile& file, void* bytes, int64_t count);
// The `count` bytes at the position (at most kMaxView), where they lie in
// the buffer; the position moves past them. Valid until the next operation
// on this file. Fewer than asked is error 100.
ByteSpan ViewBytes(PhonebookFile& file, int64_t count);
// ViewBytes that gives what the file holds of them, up to its end.
ByteSpan TryViewBytes(PhonebookFile& file, int64_t count);
// TryViewBytes that leaves the position where it is: a look at what lies
// ahead, valid until the next operation on this file.
ByteSpan PeekBytes(PhonebookFile& file, int64_t count);
// Copies the `count` bytes at `position` into `bytes` for a second reader
// of the file, leaving the position and the buffer as they are: from the
// buffer what it holds, the rest read from the file directly. Fewer than
// asked is error 100.
void ReadAside(PhonebookFile& file, int64_t position, uint8_t* bytes, int64_t count);
// The one loop that reads a range in pieces: [start, start + count) in
// views of `piece` bytes (at most kMaxView) and one of the rest, each handed
// to `take`. A piece the file cannot hold whole is error 100, before any
// of it is handed on. A `take` that returns false ends the loop there;
// otherwise the position is left at the range's end.
template <typename Take>
void ReadInPieces(PhonebookFile& file, int64_t start, int64_t count, int64_t piece, Take&& take);

void BlockWrite(PhonebookFile& file, const void* bytes, int64_t count);
// Room for the next `count` bytes of an output (at most kWriteBlock) in its
// buffer, counted as written: the caller fills it before the next operation
// on the file. A copy made there needs no buffer of its own.
uint8_t* ReserveWrite(PhonebookFile& file, int64_t count);
void Seek(PhonebookFile& file, int64_t position);
int64_t FilePosition(const PhonebookFile& file);
bool AtEnd(const PhonebookFile& file);
int64_t FileSize(const PhonebookFile& file);
// Closes the file. An output's bytes are then on the disk and it waits in
// its set for the run's commit; a failure abandons it.
void CloseFile(PhonebookFile& file);
// Commits the outputs (platform/output_set.h): the last step of a run. A
// failure is the run-time error of a close that failed.
void CommitOutputFiles(OutputSet& outputs);

template <typename Take>
void ReadInPieces(PhonebookFile& file, int64_t start, int64_t count, int64_t piece, Take&& take) {
  Seek(file, start);
  // Every turn moves on by a whole piece or throws, so the loop always ends.
  while (count > 0) {
    ByteSpan view = ViewBytes(file, count < piece ? count : piece);
    if constexpr (std::is_same_v<decltype(take(view)), bool>) {
      if (!take(view)) return;
    } else {
      take(view);
    }
    count -= static_cast<int64_t>(view.size());
  }
}
