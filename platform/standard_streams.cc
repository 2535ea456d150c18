#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {
int closedAtStart = 0;
}  // namespace

bool StandardOutputWasClosedAtStart() { return (closedAtStart & kStandardOutputWasClosed) != 0; }

int OpenClosedStandardDescriptors() {
  int closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1 << fd;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  closedAtStart |= closed;
  return closed;
}

int CloseStandardOutput() {
  errno = 0;
  bool failed = std::ferror(stdout) != 0;
  failed = std::fclose(stdout) != 0 || failed;
  return failed ? (errno != 0 ? errno : EIO) : 0;
}
