#include "platform/break_handler.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <new>

#include "platform/atomic_output.h"
#include "platform/output_set.h"
#include "platform/report_stream.h"
#include "platform/run_context.h"

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// A signal disposition belongs to the process, not to one run.
bool installed = false;
int breakExitCode = 128 + SIGINT;
// The ending signals are held for the rest of the process: a BreakGuard
// that ends must not let them through.
bool held = false;

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

void OnEndingSignal(int number) { EndAsSignalled(number); }

// The handler's one way to the run in progress.
std::atomic<const BreakWatch*> watched{nullptr};

void PutRunRight() {
  if (const BreakWatch* watch = watched.load(std::memory_order_acquire)) {
    if (Run* run = watch->run) {
      if (run->platform.console) run->platform.console->RestoreAfterKeyWait();
      FlushReportForBreak(*run);
    }
    if (watch->outputs) RemoveUnfinishedOutputs(watch->outputs->cleanup);
  }
}

const char* noMemory = nullptr;
std::terminate_handler runtimeTerminate = nullptr;

// Called with no exception only when the run-time could not allocate the
// one being thrown; with one, when no catch took it.
void OnTerminate() {
  bool memory = true;
  if (std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      memory = false;
    }
  }
  if (!memory && runtimeTerminate) runtimeTerminate();
  PutRunRight();
  if (noMemory && write(STDERR_FILENO, noMemory, std::strlen(noMemory)) < 0) {
  }
  _exit(1);
}

}  // namespace

void EndAsSignalled(int signal) {
  PutRunRight();
  _exit(signal == SIGINT ? breakExitCode : 128 + signal);
}

void InstallLimitEnds(const char* noMemoryLine) {
  signal(SIGXFSZ, SIG_IGN);
  noMemory = noMemoryLine;
  runtimeTerminate = std::set_terminate(OnTerminate);
}

void WatchRun(const BreakWatch* watch) { watched.store(watch, std::memory_order_release); }

WatchedOutputs::WatchedOutputs(OutputSet& outputs, Run* run) : watch{run, &outputs} { WatchRun(&watch); }

WatchedOutputs::~WatchedOutputs() {
  AbandonOutputs(*watch.outputs);
  WatchRun(nullptr);
}

void InstallBreakHandler(int breakCode) {
  breakExitCode = breakCode;
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  action.sa_mask = EndingSignals();  // one ending at a time
  for (int s : kEndingSignals) {
    // A signal the program was started to ignore (nohup, a background job)
    // stays ignored.
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  installed = true;
}

void HoldEndingSignalsToTheEnd() {
  if (!installed) return;
  sigset_t set = EndingSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  held = true;
}

BreakGuard::BreakGuard() : active(installed) {
  if (!active) return;
  sigset_t set = EndingSignals();
  sigprocmask(SIG_BLOCK, &set, &before);
}

BreakGuard::~BreakGuard() {
  if (!active) return;
  if (held)
    for (int s : kEndingSignals) sigaddset(&before, s);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
