#include "platform/file_layer.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "base/failure.h"

namespace {

// A failed operation ends the job with the run-time error report; `error`
// is the errno value, 0 where the system gave none (a read cut short).
[[noreturn]] void FailWith(int fallback, int error = 0) { FailIo(RunTimeCodeOf(error, fallback), "", error); }

}  // namespace

int RunTimeCodeOf(int error, int fallback) {
  if (error == EROFS) return kWriteProtected;
  if (error == EIO) return kHardwareFault;
  return fallback;
}


PhonebookFile::PhonebookFile() : buf(new uint8_t[kFileBufferSize]) {}

PhonebookFile::~PhonebookFile() { Release(); }

// Opens an input or creates an output of `set`; a file opened again lets go
// of what it held first.
int PhonebookFile::Open(FileSystem& files, std::string_view name, OutputSet* set) {
  Release();
  int error = 0;
  backend = set ? files.Create(name, set->cleanup, &error) : files.OpenRead(name, &error);
  if (!backend) return error != 0 ? error : ENOENT;
  outputs = set;
  writing = set != nullptr;
  size = writing ? 0 : backend->Size();
  pos = 0;
  bufStart = 0;
  bufLen = 0;
  return 0;
}

// Lets go of a file without a report: the run is ending, or the file's
// frame is being left, before the job finished. An output is abandoned:
// its temporary file goes and the file of its name stays as it was.
void PhonebookFile::Release() {
  if (!backend) return;
  if (writing)
    backend->Abandon();
  else
    backend->Close();
  backend.reset();
}

// Writes out an output's buffer; returns an errno value or 0.
int PhonebookFile::Flush() {
  if (!writing || bufLen == 0) return 0;
  // No break is held back here: the handler never writes an output (it
  // removes its temporary file), and a write that blocks must not keep
  // Ctrl-C from ending the run.
  int error = backend->Append(buf.get(), bufLen);
  bufLen = 0;
  return error;
}

// Makes the buffer hold the bytes from the position on: up to `want` of
// them, and as far past them as the buffer takes. What the old window holds
// of them is moved to the front, so a walk reads each byte from the disk
// once. Returns 0 or the errno value of a failed read.
int PhonebookFile::Refill(int64_t want) {
  int64_t oldEnd = bufStart + bufLen;
  int64_t kept = 0;
  if (pos >= bufStart && pos < oldEnd) {
    kept = oldEnd - pos;
    std::memmove(buf.get(), buf.get() + (pos - bufStart), static_cast<size_t>(kept));
  }
  bufStart = pos;
  bufLen = kept;
  // Reads reach kFileReadAhead past what is asked, so the buffer's far end
  // (room for the largest record) is touched only by a record that needs
  // it. Each read moves at least one byte or ends the loop, at the end of
  // the file or on an error.
  const int64_t fill = std::min(std::max(want, kept) + kFileReadAhead, kFileBufferSize);
  while (bufLen < want) {
    int64_t n = backend->ReadAt(bufStart + bufLen, buf.get() + bufLen, fill - bufLen);
    if (n < 0) return static_cast<int>(-n);
    if (n == 0) break;
    bufLen += n;
  }
  return 0;
}

// The bytes at the position that the buffer holds, up to `count`, reading
// the buffer full when fewer are there. A failed read throws.
ByteSpan PhonebookFile::Window(int64_t count) {
  int64_t offset = pos - bufStart;
  bool toTheEnd = bufStart + bufLen >= size;  // nothing more to read
  if (offset < 0 || offset > bufLen || (offset + count > bufLen && !toTheEnd)) {
    if (pos >= size) return {};
    if (int error = Refill(count)) FailWith(kReadError, error);
    offset = 0;
  }
  int64_t n = std::min(count, bufLen - offset);
  return {buf.get() + offset, static_cast<size_t>(std::max<int64_t>(n, 0))};
}

uint32_t FileAttributes(FileSystem& files, std::string_view name) { return files.Attributes(name); }

int OpenExisting(FileSystem& files, PhonebookFile& file, std::string_view name) {
  return file.Open(files, name, nullptr);
}

int CreateFile(FileSystem& files, OutputSet& outputs, PhonebookFile& file, std::string_view name) {
  return file.Open(files, name, &outputs);
}

bool OutputReplacesInput(FileSystem& files, std::string_view output, std::string_view input) {
  return files.SameFile(output, input);
}

ByteSpan TryViewBytes(PhonebookFile& file, int64_t count) {
  if (count <= 0) return {};
  ByteSpan view = file.Window(std::min(count, kMaxView));
  file.pos += static_cast<int64_t>(view.size());
  return view;
}

ByteSpan PeekBytes(PhonebookFile& file, int64_t count) {
  if (count <= 0) return {};
  return file.Window(std::min(count, kMaxView));
}

ByteSpan ViewBytes(PhonebookFile& file, int64_t count) {
  ByteSpan view = TryViewBytes(file, count);
  if (static_cast<int64_t>(view.size()) < std::min(count, kMaxView)) FailWith(kReadError);
  return view;
}

void ReadAside(PhonebookFile& file, int64_t position, uint8_t* bytes, int64_t count) {
  int64_t done = 0;
  const int64_t held = file.bufStart + file.bufLen - position;
  if (!file.writing && position >= file.bufStart && held > 0) {
    done = std::min(count, held);
    std::memcpy(bytes, file.buf.get() + (position - file.bufStart), static_cast<size_t>(done));
  }
  while (done < count) {
    int64_t n = file.backend->ReadAt(position + done, bytes + done, count - done);
    if (n < 0) FailWith(kReadError, static_cast<int>(-n));
    if (n == 0) FailWith(kReadError);
    done += n;
  }
}

bool TryRead(PhonebookFile& file, void* bytes, int64_t count) {
  auto* out = static_cast<uint8_t*>(bytes);
  while (count > 0) {
    int64_t want = std::min(count, kMaxView);
    ByteSpan view = TryViewBytes(file, want);
    if (!view.empty()) std::memcpy(out, view.data(), view.size());
    if (static_cast<int64_t>(view.size()) < want) return false;
    out += want;
    count -= want;
  }
  return true;
}

void BlockRead(PhonebookFile& file, void* bytes, int64_t count) {
  if (!TryRead(file, bytes, count)) FailWith(kReadError);
}

void BlockWrite(PhonebookFile& file, const void* bytes, int64_t count) {
  if (count <= 0) return;
  auto* in = static_cast<const uint8_t*>(bytes);
  if (file.bufLen + count > kWriteBlock) {
    if (int error = file.Flush()) FailWith(kWriteError, error);
  }
  if (count >= kWriteBlock) {
    if (int error = file.backend->Append(in, count)) FailWith(kWriteError, error);
  } else {
    std::memcpy(file.buf.get() + file.bufLen, in, static_cast<size_t>(count));
    file.bufLen += count;
  }
  file.size += count;
  file.pos += count;
}

uint8_t* ReserveWrite(PhonebookFile& file, int64_t count) {
  assert(file.writing && count >= 0 && count <= kWriteBlock && "room fits in an emptied buffer");
  if (file.bufLen + count > kWriteBlock) {
    if (int error = file.Flush()) FailWith(kWriteError, error);
  }
  uint8_t* room = file.buf.get() + file.bufLen;
  file.bufLen += count;
  file.size += count;
  file.pos += count;
  return room;
}

void Seek(PhonebookFile& file, int64_t position) {
  if (position < 0) FailWith(kSeekError);
  file.pos = position;
}

void CloseFile(PhonebookFile& file) {
  if (!file.backend) return;
  // An output whose last bytes could not be written or synced is abandoned:
  // it would otherwise take its name, cut short, in place of the file there.
  int error = file.Flush();
  if (!error && file.writing) error = file.backend->Sync();
  if (error) {
    file.Release();
    FailWith(kWriteError, error);
  }
  std::unique_ptr<FileBackend> backend = std::move(file.backend);
  if (file.writing) {
    // Whole and on the disk: it waits in the set for the run's commit.
    if (!AddOutput(*file.outputs, std::move(backend))) FailWith(kWriteError, EMFILE);
    return;
  }
  error = backend->Close();
  if (error) FailWith(kWriteError, error);
}

void CommitOutputFiles(OutputSet& outputs) {
  const CommitResult committed = CommitOutputs(outputs);
  if (committed.error) FailWith(kWriteError, committed.error);
}
