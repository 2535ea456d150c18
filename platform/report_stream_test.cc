#include "platform/report_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/harness.h"

namespace {

struct Stream {
  explicit Stream(bool terminal) {
    out.terminal = terminal;
    StartRun(Platform{&files, &console, &out});
    OpenStandardOutput(ReportStream());
  }
  MemoryFileSystem files;
  RecordingConsole console;
  CapturedOutput out;
};

TEST(ReportStream, TerminalGetsEachLineAtItsEnd) {
  Stream terminal(true);
  Report("ab");
  EXPECT_EQ(terminal.out.bytes, "");
  ReportLineEnd();
  Report("c");
  EXPECT_EQ(terminal.out.bytes, "ab\r\n");
  CloseStream(ReportStream());
  EXPECT_EQ(terminal.out.bytes, "ab\r\nc");
}

TEST(ReportStream, FileIsWrittenInBlocksInOrder) {
  Stream file(false);
  Report("first");
  EXPECT_EQ(file.out.bytes, "");
  std::string expected = "first";
  for (int i = 0; i < 20000; ++i) {
    std::string piece = std::to_string(i) + ";";
    Report(piece);
    expected += piece;
  }
  std::string big(kReportBufferSize + 10, 'B');
  Report(big);
  expected += big;
  ReportRightAligned(MakeShortString("7"), 4);
  ReportRightAligned(MakeShortString("toolong"), 4);
  ReportSpaces(130);
  expected += "   7toolong" + std::string(130, ' ');
  EXPECT_LT(file.out.bytes.size(), expected.size());
  CloseStream(ReportStream());
  EXPECT_EQ(file.out.bytes, expected);
}

}  // namespace
