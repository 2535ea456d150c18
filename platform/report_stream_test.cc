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
    if (utf8) {
      EXPECT_TRUE(LoadCodePage(437, run.codePage));
    }
    OpenStandardOutput(run, run.report, utf8 ? &run.codePage : nullptr);
  }
  RecordingConsole console;
  CapturedOutput out;
  ::Run& run = StartRun(Platform{&console, &out});
};

TEST(ReportStream, TerminalGetsEachLineAtItsEnd) {
  Stream terminal(true);
  Report(terminal.run, "ab");
  EXPECT_EQ(terminal.out.bytes, "");
  ReportLineEnd(terminal.run);
  Report(terminal.run, "c");
  EXPECT_EQ(terminal.out.bytes, "ab\r\n");
  CloseStream(terminal.run.report);
  EXPECT_EQ(terminal.out.bytes, "ab\r\nc");
}

TEST(ReportStream, FileIsWrittenInBlocksInOrder) {
  Stream file(false);
  Report(file.run, "first");
  EXPECT_EQ(file.out.bytes, "");
  std::string expected = "first";
  for (int i = 0; i < 20000; ++i) {
    std::string piece = std::to_string(i) + ";";
    Report(file.run, piece);
    expected += piece;
  }
  std::string big(kReportBufferSize + 10, 'B');
  Report(file.run, big);
  expected += big;
  ReportSpaces(file.run, 130);
  expected += std::string(130, ' ');
  EXPECT_LT(file.out.bytes.size(), expected.size());
  CloseStream(file.run.report);
  EXPECT_EQ(file.out.bytes, expected);
}

// In UTF-8 every output, the terminal, a file or a pipe, is sent the
// characters the code page 437 bytes stand for, with LF line ends; else
// the bytes as they are, but that a terminal gets '?' for each byte it
// would take as a control: C0 but TAB, CR and LF, DEL and C1.
TEST(ReportStream, Utf8IsSentTheCharactersOfTheCodePageWithLineFeeds) {
  const std::string report =
      "\xDA\xC4\xBF \xF0 \xAF\xAE \x82\x94\x81\xA4 \xB3\xC0\xD9 A\x1B[2J\t\r\n"
      "1 Elm St\rFlat 2\r\n\r\r\n";
  const std::string shown =
      "\u250C\u2500\u2510 \u2261 \u00BB\u00AB \u00E9\u00F6\u00FC\u00F1 \u2502\u2514\u2518 A\uFFFD[2J\t\n"
      "1 Elm St Flat 2\n \n";
  for (bool terminal : {false, true}) {
    Stream utf8(terminal, true);
    Report(utf8.run, report);
    CloseStream(utf8.run.report);
    EXPECT_EQ(utf8.out.bytes, shown) << terminal;

    Stream raw(terminal, false);
    Report(raw.run, report);
    CloseStream(raw.run.report);
    EXPECT_EQ(raw.out.bytes, terminal ? "\xDA\xC4\xBF \xF0 \xAF\xAE ???\xA4 \xB3\xC0\xD9 A?[2J\t\r\n"
                                        "1 Elm St\rFlat 2\r\n\r\r\n"
                                      : report)
        << terminal;
  }
  // On a byte terminal: a title's OSC 52 and CSI, and a byte of each edge
  // of the ranges; a block larger than the buffer goes in pieces.
  Stream terminal(true, false);
  Report(terminal.run, "\x1B]52;c;aGk=\x07\x9B" "31m\x7F\x1F \x80\x9F\xA0~");
  ReportLineEnd(terminal.run);
  EXPECT_EQ(terminal.out.bytes, "?]52;c;aGk=??31m?? ??\xA0~\r\n");
  std::string escapes(kReportBufferSize + 5, '\x1B');
  Report(terminal.run, escapes);
  CloseStream(terminal.run.report);
  EXPECT_EQ(terminal.out.bytes.substr(25), std::string(escapes.size(), '?'));
  // A block larger than the buffer, decoded in pieces, a CR LF across them.
  Stream big(false, true);
  std::string line(kReportBufferSize - 1, '\xC4');
  Report(big.run, line + "\r\n" + line + "\rx");
  CloseStream(big.run.report);
  std::string bar;
  for (size_t i = 0; i < line.size(); ++i) bar += "\u2500";
  EXPECT_EQ(big.out.bytes, bar + "\n" + bar + " x");
}

// A CR that ends one write waits for the next byte: an LF ends the line,
// any other byte, a console action or the end shows it as a space.
TEST(ReportStream, CarriageReturnAtTheEndOfAWriteWaitsForItsLineFeed) {
  Stream utf8(true, true);
  Report(utf8.run, "a\r");
  EXPECT_EQ(utf8.out.bytes, "");
  FlushStream(utf8.run.report);
  EXPECT_EQ(utf8.out.bytes, "a");
  Report(utf8.run, "\nb\r");
  FlushStream(utf8.run.report);
  Report(utf8.run, "c\r");
  FlushForScreen(utf8.run.report);
  EXPECT_EQ(utf8.out.bytes, "a\nb c ");
}

}  // namespace
