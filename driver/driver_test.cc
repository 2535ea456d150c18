#include "driver/run_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "driver/console_messages.h"
#include "driver/driver.h"
#include "platform/file_layer.h"
#include "platform/report_stream.h"
#include "tests/fixture/harness.h"

namespace {

// Standard output that refuses the writes whose numbers (from 1) it is
// given, as a printer that was not ready, or every write from a number on,
// as a full disk.
struct FailingOutput : OutputSink {
  bool IsTerminal() override { return terminal; }
  int Write(const uint8_t* data, size_t count) override {
    ++writes;
    if (writes == failOnce || (failFrom > 0 && writes >= failFrom)) return ENOSPC;
    bytes.append(reinterpret_cast<const char*>(data), count);
    return 0;
  }
  bool terminal = false;
  int failOnce = 0;
  int failFrom = 0;
  int writes = 0;
  std::string bytes;
};

int RunOn(const std::string& line, FailingOutput& out) {
  MemoryFileSystem files;
  RecordingConsole console;
  return RunProgram(SplitCommandLine(line), files, Platform{&console, &out});
}

TEST(RunError, ReportLineFollowsWhatWasWrittenAndGivesItsNumber) {
  RecordingConsole console;
  CapturedOutput out;
  ::Run& run = StartRun(Platform{&console, &out});
  OpenStandardOutput(run, run.report);
  Report(run, "held in the buffer");
  EXPECT_EQ(ReportRunTimeError(run, 100, "ReadRecord"), 100);
  EXPECT_EQ(out.bytes, "held in the bufferRuntime error 100 at ReadRecord.\r\n");
}

TEST(ErrorBox, ShowsTheCutMessageBetweenEmptyLinesWithABeep) {
  RecordingConsole console;
  CapturedOutput out;
  out.terminal = true;
  ::Run& run = StartRun(Platform{&console, &out});
  OpenStandardOutput(run, run.report);
  std::string message(240, 'm');
  message += "0123456789";  // 250 bytes: the last two are cut
  ShowErrorBox(run, MakeShortString(message));
  std::string text = "ERROR: " + message.substr(0, 248);
  std::string edge(text.size() + 2, '\xC4');
  EXPECT_EQ(out.bytes, "\r\n\r\n\xDA" + edge + "\xBF\r\n\xB3 " + text + " \xB3\r\n\xC0" + edge +
                           "\xD9\r\n\r\n\r\n");
  EXPECT_EQ(console.events, std::vector<std::string>{"beep 560 50"});
}

TEST(ExitCodeOf, AnyOtherFailureEndsInTheErrorBoxWithCode1) {
  MemoryFileSystem files;
  RecordingConsole console;
  CapturedOutput out;
  ::Run& run = StartRun(Platform{&console, &out});
  OpenStandardOutput(run, run.report);
  files.Put("A.ADR", "");
  files.Put("OUT", "old");
  PhonebookFile output;
  OutputSet outputs;
  EXPECT_EQ(ExitCodeOf(run, [&] {
              ASSERT_EQ(CreateFile(files, outputs, output, "OUT"), 0);
              BlockWrite(output, "unfinished", 10);
              throw std::bad_alloc();
            }),
            1);
  FlushStream(run.report);
  EXPECT_NE(out.bytes.find("\xB3 ERROR: not enough memory \xB3"), std::string::npos) << out.bytes;
  // The unfinished output is dropped: the file of its name is as it was.
  EXPECT_EQ(files.Get("OUT"), "old");
}

TEST(RunError, StandardOutputThatFailsEndsWithError101) {
  // The help is held back in the buffer; its one block is refused.
  FailingOutput once;
  once.failOnce = 1;
  EXPECT_EQ(RunOn("?", once), 101);
  EXPECT_EQ(once.bytes, "Runtime error 101 at report stream.\r\n");

  // On the terminal each line goes out at its end; the second write (the
  // first help line) fails: what went before stays, nothing after the
  // report line.
  FailingOutput device;
  device.terminal = true;
  device.failOnce = 2;
  EXPECT_EQ(RunOn("?", device), 101);
  EXPECT_EQ(device.bytes, "\x1b[2J\r\nRuntime error 101 at report stream.\r\n");

  // A full disk takes nothing, the report line included.
  FailingOutput full;
  full.failFrom = 1;
  EXPECT_EQ(RunOn("PHONE.ADR /CX", full), 101);
  EXPECT_EQ(full.bytes, "");
}

}  // namespace
