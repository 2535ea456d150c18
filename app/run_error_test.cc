#include "app/run_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "app/driver/driver.h"
#include "app/report_stream.h"
#include "platform/file_layer.h"
#include "tests/fixture/harness.h"

namespace {

// Standard output that refuses the writes whose numbers (from 1) it is
// given, as a printer that was not ready, or every write from a number on,
// as a full disk.
struct FailingOutput : OutputSink {
  bool IsCharDevice() override { return charDevice; }
  int Write(const uint8_t* data, size_t count) override {
    ++writes;
    if (writes == failOnce || (failFrom > 0 && writes >= failFrom)) return ENOSPC;
    bytes.append(reinterpret_cast<const char*>(data), count);
    return 0;
  }
  bool charDevice = false;
  int failOnce = 0;
  int failFrom = 0;
  int writes = 0;
  std::string bytes;
};

int RunOn(const std::string& line, FailingOutput& out) {
  MemoryFileSystem files;
  RecordingConsole console;
  return RunProgram(SplitCommandLine(line), Platform{&files, &console, &out});
}

TEST(RunError, ReportLineFollowsWhatWasWrittenAndGivesItsNumber) {
  MemoryFileSystem files;
  RecordingConsole console;
  CapturedOutput out;
  SetCurrentPlatform(Platform{&files, &console, &out});
  OpenStandardOutput(ReportStream());
  Report("held in the buffer");
  SetIoError(100);
  int code = -1;
  try {
    CheckIO("ReadRecord");
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, 100);
  EXPECT_EQ(out.bytes, "held in the bufferRuntime error 100 at ReadRecord.\r\n");
  EXPECT_EQ(IoResult(), 0);

  CheckIO("nothing pending");  // returns
}

TEST(RunError, StandardOutputThatFailsEndsWithError101) {
  // The help is held back in the buffer; its one block is refused.
  FailingOutput once;
  once.failOnce = 1;
  EXPECT_EQ(RunOn("?", once), 101);
  EXPECT_EQ(once.bytes, "Runtime error 101 at report stream.\r\n");

  // On a character device the third write (the first help line) fails:
  // what went before stays, nothing after the report line.
  FailingOutput device;
  device.charDevice = true;
  device.failOnce = 3;
  EXPECT_EQ(RunOn("?", device), 101);
  EXPECT_EQ(device.bytes, "\x1b[2J\r\n\aRuntime error 101 at report stream.\r\n");

  // A full disk takes nothing, the report line included.
  FailingOutput full;
  full.failFrom = 1;
  EXPECT_EQ(RunOn("PHONE.ADR /CX", full), 101);
  EXPECT_EQ(full.bytes, "");
}

}  // namespace
