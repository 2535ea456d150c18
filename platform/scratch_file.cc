#include "platform/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "platform/block_io.h"
#include "platform/file_layer.h"

namespace {

std::string ScratchFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

}  // namespace

int OpenScratchFile() {
  const std::string folder = ScratchFolder();
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without unnamed files: a name held only until unlinked.
  std::string path = folder + "/.numbrix-scratch-XXXXXX";
  fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) {
    unlink(path.c_str());
    return fd;
  }
  Failure failure;
  failure.error = errno;
  failure.detail = "cannot make a scratch file in " + folder + ": " + std::strerror(errno) + " (TMPDIR names the folder)";
  Fail(std::move(failure));
}

void AppendScratch(int fd, const void* bytes, size_t count) {
  const int error = WriteAll(fd, static_cast<const uint8_t*>(bytes), count);
  if (error) FailIo(RunTimeCodeOf(error, kWriteError), "scratch file", error);
}

void ReadScratch(int fd, int64_t at, void* bytes, size_t count) {
  auto* to = static_cast<uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t n = pread(fd, to, count, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailIo(kReadError, "scratch file", n < 0 ? errno : 0);
    to += n;
    at += n;
    count -= static_cast<size_t>(n);
  }
}

void CloseScratchFile(int fd) {
  if (fd >= 0) close(fd);
}
