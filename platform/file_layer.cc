#include "platform/file_layer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/exit_reasons.h"
#include "platform/break_handler.h"
#include "platform/run_context.h"

namespace {

std::string_view NameView(const ShortString& name) { return View(name); }

// True when the plan says this operation is to fail.
bool Faulted(IoOperation operation) {
  RunContext& run = CurrentRun();
  int64_t n = ++run.operationCounts[static_cast<int>(operation)];
  return run.faultPlan.operation == operation && n == run.faultPlan.nth;
}

bool ShortTransferPlanned() { return CurrentRun().faultPlan.shortTransfer; }

// A failed operation ends the job with the run-time error report.
void Check(int code) {
  if (code != 0) throw RunTimeError{code, CurrentRun().ioPlace};
}

int CodeFor(int error, int fallback) {
  if (error == EROFS) return kWriteProtected;
  if (error == EIO) return kHardwareFault;
  return fallback;
}

void Register(PhonebookFile& file) {
  for (auto*& slot : CurrentRun().openFiles)
    if (!slot) {
      slot = &file;
      return;
    }
}

// A file may outlive its run (a static one in a test): it then has no
// registry left to leave.
void Unregister(PhonebookFile& file) {
  RunContext* run = BoundRun();
  if (!run) return;
  for (auto*& slot : run->openFiles)
    if (slot == &file) slot = nullptr;
}

void Reset(PhonebookFile& file, FileBackend* backend, bool writing) {
  file.backend = backend;
  file.writing = writing;
  file.size = writing ? 0 : backend->Size();
  file.pos = 0;
  file.bufStart = 0;
  file.bufLen = 0;
}

// Writes out an output's buffer; returns an errno value or 0.
int FlushBuffer(PhonebookFile& file) {
  if (!file.writing || file.bufLen == 0) return 0;
  BreakGuard guard;
  int error = file.backend->Append(file.buf, file.bufLen);
  file.bufLen = 0;
  return error;
}

// Writes out what an output holds and closes the file, without a report:
// the run is ending, or the file's frame is being left.
void Release(PhonebookFile& file) {
  if (!file.backend) return;
  FlushBuffer(file);
  Unregister(file);  // before the backend goes, so a break never meets it
  file.backend->Close();
  delete file.backend;
  file.backend = nullptr;
}

// Fills the buffer for a read at the position: a window that reaches
// kFileBufferSize bytes past it and begins up to kFileLookBehind bytes
// before it. What the old window already holds of it is moved to the
// front, so a walk still reads each byte from the disk once.
int64_t Refill(PhonebookFile& file) {
  int64_t start = std::max<int64_t>(file.pos - kFileLookBehind, 0);
  int64_t end = file.pos + kFileBufferSize;
  int64_t oldEnd = file.bufStart + file.bufLen;
  int64_t kept = 0;
  if (start >= file.bufStart && start < oldEnd) {
    kept = oldEnd - start;
    std::memmove(file.buf, file.buf + (start - file.bufStart), static_cast<size_t>(kept));
  }
  int64_t n = file.backend->ReadAt(start + kept, file.buf + kept, end - start - kept);
  file.bufStart = start;
  file.bufLen = kept + (n > 0 ? n : 0);
  return n;
}

}  // namespace

uint32_t FileAttributes(const ShortString& name) {
  return CurrentPlatform().files->Attributes(NameView(name));
}

// Opens an input or creates an output; a file opened again lets go of what
// it held first.
static bool Open(PhonebookFile& file, const ShortString& name, bool writing) {
  Release(file);
  FileSystem& files = *CurrentPlatform().files;
  int error = 0;
  FileBackend* backend = writing ? files.Create(NameView(name), &error) : files.OpenRead(NameView(name), &error);
  if (!backend) return false;
  Reset(file, backend, writing);
  Register(file);
  return true;
}

bool OpenExisting(PhonebookFile& file, const ShortString& name) { return Open(file, name, false); }

bool CreateFile(PhonebookFile& file, const ShortString& name) { return Open(file, name, true); }

bool SameExistingFile(const ShortString& a, const ShortString& b) {
  return CurrentPlatform().files->SameFile(NameView(a), NameView(b));
}

// Reads as BlockRead does; returns 0 or the error code.
static int ReadBlock(PhonebookFile& file, void* bytes, int32_t count) {
  if (count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(bytes);
  int64_t want = count;
  if (Faulted(IoOperation::kRead)) {
    if (!ShortTransferPlanned()) return kReadError;
    want = count / 2;
  }
  int64_t done = 0;
  while (done < want) {
    int64_t offset = file.pos - file.bufStart;
    if (offset >= 0 && offset < file.bufLen) {
      int64_t n = std::min(file.bufLen - offset, want - done);
      std::memcpy(out + done, file.buf + offset, static_cast<size_t>(n));
      done += n;
      file.pos += n;
      continue;
    }
    if (file.pos >= file.size) break;
    int64_t rest = want - done;
    if (rest >= kFileBufferSize) {
      // A large block goes straight to the caller; the buffer stays as it was.
      int64_t n = file.backend->ReadAt(file.pos, out + done, rest);
      if (n < 0) return CodeFor(static_cast<int>(-n), kReadError);
      if (n == 0) break;
      done += n;
      file.pos += n;
      continue;
    }
    int64_t n = Refill(file);
    if (n < 0) return CodeFor(static_cast<int>(-n), kReadError);
    if (n == 0) break;
  }
  return done < count ? kReadError : 0;
}

void BlockRead(PhonebookFile& file, void* bytes, int32_t count) { Check(ReadBlock(file, bytes, count)); }

bool TryRead(PhonebookFile& file, void* bytes, int32_t count) { return ReadBlock(file, bytes, count) == 0; }

void BlockWrite(PhonebookFile& file, const void* bytes, int32_t count) {
  if (count <= 0) return;
  auto* in = static_cast<const uint8_t*>(bytes);
  int64_t take = count;
  if (Faulted(IoOperation::kWrite)) {
    if (!ShortTransferPlanned()) Check(kWriteError);
    take = count / 2;
  }
  if (file.bufLen + take > kFileBufferSize) {
    if (int error = FlushBuffer(file)) Check(CodeFor(error, kWriteError));
  }
  if (take >= kFileBufferSize) {
    BreakGuard guard;
    if (int error = file.backend->Append(in, take)) Check(CodeFor(error, kWriteError));
  } else {
    std::memcpy(file.buf + file.bufLen, in, static_cast<size_t>(take));
    std::atomic_signal_fence(std::memory_order_release);
    file.bufLen += take;
  }
  file.size += take;
  file.pos += take;
  if (take < count) Check(kWriteError);
}

void Seek(PhonebookFile& file, int32_t position) {
  if (Faulted(IoOperation::kSeek) || position < 0) Check(kSeekError);
  file.pos = position;
}

int32_t FilePosition(PhonebookFile& file) {
  if (Faulted(IoOperation::kPosition)) Check(kSeekError);
  return static_cast<int32_t>(file.pos);
}

bool AtEnd(const PhonebookFile& file) { return file.pos >= file.size; }

int64_t FileSize(const PhonebookFile& file) { return file.size; }

void CloseFile(PhonebookFile& file) {
  if (!file.backend) return;
  bool faulted = Faulted(IoOperation::kClose);
  int error = FlushBuffer(file);
  int closeError = file.backend->Close();
  Unregister(file);
  delete file.backend;
  file.backend = nullptr;
  if (!error) error = closeError;
  if (faulted) Check(kWriteError);
  if (error) Check(CodeFor(error, kWriteError));
}

void FlushOpenOutputs(RunContext& run) {
  for (PhonebookFile* file : run.openFiles) {
    if (!file || !file->writing) continue;
    int64_t pendingBytes = file->bufLen;
    std::atomic_signal_fence(std::memory_order_acquire);
    if (pendingBytes > 0) file->backend->Append(file->buf, pendingBytes);
    file->bufLen = 0;
  }
}

void ReleaseOpenFiles() {
  for (PhonebookFile* file : CurrentRun().openFiles)
    if (file) Release(*file);
}

PhonebookFile::~PhonebookFile() { Release(*this); }
