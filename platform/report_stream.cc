#include "platform/report_stream.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/failure.h"

namespace {

constexpr uint8_t kLf = '\n';

// The text in UTF-8 (control bytes replaced, CR LF as LF, a CR alone as a
// space, so a multi-line Street does not overprint its line), decoded in
// pieces of the report buffer's size, so a block of the report is still
// one write.
int SendDecoded(TextStream& stream, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    size_t n = count < kReportBufferSize ? count : kReportBufferSize;
    size_t made = DecodeLines(*stream.codePage, {bytes, n}, stream.controls, stream.decoded, stream.heldCr);
    if (int error = stream.sink->Write(stream.decoded, made)) return error;
    bytes += n;
    count -= n;
  }
  return 0;
}

// The bytes with each control byte as '?', in pieces of the report
// buffer's size as above.
int SendWithStandIns(TextStream& stream, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    size_t n = count < kReportBufferSize ? count : kReportBufferSize;
    for (size_t i = 0; i < n; ++i) stream.decoded[i] = stream.controls.Has(bytes[i]) ? '?' : bytes[i];
    if (int error = stream.sink->Write(stream.decoded, n)) return error;
    bytes += n;
    count -= n;
  }
  return 0;
}

// Sends bytes to the sink, decoded in UTF-8, with stand-ins on another
// terminal; returns 0 or an errno value.
int Send(TextStream& stream, const uint8_t* bytes, size_t count) {
  if (stream.codePage) return SendDecoded(stream, bytes, count);
  if (stream.standIns) return SendWithStandIns(stream, bytes, count);
  return stream.sink->Write(bytes, count);
}

// A failure ends the job with the run-time error report, which the driver
// still tries to write; a reader that went away ends it silently.
[[noreturn]] void Broken(TextStream& stream, int error) {
  stream.broken = true;
  if (error == EPIPE) {
    Failure gone;
    gone.reason = Reason::kReaderGone;
    gone.error = error;
    Fail(gone);
  }
  FailIo(kWriteError, "report stream", error);
}

void SendToSink(TextStream& stream, const uint8_t* bytes, size_t count) {
  if (stream.broken || count == 0) return;
  if (int error = Send(stream, bytes, count)) Broken(stream, error);
}

}  // namespace

ByteMask TerminalControls(bool utf8) {
  ByteMask mask;
  for (int b = 0; b < 32; ++b)
    if (b != '\t' && b != '\r' && b != '\n') mask.Set(static_cast<uint8_t>(b));
  for (int b = 127; b < (utf8 ? 128 : 160); ++b) mask.Set(static_cast<uint8_t>(b));
  return mask;
}

void OpenStandardOutput(Run& run, TextStream& stream, const CodePage* decodeFrom) {
  stream.sink = run.platform.out;
  stream.terminal = stream.sink->IsTerminal();
  stream.broken = false;
  stream.used = 0;
  stream.heldCr = false;
  stream.codePage = nullptr;
  stream.standIns = false;
  if (&stream != &run.report) {
    stream.buffer = nullptr;
    return;
  }
  stream.buffer = run.reportBuffer;
  if (decodeFrom) {
    stream.codePage = decodeFrom;
    stream.controls = ControlBytes(*decodeFrom);
    stream.decoded = run.decodedBuffer;
  } else if (stream.terminal) {
    stream.standIns = true;
    stream.controls = TerminalControls(false);
    stream.decoded = run.decodedBuffer;
  }
}

void WriteStream(TextStream& stream, const uint8_t* bytes, size_t count) {
  if (!stream.buffer) {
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
  if (stream.terminal && std::memchr(bytes, kLf, count)) FlushStream(stream);
}

uint8_t* ReportRoom(Run& run, size_t most) {
  TextStream& stream = run.report;
  if (stream.used + most > kReportBufferSize) FlushStream(stream);
  return stream.buffer + stream.used;
}

void ReportFilled(Run& run, size_t count) {
  TextStream& stream = run.report;
  std::atomic_signal_fence(std::memory_order_release);  // the break handler reads `used`
  stream.used += count;
  if (stream.terminal) FlushStream(stream);
}

void FlushStream(TextStream& stream) {
  if (stream.used == 0) return;
  // The buffer is emptied before it is sent, so a break during the send
  // finds nothing to send again; no break is held back, as a send that
  // blocks (a paused terminal, a reader that stopped) must not keep Ctrl-C
  // from ending the run.
  size_t count = stream.used;
  stream.used = 0;
  SendToSink(stream, stream.buffer, count);
}

void FlushForScreen(TextStream& stream) {
  FlushStream(stream);
  if (!stream.heldCr) return;
  stream.heldCr = false;
  const uint8_t space = ' ';
  if (stream.broken) return;
  if (int error = stream.sink->Write(&space, 1)) Broken(stream, error);
}

void CloseStream(TextStream& stream) { FlushForScreen(stream); }

void ReportSpaces(Run& run, int count) {
  static const char kSpaces[] = "                                                                ";
  constexpr int kChunk = sizeof kSpaces - 1;
  while (count > 0) {
    int n = count < kChunk ? count : kChunk;
    ReportBytes(run, reinterpret_cast<const uint8_t*>(kSpaces), static_cast<size_t>(n));
    count -= n;
  }
}

void WriteLastLine(TextStream& stream, const uint8_t* bytes, size_t count) {
  if (!stream.sink) return;
  size_t held = stream.broken ? 0 : stream.used;
  stream.used = 0;
  if (held > 0 && Send(stream, stream.buffer, held) != 0) stream.broken = true;
  if (Send(stream, bytes, count) != 0) stream.broken = true;
}

void FlushReportForBreak(Run& run) {
  TextStream& report = run.report;
  if (report.broken || !report.sink) return;
  size_t count = report.used;
  std::atomic_signal_fence(std::memory_order_acquire);
  report.used = 0;
  if (count > 0) Send(report, report.buffer, count);
  const uint8_t space = ' ';
  if (report.heldCr) report.sink->Write(&space, 1);
}
