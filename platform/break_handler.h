// The break from the keyboard (Ctrl-C) and the signals that ask a program
// to end (SIGTERM, SIGHUP): the program ends at once with no message, the
// terminal given back its settings and the text already written sent to
// standard output. Exit code 255 after Ctrl-C (SIGINT), 128 + the signal's
// number after the others (143, 129). The handler is the only place besides
// main() that ends the process.
#pragma once

#include <signal.h>

// Installs the handler. It gives the terminal back its settings, writes
// out what the bound run's report stream holds, removes the temporary
// files of its unfinished outputs (RemoveTemporaryOutputs), then ends the
// process.
void InstallBreakHandler();

// Holds the signals back while the run's registry of open files changes,
// so that the handler never meets a file half registered. Guards may nest.
struct BreakGuard {
  BreakGuard();
  ~BreakGuard();
  BreakGuard(const BreakGuard&) = delete;
  BreakGuard& operator=(const BreakGuard&) = delete;
  bool active;
  sigset_t before;
};
