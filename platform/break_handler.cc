#include "platform/break_handler.h"

#include <signal.h>
#include <unistd.h>

namespace {

void (*breakFlush)() = nullptr;
bool installed = false;

void OnBreak(int) {
  if (breakFlush) breakFlush();
  _exit(255);
}

}  // namespace

void InstallBreakHandler(void (*flush)()) {
  breakFlush = flush;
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
