// The break from the keyboard (Ctrl-C): the program ends at once with exit
// code 255 and no message, and the text already written reaches standard
// output. The handler is the only place besides main() that ends the process.
#pragma once

// Installs the handler. It writes out what the bound run's report stream
// holds, removes the temporary files of its unfinished outputs
// (RemoveTemporaryOutputs), then ends the process.
void InstallBreakHandler();

// Holds a break back while a buffer is written out, so that the handler
// never writes the same bytes twice.
struct BreakGuard {
  BreakGuard();
  ~BreakGuard();
  BreakGuard(const BreakGuard&) = delete;
  BreakGuard& operator=(const BreakGuard&) = delete;
  bool active;
};
