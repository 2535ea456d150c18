#include "platform/output_sink.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool StdoutSink::IsTerminal() { return isatty(fd) == 1; }

bool StdoutSink::ShowsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

int StdoutSink::Write(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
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
