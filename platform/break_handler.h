// The break from the keyboard (Ctrl-C) and the signals that ask a program
// to end (SIGTERM, SIGHUP): the program ends at once with no message, the
// terminal given back its settings, the text already written sent to
// standard output and every unfinished output removed. Exit code 255 (numbrix)
// or 130 after Ctrl-C (SIGINT), 128 + the signal's number after the others
// (143, 129). The handler, EndAsSignalled and the limits' end below are
// the only places besides main() that end the process.
#pragma once

#include <signal.h>

// Installs the handler, which calls EndAsSignalled; `breakCode` is the exit
// code after Ctrl-C.
void InstallBreakHandler(int breakCode);

struct Run;
struct OutputSet;
// What the handler sees to: the run whose console and report stream it
// puts right (none for numbrix-export, which has neither) and the output
// set whose unfinished outputs it removes.
struct BreakWatch {
  Run* run = nullptr;
  OutputSet* outputs = nullptr;
};
// The handler's one pointer, to a watch that outlives it; nullptr for none.
void WatchRun(const BreakWatch* watch);

// The set (and the run, where there is one) shown to the handler for as
// long as this lives; at its end the set's outputs are abandoned before the
// handler lets go of them, so a signal never meets an unfinished output it
// cannot see.
struct WatchedOutputs {
  explicit WatchedOutputs(OutputSet& outputs, Run* run = nullptr);
  ~WatchedOutputs();
  WatchedOutputs(const WatchedOutputs&) = delete;
  WatchedOutputs& operator=(const WatchedOutputs&) = delete;
  BreakWatch watch;
};

// Ends the process as an ending signal does: gives the terminal back its
// settings, writes out what the watched run's report stream holds, removes
// the watched set's unfinished outputs (RemoveUnfinishedOutputs), then exits with
// 128 + `signal` (the break code for SIGINT). Async-signal-safe; also for a
// run that must end at once as if signalled (a reader gone: SIGPIPE, 141).
[[noreturn]] void EndAsSignalled(int signal);

// The limits a user sets (ulimit) end a run as the failures they are, not
// as signals or aborts: a file past RLIMIT_FSIZE is a write that fails
// (SIGXFSZ ignored), and memory that runs out where the C++ run-time can
// make no exception of it (its reserve not allocated at start), or that
// no catch takes, writes `noMemoryLine` on standard error, removes the
// unfinished outputs and exits with 1. `noMemoryLine` must outlive the run.
void InstallLimitEnds(const char* noMemoryLine);

// Holds the ending signals back from here until the process exits: a run
// whose outputs began to take their names ends as the success it is. Only
// when the handler is installed (a program, not a test run in-process).
void HoldEndingSignalsToTheEnd();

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
