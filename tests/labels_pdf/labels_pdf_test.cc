// The label renderer on its own: labels set from a text file by a small
// test program, read back with poppler. The labels of phonebooks, through
// numbrix-export, are in export_labels_test.cc.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/labels_pdf/pdf_reading.h"

namespace {

// Renders the labels; the PDF's path, or "" with the failure recorded.
std::string Render(const std::vector<Label>& labels, const std::string& sheet, int start = 1) {
  std::string input = TempPath("labels.txt"), pdf = TempPath("labels.pdf");
  std::ofstream file(input);
  for (const Label& label : labels) {
    for (const std::string& line : label) file << line << '\n';
    file << '\n';
  }
  file.close();
  ToolRun run = RunTool(RENDER_LABELS, {"--sheet", sheet, "--start", std::to_string(start), "-o", pdf, input});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  return run.exitCode == 0 ? pdf : "";
}

TEST(LabelPdf, NoteLinesFillTheLabelAsFarAsItHoldsThem) {
  Label noted = {"Ann Lee", "12 Oak Road", "Springfield, IL 62701", "--", "555-0101"};
  for (int i = 0; i < 20; ++i) noted.push_back("note" + std::to_string(i) + " text");
  std::vector<Label> labels = {{"Ann Lee", "12 Oak Road", "Springfield, IL 62701"}, noted};
  std::string pdf = Render(labels, kA4.name);
  ASSERT_FALSE(pdf.empty());
  Placed placed = PlaceWords(Words(pdf), kA4);
  EXPECT_TRUE(placed.outside.empty()) << Joined(placed.outside);
  ASSERT_EQ(placed.places.size(), 2u);
  // The address, the phone and whole note lines from the first, the last
  // one shown ending in "…", all inside the label's margin.
  EXPECT_EQ(Joined(placed.places[1]),
            "Ann Lee 12 Oak Road Springfield, IL 62701 555-0101 note0 text note1 text note2 text note3 text…");
  const double bottom = kA4.top + kA4.height - 2 * 72 / 25.4;
  EXPECT_LE(placed.places[1].back().yMax, bottom);
  // The notes take no size from the address.
  EXPECT_NEAR(WordHeight(placed.places[1]), WordHeight(placed.places[0]), 0.1);
}

// Text that is not UTF-8 is still set, a stray byte as U+FFFD.
TEST(LabelPdf, StrayByteShowsAsReplacementCharacter) {
  std::vector<Label> labels = {{"Ann \xFF Lee", "12 Oak Road"}};
  std::string pdf = Render(labels, kA4.name);
  ASSERT_FALSE(pdf.empty());
  Placed placed = PlaceWords(Words(pdf), kA4);
  ASSERT_EQ(placed.places.size(), 1u);
  EXPECT_EQ(Joined(placed.places[0]), "Ann \xEF\xBF\xBD Lee 12 Oak Road");
}

struct FailureCase {
  std::string name;
  std::vector<std::string> arguments;
  int exitCode;
  std::string message;
};

TEST(LabelPdf, FailuresAreWordedAndLeaveNoFile) {
  std::string input = TempPath("one.txt");
  std::ofstream(input) << "Ann Lee\n12 Oak Road\n";
  std::string missing = TempPath("no-such-dir") + "/labels.pdf", never = TempPath("x.pdf");
  const FailureCase cases[] = {
      {"folder missing", {"--sheet", "a4-3x7", "-o", missing}, 1, missing + ": No such file or directory"},
      {"disk full", {"--sheet", "a4-3x7", "-o", "/dev/full"}, 1, "/dev/full: No space left on device"},
      {"unknown sheet", {"--sheet", "a4-4x4", "-o", never}, 2, "letter-2x5-4x2in"},
      {"start past the sheet", {"--sheet", "a4-3x7", "--start", "22", "-o", never}, 2, "the start label must be 1 to 21"},
      {"bad custom sheet", {"--sheet", "page=a4,label=70x37,grid=3x8", "-o", never}, 2, "label=70x37: give WIDTHxHEIGHT"},
  };
  for (const FailureCase& c : cases) {
    std::vector<std::string> args = c.arguments;
    args.push_back(input);
    ToolRun run = RunTool(RENDER_LABELS, args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.name << ": " << run.out;
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(never));
}

}  // namespace
