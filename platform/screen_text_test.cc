#include "platform/screen_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/report_stream.h"
#include "tests/fixture/harness.h"

namespace {

// Records each console call with how many bytes standard output had then,
// so a test sees where between the cursor moves the text was written.
struct PlacingConsole : RecordingConsole {
  explicit PlacingConsole(const CapturedOutput& o) : out(o) {}
  void GotoXY(int column, int row) override {
    events.push_back("goto " + std::to_string(column) + " " + std::to_string(row) + " @" +
                     std::to_string(out.bytes.size()));
  }
  const CapturedOutput& out;
};

// The report stream on a captured standard output that is the terminal, so
// each text is written out before the next console action.
struct Screen {
  Screen() {
    out.terminal = true;
    OpenStandardOutput(run, run.report);
  }
  CapturedOutput out;
  PlacingConsole console{out};
  ::Run& run = StartRun(Platform{&console, &out});
};

std::string Frame(const std::string& text) {
  std::string edge(text.size() + 2, '\xC4');
  return "\xDA" + edge + "\xBF\r\n\xB3 " + text + " \xB3\r\n\xC0" + edge + "\xD9\r\n";
}

TEST(ShowTitleBox, FramesTheTextAtItsLengthPlusFour) {
  for (size_t length : {0, 1, 76, 255}) {
    Screen screen;
    std::string text(length, 'x');
    ShowTitleBox(screen.run, MakeShortString(text), false);
    EXPECT_EQ(screen.out.bytes, Frame(text)) << length;
    EXPECT_EQ(screen.out.bytes.find("\r\n"), length + 4);
    EXPECT_TRUE(screen.console.events.empty());
  }
  Screen screen;
  ShowTitleBox(screen.run, MakeShortString(""), false);
  EXPECT_EQ(screen.out.bytes, "\xDA\xC4\xC4\xBF\r\n\xB3  \xB3\r\n\xC0\xC4\xC4\xD9\r\n");
}

TEST(ShowTitleBox, BeepsAfterTheFrame) {
  Screen screen;
  ShowTitleBox(screen.run, MakeShortString("NUMBRIX processing done"), true);
  EXPECT_EQ(screen.out.bytes, Frame("NUMBRIX processing done"));
  EXPECT_EQ(screen.console.events, std::vector<std::string>{"beep 560 50"});
}

TEST(FormatThousands, CommasBeforeTheLastSixAndThreeCharacters) {
  struct Case {
    int64_t number;
    const char* text;
  };
  const Case cases[] = {{0, "0"},           {7, "7"},
                        {999, "999"},       {1000, "1,000"},
                        {65535, "65,535"},  {999999, "999,999"},
                        {1234567, "1,234,567"}, {-42, "-42"}};
  for (const Case& c : cases) EXPECT_EQ(View(FormatThousands(c.number)), c.text) << c.number;
}

// The counters, labelled, on the row under the title box, the cursor then
// at the start of the row after; a box whose lines wrap takes more rows.
TEST(ShowProgress, WritesTheLabelledCountersOnTheRowUnderTheTitleBox) {
  struct Case {
    size_t titleLength;
    bool merge;
    const char* text;
    int row;
  } const cases[] = {
      {34, true, "read 0 + 5   written 1,500", 5},
      {76, false, "copied 65,536", 5},
      {77, true, "read 0 + 5   written 1,500", 8},
      {255, false, "copied 65,536", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titleLength);
    Screen screen;
    const std::string title(c.titleLength, 't');
    ShowTitleBox(screen.run, MakeShortString(title), false);
    const size_t box = screen.out.bytes.size();
    if (c.merge) ShowMergeProgress(screen.run, 0, 5, 1500);
    else ShowCopyProgress(screen.run, 65536);
    EXPECT_EQ(screen.out.bytes, Frame(title) + c.text);
    const std::string at = std::to_string(box);
    EXPECT_EQ(screen.console.events,
              (std::vector<std::string>{"goto 1 " + std::to_string(c.row) + " @" + at,
                                        "goto 1 " + std::to_string(c.row + 1) + " @" +
                                            std::to_string(box + std::strlen(c.text))}));
  }
}

// Calls soon after a redraw only keep their values; the last ones are
// drawn at the end. A report that is not on the terminal holds no counter.
TEST(ShowProgress, RedrawsAtMostEveryIntervalAndEndsWithTheLastValues) {
  Screen screen;
  ShowCopyProgress(screen.run, 1);
  ShowCopyProgress(screen.run, 2);
  ShowMergeProgress(screen.run, 3, 4, 7);
  EXPECT_EQ(screen.out.bytes, "copied 1");
  ShowLastProgress(screen.run);
  ShowLastProgress(screen.run);
  EXPECT_EQ(screen.out.bytes, "copied 1read 3 + 4   written 7");
  EXPECT_EQ(screen.console.events.size(), 4u);

  CapturedOutput file;
  RecordingConsole console;
  ::Run& run = StartRun(Platform{&console, &file});
  OpenStandardOutput(run, run.report);
  ShowMergeProgress(run, 5, 6, 7);
  ShowLastProgress(run);
  CloseStream(run.report);
  EXPECT_EQ(file.bytes, "");
  EXPECT_TRUE(console.events.empty());
}

}  // namespace
