// Label sheets of phonebooks through numbrix-export, read back with
// poppler. Every label must hold the lines that numbrix /L prints for the
// same record, but for a street split at each carriage return.
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"
#include "tests/labels_pdf/pdf_reading.h"

namespace {

// The test's own folder, for the phonebooks and what is made from them:
// tests that run at once never share a file. It starts empty, whatever an
// earlier run left.
std::string Directory() {
  static std::string made;
  std::string folder = TempPath("books/");
  if (folder != made) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    made = folder;
  }
  return folder;
}

// Writes a phonebook into the test folder; its name there.
std::string WriteBook(const std::string& name, const std::string& bytes) {
  std::ofstream(Directory() + name, std::ios::binary) << bytes;
  return name;
}

ToolRun Export(const std::vector<std::string>& args) { return RunTool(NUMBRIX_EXPORT, args, Directory()); }

std::string Cp437ToUtf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  std::string out(text.size() * 4, '\0');
  char *in = const_cast<char*>(text.data()), *to = out.data();
  size_t inLeft = text.size(), outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &to, &outLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// The labels numbrix /L prints for `book` (with the range limits `limits`):
// after the title box, six lines a label (four and the two empty lines that
// follow) up to the closing box.
std::vector<Label> LabelsOfL(const std::string& book, const std::vector<std::string>& limits = {}) {
  std::vector<std::string> args = {book, "/L"};
  args.insert(args.end(), limits.begin(), limits.end());
  ToolRun run = RunTool(NumbrixPath(), args, Directory());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = run.out.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(run.out.substr(at, end - at));
  std::vector<Label> labels;
  const std::string kBoxTop = "\xDA";
  for (size_t first = 3; first < lines.size() && lines[first].rfind(kBoxTop, 0) != 0; first += 6) {
    Label label;
    for (size_t i = first; i < first + 6 && i < lines.size(); ++i)
      for (size_t at = 0, cr;; at = cr + 1) {  // later street lines end in a bare CR
        cr = lines[i].find('\r', at);
        label.push_back(Cp437ToUtf8(lines[i].substr(at, cr == std::string::npos ? cr : cr - at)));
        if (cr == std::string::npos) break;
      }
    labels.push_back(label);
  }
  return labels;
}

// A hundred records in code page 437, accented names among them, some that
// make no label (no street, no last name), streets of one to three lines,
// and records without a company, a city or a state.
std::string HundredRecords() {
  static const char* kFirst[] = {"Jos\x82", "Zo\x89", "\x8F" "sa", "Fran\x87ois", "\x8Enne", ""};
  static const char* kLast[] = {"M\x81ller", "Stra\xE1" "e", "\x92rlig", "Lef\x8Avre", "\x99zt\x81rk", "Lee"};
  std::vector<FixtureRecord> records;
  for (int i = 0; i < 100; ++i) {
    std::string n = std::to_string(i);
    FixtureRecord r;
    r.index = "R" + n;
    r.name = "Record " + n;
    std::string street = n + " Mill Road";
    if (i % 7 == 3) street = "Flat " + n + "\r" + street;
    if (i % 11 == 5) street = "Unit " + n + "\rMill Yard\rNorth Lane";
    if (i % 10 == 9) street.clear();
    r.fields = {{1, r.index}, {2, kFirst[i % 6]}, {3, i % 17 == 8 ? "" : std::string(kLast[i % 6]) + " " + n}, {10, street}};
    if (i % 2) r.fields.push_back({6, "Company " + n + " Ltd"});
    if (i % 13 != 4) r.fields.push_back({13, "Springfield" + n});
    if (i % 6 != 1) r.fields.push_back({14, "IL"});
    r.fields.push_back({12, "6" + std::to_string(1000 + i)});
    records.push_back(r);
  }
  return BuildPhonebook(records);
}

struct SheetCase {
  Geometry geometry;
  std::string pageSize;
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.geometry.name; }

class Sheets : public testing::TestWithParam<SheetCase> {};

int PagesFor(size_t places, const Geometry& g) {
  int perPage = g.columns * g.rows;
  return static_cast<int>((places + perPage - 1) / perPage);
}

TEST_P(Sheets, EveryLabelOfTheSampleAndOfAHundredRecordsInItsPlace) {
  const SheetCase& c = GetParam();
  std::filesystem::copy_file(NUMBRIX_EXAMPLES "/PHONE.ADR", Directory() + "PHONE.ADR",
                             std::filesystem::copy_options::overwrite_existing);
  for (const std::string& book : {std::string("PHONE.ADR"), WriteBook("HUNDRED.ADR", HundredRecords())}) {
    SCOPED_TRACE(book);
    std::vector<Label> labels = LabelsOfL(book);
    ASSERT_GT(labels.size(), 10u);
    std::string pdf = TempPath("labels.pdf");
    ToolRun run = Export({"--format", "labels", "--sheet", c.geometry.name, "-o", pdf, book});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Info(pdf, "Pages"), std::to_string(PagesFor(labels.size(), c.geometry)));
    EXPECT_EQ(Info(pdf, "Page size"), c.pageSize);
    ExpectPlaced(pdf, c.geometry, labels, 0);
  }
  // The accented names come out as themselves.
  std::string pdf = TempPath("labels.pdf");
  std::string text = Joined(Words(pdf));
  for (const char* name : {"José Müller 0", "Zoë Straße 1", "Åsa Ærlig 2", "François Lefèvre 3", "Änne Öztürk 4"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
}

TEST_P(Sheets, StartFiveLeavesTheFirstFourPlacesEmpty) {
  const SheetCase& c = GetParam();
  std::string book = WriteBook("HUNDRED.ADR", HundredRecords());
  std::vector<Label> labels = LabelsOfL(book);
  std::string pdf = TempPath("labels.pdf");
  ToolRun run = Export({"--format", "labels", "--sheet", c.geometry.name, "--start", "5", "-o", pdf, book});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Info(pdf, "Pages"), std::to_string(PagesFor(labels.size() + 4, c.geometry)));
  ExpectPlaced(pdf, c.geometry, labels, 4);
}

INSTANTIATE_TEST_SUITE_P(ExportLabels, Sheets,
                         testing::Values(SheetCase{kA4, "595.276 x 841.89 pts (A4)"},
                                         SheetCase{kLetter, "612 x 792 pts (letter)"}),
                         [](const testing::TestParamInfo<SheetCase>& p) { return p.index == 0 ? "A4" : "Letter"; });

FixtureRecord Person(const std::string& street, const std::string& company = "") {
  FixtureRecord r;
  r.fields = {{2, "Ann"}, {3, "Lee"}, {6, company}, {10, street}, {13, "Springfield"}, {14, "IL"}, {12, "62701"}};
  return r;
}

TEST(ExportLabels, LabelTooWideOrTooTallIsShrunkWholeNotCut) {
  std::string longLine, tallStreet;
  for (int i = 0; i < 10; ++i) longLine += (i ? " " : "") + std::string("word") + std::to_string(i);
  for (int i = 0; i < 14; ++i) tallStreet += (i ? "\r" : "") + std::string("Line ") + std::to_string(i);
  std::string book = WriteBook("LONG.ADR", BuildPhonebook({Person("12 Elm Street"), Person("12 Elm Street", longLine),
                                                           Person(tallStreet)}));
  std::vector<Label> labels = LabelsOfL(book);
  for (const Geometry& g : {kA4, kLetter}) {
    std::string pdf = TempPath("labels.pdf");
    ToolRun run = Export({"--format", "labels", "--sheet", g.name, "-o", pdf, book});
    ASSERT_EQ(run.exitCode, 0) << run.out;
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

TEST(ExportLabels, SelectionAndCodePageAsForTheOtherFormats) {
  std::string book = WriteBook("HUNDRED.ADR", HundredRecords());
  std::vector<Label> selected = LabelsOfL(book, {"'r2'", "'r4'"});
  ASSERT_GT(selected.size(), 5u);
  std::string pdf = TempPath("labels.pdf");
  ToolRun run = Export({"--format", "labels", "--sheet", "a4-3x7", "--from", "r2", "--to", "r4", "-o", pdf, book});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ExpectPlaced(pdf, kA4, selected, 0);

  // 0x9D is the slashed O in code page 850 (and the yen sign in 437).
  FixtureRecord nordic = Person("Fjordgata 1");
  nordic.fields[0].second = "\x9Dyvind";
  std::string nordicBook = WriteBook("NORDIC.ADR", BuildPhonebook({nordic}));
  run = Export({"--format", "labels", "--sheet", "a4-3x7", "--codepage", "850", "-o", pdf, nordicBook});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Joined(Words(pdf)), "Øyvind Lee Fjordgata 1 Springfield, IL 62701");
}

// --sheet list needs no phonebook; -o - sends the PDF down a pipe or into
// a file, as the shell redirects standard output, but not to a terminal.
TEST(ExportLabels, SheetListAndPdfOnStandardOutput) {
  ToolRun list = Export({"--sheet", "list"});
  EXPECT_EQ(list.exitCode, 0) << list.out;
  EXPECT_EQ(list.out.rfind("a4-3x7-63.5x38.1mm", 0), 0u) << list.out;
  EXPECT_NE(list.out.find("letter-2x5-4x2in"), std::string::npos) << list.out;

  std::string book = WriteBook("ONE.ADR", BuildPhonebook({Person("12 Oak Road")}));
  ToolRun pdf = Export({"--format", "labels", "--sheet", "a4-3x7", "-o", "-", book});
  EXPECT_EQ(pdf.exitCode, 0);
  EXPECT_EQ(pdf.out.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.out.find("%%EOF"), std::string::npos);

  // A terminal is no place for a PDF: a usage error.
  ProcessOptions onTerminal;
  onTerminal.program = NUMBRIX_EXPORT;
  onTerminal.args = {"--format", "labels", "--sheet", "a4-3x7", "-o", "-", book};
  onTerminal.directory = Directory();
  onTerminal.terminal = true;
  EXPECT_EQ(RunProcess(onTerminal), 2);
}

struct FailureCase {
  std::string name;
  std::vector<std::string> arguments;  // the phonebook follows
  int exitCode;
  std::string message;
};

// A failed export leaves no PDF, no temporary file, and an older PDF of
// that name as it was.
TEST(ExportLabels, FailuresAreWordedAndLeaveNoPdf) {
  std::string good = BuildPhonebook({Person("12 Oak Road"), Person("14 Elm Street"), Person("16 Ash Lane")});
  std::string damaged = good;
  size_t third = RecordOffsets(good)[2];
  SetInt32At(damaged, third, 7);
  std::string book = WriteBook("DAMAGED.ADR", damaged);
  std::string pdf = Directory() + "old.pdf", fresh = Directory() + "new.pdf";
  std::ofstream(pdf) << "old";
  const std::string damage = "numbrix-export: DAMAGED.ADR: damaged at byte " + std::to_string(third) + "\n";
  const FailureCase cases[] = {
      {"damaged", {"--format", "labels", "--sheet", "a4-3x7", "-o", fresh}, 1, damage},
      {"damaged over an older PDF", {"--format", "labels", "--sheet", "a4-3x7", "-o", pdf}, 1, damage},
      {"unknown sheet", {"--format", "labels", "--sheet", "a4-4x4", "-o", pdf}, 2,
       "unknown sheet 'a4-4x4'; the sheets are:\na4-3x7-63.5x38.1mm"},
      {"no output", {"--format", "labels", "--sheet", "a4-3x7"}, 2, "a PDF needs -o FILE"},
      {"start past the sheet", {"--format", "labels", "--sheet", "letter-3x10", "--start", "31", "-o", pdf}, 2,
       "--start must be 1 to 30"},
  };
  for (const FailureCase& c : cases) {
    std::vector<std::string> args = c.arguments;
    args.push_back(book);
    ToolRun run = Export(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.name << ": " << run.out;
  }
  EXPECT_FALSE(std::filesystem::exists(fresh));
  std::ifstream kept(pdf);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
  for (const auto& entry : std::filesystem::directory_iterator(Directory()))
    EXPECT_EQ(entry.path().filename().string().find(".pdf."), std::string::npos) << "temporary left: " << entry.path();
}

// The picture of the README: the first page of the sample's labels, left in
// the build folder as label-sheet.png.
TEST(ExportLabels, FirstPageOfTheSampleRendersAsPicture) {
  std::string pdf = TempPath("sample.pdf");
  ToolRun run = RunTool(NUMBRIX_EXPORT, {"--format", "labels", "--sheet", "a4-3x7", "-o", pdf, "PHONE.ADR"},
                        NUMBRIX_EXAMPLES);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_EQ(RunTool("/usr/bin/pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf, "label-sheet"})
                .exitCode,
            0);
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

}  // namespace
