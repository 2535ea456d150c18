// The two text streams on standard output.
//
// The report stream carries every text the program writes: titles, reports,
// counters, error boxes, the help. The text is held in a 64 KiB buffer and
// written out in large blocks, and on every way out; on the terminal it is
// also written out at each line end and before every console action (see
// platform/screen_text.h), so the screen shows it at once. In a UTF-8
// locale the text is sent decoded from code page 437, with LF line ends,
// wherever standard output goes; else it is the bytes as they are (code
// page 437, CR LF), but that a terminal gets a '?' for each byte it would
// take as a control (an ESC, a C1 byte), so a phonebook's text never
// drives it. The screen-control stream carries only the
// clear-screen sequence, which is written only to the terminal.
//
// A write that fails throws the Failure of run-time error 101 "at report
// stream", or of kReaderGone when the reader of a pipe went away.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/byte_span.h"
#include "base/short_string.h"
#include "platform/run_context.h"

// Binds the run's stream (its report or screen-control stream) to its
// standard output, with an empty buffer. With `decodeFrom`, the report
// stream sends its text decoded from that code page (see above).
void OpenStandardOutput(Run& run, TextStream& stream, const CodePage* decodeFrom = nullptr);
// The bytes a terminal takes as controls: C0 but TAB, CR and LF, and DEL;
// in a one-byte character set C1 too (128 to 159: 155 is CSI there), which
// in UTF-8 are the bytes within a character.
ByteMask TerminalControls(bool utf8);
void WriteStream(TextStream& stream, const uint8_t* bytes, size_t count);
void FlushStream(TextStream& stream);
// Flushes, and shows a CR still waiting for its LF as a space: what the
// screen holds now is final.
void FlushForScreen(TextStream& stream);
void CloseStream(TextStream& stream);

// Writes to the report stream. The reports write a few bytes at a time, many
// times a record, so the step into a buffer with room is made right here.
inline void ReportBytes(Run& run, const uint8_t* bytes, size_t count) {
  TextStream& stream = run.report;
  if (stream.terminal || !stream.buffer || stream.used + count > kReportBufferSize ||
      count >= kReportBufferSize) {
    WriteStream(stream, bytes, count);
    return;
  }
  PutBytes(stream.buffer + stream.used, ByteSpan{bytes, count});
  std::atomic_signal_fence(std::memory_order_release);  // the break handler reads `used`
  stream.used += count;
}
// A report line built in place: room for `most` bytes (at most the
// buffer's size) at the end of the report buffer, flushed first when
// needed; ReportFilled then takes the `count` bytes written there.
uint8_t* ReportRoom(Run& run, size_t most);
void ReportFilled(Run& run, size_t count);
inline void Report(Run& run, std::string_view text) {
  ReportBytes(run, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
inline void Report(Run& run, const ShortString& text) { ReportBytes(run, text.text, text.len); }
inline void Report(Run& run, ByteSpan text) {
  if (!text.empty()) ReportBytes(run, text.data(), text.size());
}
inline void ReportByte(Run& run, uint8_t byte) { ReportBytes(run, &byte, 1); }
inline void ReportLineEnd(Run& run) { Report(run, "\r\n"); }
void ReportSpaces(Run& run, int count);

// The run's last words: writes out what the stream holds, then `bytes`.
// They are tried even when standard output has just refused a block: a
// line may still pass. Never throws.
void WriteLastLine(TextStream& stream, const uint8_t* bytes, size_t count);

// Writes out what the run's report stream holds, from the break handler.
void FlushReportForBreak(Run& run);
