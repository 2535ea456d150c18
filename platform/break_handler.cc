#include "platform/break_handler.h"

#include <signal.h>
#include <unistd.h>

#include "platform/file_layer.h"
#include "platform/report_stream.h"
#include "platform/run_context.h"

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kBreakCode = 255;

// A signal disposition belongs to the process, not to one run.
bool installed = false;

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

void OnEndingSignal(int number) {
  if (RunContext* run = BoundRun()) {
    if (run->platform.console) run->platform.console->RestoreAfterKeyWait();
    FlushReportForBreak(*run);
    RemoveTemporaryOutputs(*run);
  }
  _exit(number == SIGINT ? kBreakCode : 128 + number);
}

}  // namespace

void InstallBreakHandler() {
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

BreakGuard::BreakGuard() : active(installed) {
  if (!active) return;
  sigset_t set = EndingSignals();
  sigprocmask(SIG_BLOCK, &set, &before);
}

BreakGuard::~BreakGuard() {
  if (active) sigprocmask(SIG_SETMASK, &before, nullptr);
}
