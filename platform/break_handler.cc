#include "platform/break_handler.h"

#include <signal.h>
#include <unistd.h>

#include "platform/file_layer.h"
#include "platform/report_stream.h"
#include "platform/run_context.h"

namespace {

// A signal disposition belongs to the process, not to one run.
bool installed = false;

void OnBreak(int) {
  if (RunContext* run = BoundRun()) {
    FlushReportForBreak(*run);
    RemoveTemporaryOutputs(*run);
  }
  _exit(255);
}

}  // namespace

void InstallBreakHandler() {
  struct sigaction action {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  installed = true;
}

BreakGuard::BreakGuard() : active(installed) {
  if (!active) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

BreakGuard::~BreakGuard() {
  if (!active) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
