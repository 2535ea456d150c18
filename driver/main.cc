#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "driver/driver.h"
#include "platform/break_handler.h"

namespace {

// "numbrix --version" as the only word: the version line and exit code 0,
// or 1 when standard output does not take it.
int ShowVersion() {
  const std::string line = std::string("numbrix ") + NUMBRIX_VERSION + "\n";
  return write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The words as the shell passed them; the DOS rules apply within each.
  const std::span<const char* const> words(argv + 1, static_cast<size_t>(argc - 1));
  if (words.size() == 1 && std::strcmp(words[0], "--version") == 0) return ShowVersion();
  // The locale says whether the terminal shows UTF-8; nothing else of the
  // program reads it.
  setlocale(LC_CTYPE, "");
  InstallBreakHandler();
  // A reader that goes away (numbrix ... | head) is a failed write like any
  // other: the run-time error path ends the program and keeps the outputs.
  signal(SIGPIPE, SIG_IGN);
  PosixFileSystem files;
  TerminalConsole console;
  StdoutSink out;
  StdoutSink errors(STDERR_FILENO);
  auto run = std::make_unique<RunContext>(Platform{&files, &console, &out, &errors});
  return RunProgram(WordsOfArguments(words), *run);
}
