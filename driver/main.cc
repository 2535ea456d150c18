#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <string>

#include "base/exit_reasons.h"
#include "driver/driver.h"
#include "platform/break_handler.h"

namespace {

// "numbrix --version": the version line and exit code 0, 141 when the
// reader went away, or 1 when standard output does not take it.
int ShowVersion() {
  const std::string line = std::string("numbrix ") + NUMBRIX_VERSION + "\n";
  if (write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size())) return 0;
  return errno == EPIPE ? kReaderGoneCode : 1;
}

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
  // The words as the shell passed them; the DOS rules apply within each.
  const CommandWords words = WordsOfArguments({argv + 1, static_cast<size_t>(argc - 1)});
  if (OptionWordOf(words) == OptionWord::kVersion) return ShowVersion();
  // The locale's character set says whether the reports go out in UTF-8
  // and limits are typed in it; nothing else of the program reads it.
  setlocale(LC_ALL, "");
  InstallBreakHandler();
  // A reader that goes away (numbrix ... | head) is met as EPIPE, so the
  // run ends through the driver, which removes unfinished outputs, with the
  // code SIGPIPE would have given (141).
  signal(SIGPIPE, SIG_IGN);
  PosixFileSystem files;
  TerminalConsole console;
  StdoutSink out;
  StdoutSink errors(STDERR_FILENO);
  auto run = std::make_unique<RunContext>(Platform{&files, &console, &out, &errors});
  return RunProgram(words, *run);
}
