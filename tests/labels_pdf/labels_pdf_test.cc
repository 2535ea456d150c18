// The label PDF as a user gets it: labels set from a text file by the test
// program, read back with poppler (pdfinfo, pdftotext -bbox, pdftoppm). The
// sheet geometry here is written out from the sheets' boxes, not taken from
// the code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
  int exitCode;
  std::string out;  // standard output and standard error
};

Result Shell(const std::string& command) {
  Result run{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string TempPath(const std::string& name) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string base = std::string(test->test_suite_name()) + "_" + test->name();
  std::replace(base.begin(), base.end(), '/', '_');
  return testing::TempDir() + base + "_" + name;
}

using Label = std::vector<std::string>;  // lines; a "--" line ends the address

// Renders the labels; the PDF's path, or "" with the failure recorded.
std::string Render(const std::vector<Label>& labels, const std::string& sheet, int start = 1) {
  std::string input = TempPath("labels.txt"), pdf = TempPath("labels.pdf");
  std::ofstream file(input);
  for (const Label& label : labels) {
    for (const std::string& line : label) file << line << '\n';
    file << '\n';
  }
  file.close();
  Result run = Shell(std::string(RENDER_LABELS) + " --sheet " + sheet + " --start " + std::to_string(start) + " -o " +
                  pdf + " " + input);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  return run.exitCode == 0 ? pdf : "";
}

struct Word {
  int page;
  double xMin, yMin, xMax, yMax;
  std::string text;
};

std::vector<Word> Words(const std::string& pdf) {
  std::string xhtml = Shell("pdftotext -bbox " + pdf + " -").out;
  std::vector<Word> words;
  int page = -1;
  static const std::regex kItem(
      R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (std::sregex_iterator it(xhtml.begin(), xhtml.end(), kItem), end; it != end; ++it) {
    const std::smatch& m = *it;
    if (m[1].length() == 0) {
      ++page;
      continue;
    }
    words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
  }
  return words;
}

std::string Info(const std::string& pdf, const std::string& key) {
  std::istringstream info(Shell("pdfinfo " + pdf).out);
  for (std::string line; std::getline(info, line);)
    if (line.rfind(key + ":", 0) == 0) return line.substr(line.find_first_not_of(' ', key.size() + 1));
  return "";
}

// A sheet as its box gives it, in points.
struct Geometry {
  const char* name;
  int columns, rows;
  double left, top, width, height, pitchX, pitchY;
};
constexpr double kMm = 72 / 25.4;
const Geometry kA4 = {"a4-3x7-63.5x38.1mm", 3, 7, 7.2 * kMm, 15.15 * kMm, 63.5 * kMm, 38.1 * kMm, 66 * kMm, 38.1 * kMm};
const Geometry kLetter = {"letter-3x10-2.625x1in", 3, 10, 0.1875 * 72, 36, 2.625 * 72, 72, 2.75 * 72, 72};

bool Inside(const Word& w, const Geometry& g, int slot) {
  double x = g.left + (slot % g.columns) * g.pitchX, y = g.top + (slot / g.columns) * g.pitchY;
  return w.xMin >= x && w.xMax <= x + g.width && w.yMin >= y && w.yMax <= y + g.height;
}

// The words of each label place, in reading order, from page 0 on.
struct Placed {
  std::vector<std::vector<Word>> places;  // page * labels per page + slot
  std::vector<Word> outside;              // words in no label
};

Placed PlaceWords(const std::vector<Word>& words, const Geometry& g) {
  Placed placed;
  int perPage = g.columns * g.rows;
  for (const Word& w : words) {
    int slot = 0;
    while (slot < perPage && !Inside(w, g, slot)) ++slot;
    if (slot == perPage) {
      placed.outside.push_back(w);
      continue;
    }
    size_t place = static_cast<size_t>(w.page * perPage + slot);
    if (placed.places.size() <= place) placed.places.resize(place + 1);
    placed.places[place].push_back(w);
  }
  for (auto& place : placed.places)
    std::stable_sort(place.begin(), place.end(), [](const Word& a, const Word& b) {
      return a.yMin + 0.5 < b.yMin || (std::abs(a.yMin - b.yMin) <= 0.5 && a.xMin < b.xMin);
    });
  return placed;
}

std::string Joined(const std::vector<Word>& words) {
  std::string out;
  for (const Word& w : words) out += (out.empty() ? "" : " ") + w.text;
  return out;
}

std::string Joined(const Label& label) {
  std::string out;
  for (const std::string& line : label)
    if (line != "--") out += (out.empty() ? "" : " ") + line;
  return out;
}

// Names that show a lost or mangled letter outside ASCII.
Label Generated(int i) {
  static const char* kNames[] = {"José Müller", "Zoë Straße", "Øyvind Ærø", "François Lefèvre", "Ännchen Öztürk"};
  Label label = {std::string(kNames[i % 5]) + " " + std::to_string(i)};
  if (i % 2) label.push_back("Company " + std::to_string(i) + " Ltd");
  label.push_back(std::to_string(i) + " Łąkowa Street");
  if (i % 7 == 3) label.push_back("Flat " + std::to_string(i));
  label.push_back("Springfield" + std::to_string(i) + ", IL 6" + std::to_string(1000 + i));
  return label;
}

std::vector<Label> GeneratedLabels(int count) {
  std::vector<Label> labels;
  for (int i = 0; i < count; ++i) labels.push_back(Generated(i));
  return labels;
}

// Every label's words in its own place, in order, from place `first` on;
// every other place empty; no word outside a label.
void ExpectPlaced(const std::string& pdf, const Geometry& g, const std::vector<Label>& labels, size_t first) {
  Placed placed = PlaceWords(Words(pdf), g);
  EXPECT_TRUE(placed.outside.empty()) << "outside every label: " << Joined(placed.outside);
  placed.places.resize(std::max(placed.places.size(), first + labels.size()));
  for (size_t place = 0; place < placed.places.size(); ++place) {
    bool used = place >= first && place < first + labels.size();
    EXPECT_EQ(Joined(placed.places[place]), used ? Joined(labels[place - first]) : "") << "label place " << place;
  }
}

struct SheetCase {
  Geometry geometry;
  int pages;
  std::string pageSize;
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.geometry.name; }

class Sheets : public testing::TestWithParam<SheetCase> {};

TEST_P(Sheets, HundredLabelsEachInItsPlaceInOrder) {
  const SheetCase& c = GetParam();
  std::vector<Label> labels = GeneratedLabels(100);
  std::string pdf = Render(labels, c.geometry.name);
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(Info(pdf, "Pages"), std::to_string(c.pages));
  EXPECT_EQ(Info(pdf, "Page size"), c.pageSize);
  ExpectPlaced(pdf, c.geometry, labels, 0);
}

TEST_P(Sheets, StartFiveLeavesTheFirstFourPlacesEmpty) {
  const SheetCase& c = GetParam();
  std::vector<Label> labels = GeneratedLabels(c.geometry.columns * c.geometry.rows);
  std::string pdf = Render(labels, c.geometry.name, 5);
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(Info(pdf, "Pages"), "2");
  ExpectPlaced(pdf, c.geometry, labels, 4);
}

INSTANTIATE_TEST_SUITE_P(LabelPdf, Sheets,
                         testing::Values(SheetCase{kA4, 5, "595.276 x 841.89 pts (A4)"},
                                         SheetCase{kLetter, 4, "612 x 792 pts (letter)"}),
                         [](const testing::TestParamInfo<SheetCase>& p) { return p.index == 0 ? "A4" : "Letter"; });

double WordHeight(const std::vector<Word>& words) { return words.empty() ? 0 : words[0].yMax - words[0].yMin; }

TEST(LabelPdf, LabelTooWideOrTooTallIsShrunkWholeNotCut) {
  std::string longLine;
  for (int i = 0; i < 10; ++i) longLine += (i ? " " : "") + std::string("word") + std::to_string(i);
  Label tall;
  for (int i = 0; i < 14; ++i) tall.push_back("Line " + std::to_string(i));
  std::vector<Label> labels = {Generated(0), {"Ann Lee", longLine, "Springfield"}, tall};
  for (const Geometry& g : {kA4, kLetter}) {
    std::string pdf = Render(labels, g.name);
    ASSERT_FALSE(pdf.empty());
    ExpectPlaced(pdf, g, labels, 0);
    Placed placed = PlaceWords(Words(pdf), g);
    ASSERT_EQ(placed.places.size(), 3u);
    double normal = WordHeight(placed.places[0]);
    EXPECT_LT(WordHeight(placed.places[1]), normal * 0.7) << g.name;
    EXPECT_LT(WordHeight(placed.places[2]), normal * 0.8) << g.name;
    // The long line stays one line: its first and last words on one baseline.
    const std::vector<Word>& wide = placed.places[1];
    EXPECT_NEAR(wide[2].yMax, wide[11].yMax, 0.1) << g.name;
  }
}

TEST(LabelPdf, NoteLinesFillTheLabelAsFarAsItHoldsThem) {
  Label noted = {"Ann Lee", "12 Oak Road", "Springfield, IL 62701", "--", "555-0101"};
  for (int i = 0; i < 20; ++i) noted.push_back("note" + std::to_string(i) + " text");
  std::vector<Label> labels = {Generated(0), noted};
  std::string pdf = Render(labels, kA4.name);
  ASSERT_FALSE(pdf.empty());
  Placed placed = PlaceWords(Words(pdf), kA4);
  EXPECT_TRUE(placed.outside.empty()) << Joined(placed.outside);
  ASSERT_EQ(placed.places.size(), 2u);
  // The address, the phone and whole note lines from the first, then none.
  std::string shown = Joined(placed.places[1]);
  std::string expected = "Ann Lee 12 Oak Road Springfield, IL 62701 555-0101";
  int lines = 0;
  while (lines < 20 && shown.size() > expected.size()) expected += " note" + std::to_string(lines++) + " text";
  EXPECT_EQ(shown, expected);
  EXPECT_GE(lines, 1);
  EXPECT_LT(lines, 20);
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

// The picture of the README: the first page of a sheet of sample labels,
// left in the build folder as label-sheet.png.
TEST(LabelPdf, FirstPageRendersAsPicture) {
  std::string pdf = TempPath("sample.pdf");
  Result run = Shell(std::string(RENDER_LABELS) + " --sheet a4-3x7 -o " + pdf + " " + LABELS_SAMPLE);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_EQ(Shell("pdftoppm -png -r 60 -f 1 -l 1 -singlefile " + pdf + " label-sheet").exitCode, 0);
  std::ifstream file("label-sheet.png", std::ios::binary);
  std::string head(24, '\0');
  file.read(head.data(), 24);
  ASSERT_EQ(head.substr(0, 8), "\x89PNG\r\n\x1A\n");
  auto number = [&](size_t at) {
    return (uint8_t(head[at]) << 24) | (uint8_t(head[at + 1]) << 16) | (uint8_t(head[at + 2]) << 8) | uint8_t(head[at + 3]);
  };
  EXPECT_NEAR(number(16), 496, 1);  // A4 at 60 dots an inch
  EXPECT_NEAR(number(20), 702, 1);
}

struct FailureCase {
  std::string name;
  std::string arguments;
  int exitCode;
  std::string message;
};

TEST(LabelPdf, FailuresAreWordedAndLeaveNoFile) {
  std::string input = TempPath("one.txt");
  std::ofstream(input) << "Ann Lee\n12 Oak Road\n";
  std::string missing = TempPath("no-such-dir") + "/labels.pdf";
  const FailureCase cases[] = {
      {"folder missing", "--sheet a4-3x7 -o " + missing, 1, missing + ": No such file or directory"},
      {"disk full", "--sheet a4-3x7 -o /dev/full", 1, "/dev/full: No space left on device"},
      {"unknown sheet", "--sheet a4-4x4 -o x.pdf", 2, "letter-2x5-4x2in"},
      {"start past the sheet", "--sheet a4-3x7 --start 22 -o x.pdf", 2, "the start label must be 1 to 21"},
      {"bad custom sheet", "--sheet page=a4,label=70x37,grid=3x8 -o x.pdf", 2, "label=70x37: give WIDTHxHEIGHT"},
  };
  for (const FailureCase& c : cases) {
    Result run = Shell(std::string(RENDER_LABELS) + " " + c.arguments + " " + input);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.name << ": " << run.out;
  }
  EXPECT_NE(Shell("test -e " + missing).exitCode, 0);
  EXPECT_NE(Shell("test -e x.pdf").exitCode, 0);
}

}  // namespace
