#include "platform/output_sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool StdoutSink::IsCharDevice() {
  struct stat st {};
  return fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

int StdoutSink::Write(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(STDOUT_FILENO, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}
