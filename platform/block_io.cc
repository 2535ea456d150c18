#include "platform/block_io.h"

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

int ReadAll(int fd, uint8_t* bytes, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    ssize_t n = read(fd, bytes + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return 0;
}
