#include <signal.h>

#include <memory>
#include <string>

#include "driver/driver.h"
#include "platform/break_handler.h"

int main(int argc, char** argv) {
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
