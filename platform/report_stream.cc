#include "platform/report_stream.h"

#include <atomic>
#include <cstring>

#include "base/exit_reasons.h"
#include "platform/break_handler.h"

namespace {

// Sends bytes to the sink; a failure ends the job with the run-time error
// report, which the driver still tries to write.
void SendToSink(TextStream& stream, const uint8_t* bytes, size_t count) {
  if (stream.broken || count == 0) return;
  if (stream.sink->Write(bytes, count) != 0) {
    stream.broken = true;
    throw RunTimeError{kWriteError, "report stream"};
  }
}

}  // namespace

void OpenStandardOutput(TextStream& stream) {
  stream.sink = CurrentPlatform().out;
  stream.immediate = stream.sink->IsCharDevice();
  stream.broken = false;
  stream.used = 0;
  RunContext& run = CurrentRun();
  stream.buffer = &stream == &run.report ? run.reportBuffer : nullptr;
}

void WriteStream(TextStream& stream, const uint8_t* bytes, size_t count) {
  if (stream.immediate || !stream.buffer) {
    SendToSink(stream, bytes, count);
    return;
  }
  if (stream.used + count > kReportBufferSize) FlushStream(stream);
  if (count >= kReportBufferSize) {
    SendToSink(stream, bytes, count);
    return;
  }
  std::memcpy(stream.buffer + stream.used, bytes, count);
  std::atomic_signal_fence(std::memory_order_release);
  stream.used += count;
}

void FlushStream(TextStream& stream) {
  if (stream.used == 0) return;
  BreakGuard guard;
  size_t count = stream.used;
  stream.used = 0;
  SendToSink(stream, stream.buffer, count);
}

void CloseStream(TextStream& stream) { FlushStream(stream); }

void ReportSpaces(int count) {
  static const char kSpaces[] = "                                                                ";
  constexpr int kChunk = sizeof kSpaces - 1;
  while (count > 0) {
    int n = count < kChunk ? count : kChunk;
    ReportBytes(reinterpret_cast<const uint8_t*>(kSpaces), static_cast<size_t>(n));
    count -= n;
  }
}

void ReportRightAligned(const ShortString& text, int width) {
  if (text.len < width) ReportSpaces(width - text.len);
  Report(text);
}

void FlushReportForBreak(RunContext& run) {
  TextStream& report = run.report;
  if (report.broken || !report.sink) return;
  size_t count = report.used;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (count > 0) report.sink->Write(report.buffer, count);
  report.used = 0;
}
