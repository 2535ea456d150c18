// One run of the program and all the state it keeps between calls: the
// console and standard output it uses, its two text streams, the counters
// on the screen and its pending outputs. The disk is not here: the
// driver hands it to the job, which opens its files on it.
//
// main(), the tests and the fuzzers each make a fresh Run and hand it down
// to every step of the run, so no run can see another's state; the break
// handler alone finds it through its one pointer (platform/break_handler.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/failure.h"
#include "base/file_name.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/output_set.h"
#include "platform/output_sink.h"

struct Platform {
  Console* console = nullptr;
  OutputSink* out = nullptr;
  OutputSink* errors = nullptr;  // standard error, for the one-line messages
};

constexpr size_t kReportBufferSize = 64 * 1024;

// A text stream on standard output (see platform/report_stream.h).
struct TextStream {
  OutputSink* sink = nullptr;
  bool terminal = false;  // standard output is the terminal: flushed at line ends
  bool broken = false;    // a write failed: nothing more goes out
  size_t used = 0;
  uint8_t* buffer = nullptr;
  // In a UTF-8 locale the bytes are sent through this code page, the
  // control bytes replaced, into `decoded`; a CR that ended what was sent
  // waits for the next byte to tell whether an LF follows it.
  const CodePage* codePage = nullptr;
  ByteMask controls;
  // The report on a terminal that gets the bytes (not UTF-8): the control
  // bytes are sent as '?' through `decoded`, so the phonebook's text never
  // drives the terminal.
  bool standIns = false;
  bool heldCr = false;
  uint8_t* decoded = nullptr;
};

// The running counters on the screen: redrawn at most every
// kProgressIntervalNs, the values not yet drawn kept for the last redraw.
constexpr int64_t kProgressIntervalNs = 50'000'000;
struct ProgressState {
  int64_t drawnAt = 0;  // monotonic nanoseconds; 0: never drawn
  bool pending = false;
  bool merge = false;   // two inputs read and one written, else one copied
  uint32_t counts[3] = {};
  int boxWidth = 0;     // of the last title box, which the counters stand under
};

// The first damage or cut a job met in a phonebook: the report shows it as
// DOS did, and the driver names it on standard error after the run.
struct DamageNote {
  FileName file;
  int64_t at = -1;  // the byte; -1: none met
  DamageKind damage = DamageKind::kRecordLength;
};

struct Run {
  explicit Run(const Platform& services) : platform(services) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Platform platform;
  // --plain: standard output carries the report alone: no title or
  // completion box, no counters, no clear screen or beep of the run's own.
  bool plain = false;
  TextStream report;
  TextStream screenControl;
  uint8_t reportBuffer[kReportBufferSize];
  // A block of the report decoded to UTF-8: up to 4 bytes a byte, and a
  // space for a CR held from the block before.
  uint8_t decodedBuffer[4 * kReportBufferSize + 1];
  CodePage codePage;
  ProgressState progress;
  // The run's outputs, pending until the driver commits them after the
  // report is out: its last step that can fail.
  OutputSet outputs;
  DamageNote damage;
};

// Notes the damage unless one was noted before it.
inline void NoteDamage(Run& run, const FileName& file, int64_t at, DamageKind damage) {
  if (run.damage.at < 0) run.damage = {file, at, damage};
}
