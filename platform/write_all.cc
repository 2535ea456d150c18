#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

int WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}
