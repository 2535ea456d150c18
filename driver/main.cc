#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <string>

#include "driver/driver.h"
#include "platform/break_handler.h"

namespace {

// A descriptor of 0, 1 or 2 that is closed would be taken by the next file
// the program opens, and the report would be written into a phonebook: each
// one closed is opened on /dev/null first.
void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardDescriptors();
  // The program sees one command line, as DOS gave it: the arguments joined
  // by spaces, to be split again by the DOS word rules.
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  InstallBreakHandler();
  // A reader that goes away (numbrix ... | head) is a failed write like any
  // other: the run-time error path ends the program and keeps the outputs.
  signal(SIGPIPE, SIG_IGN);
  PosixFileSystem files;
  TerminalConsole console;
  StdoutSink out;
  auto run = std::make_unique<RunContext>(Platform{&files, &console, &out});
  return RunProgram(SplitCommandLine(line), *run);
}
