#include "platform/run_context.h"

#include <atomic>

namespace {
// The one pointer to the run in progress; the break handler reads it too.
std::atomic<RunContext*> bound{nullptr};
}  // namespace

RunContext& CurrentRun() { return *bound.load(std::memory_order_relaxed); }
RunContext* BoundRun() { return bound.load(std::memory_order_relaxed); }

RunScope::RunScope(RunContext& run) : previous(bound.load(std::memory_order_relaxed)) {
  bound.store(&run, std::memory_order_relaxed);
}
RunScope::~RunScope() { bound.store(previous, std::memory_order_relaxed); }
