// One run of the program and all the state it keeps between calls: the
// console and standard output it uses, its two text streams, the counters
// on the screen and the files it has open. The disk is not here: the
// driver hands it to the job, which opens its files on it.
//
// main(), the tests and the fuzzers each make a fresh RunContext and bind
// it with RunScope for the length of a run, so no run can see another's
// state. The break handler finds the bound run through the same one pointer.
#pragma once

#include <cstddef>
#include <cstdint>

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

struct RunContext {
  explicit RunContext(const Platform& services) : platform(services) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  Platform platform;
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
};

// The run bound now; only valid inside a RunScope.
RunContext& CurrentRun();
// The bound run or nullptr, for the break handler.
RunContext* BoundRun();
inline Platform& CurrentPlatform() { return CurrentRun().platform; }

// Binds a run for the scope's life, and the one before it again after.
struct RunScope {
  explicit RunScope(RunContext& run);
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  RunContext* previous;
};
