#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/failure.h"
#include "driver/driver.h"
#include "platform/atomic_output.h"
#include "platform/break_handler.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"

namespace {

// "numbrix --version": the version line and exit code 0, 141 when the
// reader went away, or 1 when standard output does not take it, said on
// standard error.
int ShowVersion(bool closedAtStart) {
  const std::string line = std::string("numbrix ") + NUMBRIX_VERSION + "\n";
  int error = closedAtStart ? EBADF : WriteAll(STDOUT_FILENO, reinterpret_cast<const uint8_t*>(line.data()), line.size());
  if (!error) error = CloseStandardOutput();
  if (!error) return 0;
  if (error == EPIPE) return kReaderGoneCode;
  std::fprintf(stderr, "numbrix: write error: %s\n", std::strerror(error));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  InstallLimitEnds("numbrix: ERROR: not enough memory\n");
  const bool outputClosed = (OpenClosedStandardDescriptors() & kStandardOutputWasClosed) != 0;
  // The words as the shell passed them; the DOS rules apply within each.
  const CommandWords words = WordsOfArguments({argv + 1, static_cast<size_t>(argc - 1)});
  if (OptionWordOf(words) == OptionWord::kVersion) return ShowVersion(outputClosed);
  // The locale's character set says whether the reports go out in UTF-8
  // and limits are typed in it; nothing else of the program reads it.
  setlocale(LC_ALL, "");
  InstallBreakHandler(255);  // as Ctrl-Break ended a DOS program
  // A reader that goes away (numbrix ... | head) is met as EPIPE, so the
  // run ends through the driver, which removes unfinished outputs, with the
  // code SIGPIPE would have given (141).
  signal(SIGPIPE, SIG_IGN);
  PosixFileSystem files;
  TerminalConsole console;
  StdoutSink out(STDOUT_FILENO, outputClosed);
  StdoutSink errors(STDERR_FILENO);
  auto run = std::make_unique<Run>(Platform{&console, &out, &errors});
  return RunProgram(words, files, *run);
}
