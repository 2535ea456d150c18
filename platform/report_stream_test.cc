#include "platform/report_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/harness.h"

namespace {

// A UTF-8 stream is opened as the driver opens it in a UTF-8 locale.
struct Stream {
  explicit Stream(bool terminal, bool utf8 = false) {
    out.terminal = terminal;
    out.utf8 = utf8;
    RunContext& run = StartRun(Platform{&console, &out});
    if (utf8) {
      EXPECT_TRUE(LoadCodePage(437, run.codePage));
    }
    OpenStandardOutput(ReportStream(), utf8 ? &run.codePage : nullptr);
  }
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
  ReportSpaces(130);
  expected += std::string(130, ' ');
  EXPECT_LT(file.out.bytes.size(), expected.size());
  CloseStream(ReportStream());
  EXPECT_EQ(file.out.bytes, expected);
}

// In UTF-8 every output, the terminal, a file or a pipe, is sent the
// characters the code page 437 bytes stand for, with LF line ends; else
// the bytes as they are.
TEST(ReportStream, Utf8IsSentTheCharactersOfTheCodePageWithLineFeeds) {
  const std::string report =
      "\xDA\xC4\xBF \xF0 \xAF\xAE \x82\x94\x81\xA4 \xB3\xC0\xD9 A\x1B[2J\t\r\n"
      "1 Elm St\rFlat 2\r\n\r\r\n";
  const std::string shown =
      "\u250C\u2500\u2510 \u2261 \u00BB\u00AB \u00E9\u00F6\u00FC\u00F1 \u2502\u2514\u2518 A\uFFFD[2J\t\n"
      "1 Elm St Flat 2\n \n";
  for (bool terminal : {false, true}) {
    Stream utf8(terminal, true);
    Report(report);
    CloseStream(ReportStream());
    EXPECT_EQ(utf8.out.bytes, shown) << terminal;

    Stream raw(terminal, false);
    Report(report);
    CloseStream(ReportStream());
    EXPECT_EQ(raw.out.bytes, report) << terminal;
  }
  // A block larger than the buffer, decoded in pieces, a CR LF across them.
  Stream big(false, true);
  std::string line(kReportBufferSize - 1, '\xC4');
  Report(line + "\r\n" + line + "\rx");
  CloseStream(ReportStream());
  std::string bar;
  for (size_t i = 0; i < line.size(); ++i) bar += "\u2500";
  EXPECT_EQ(big.out.bytes, bar + "\n" + bar + " x");
}

// A CR that ends one write waits for the next byte: an LF ends the line,
// any other byte, a console action or the end shows it as a space.
TEST(ReportStream, CarriageReturnAtTheEndOfAWriteWaitsForItsLineFeed) {
  Stream utf8(true, true);
  Report("a\r");
  EXPECT_EQ(utf8.out.bytes, "");
  FlushStream(ReportStream());
  EXPECT_EQ(utf8.out.bytes, "a");
  Report("\nb\r");
  FlushStream(ReportStream());
  Report("c\r");
  FlushForScreen(ReportStream());
  EXPECT_EQ(utf8.out.bytes, "a\nb c ");
}

}  // namespace
