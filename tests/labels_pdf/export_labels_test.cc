// Label sheets of phonebooks through numbrix-export, read back with
// poppler: every label in its place, holding the words that numbrix /L
// prints for the same record, and a label for each firm /L leaves out;
// the sizes of long lines, huge notes, the selection, standard output, the
// failures. How a label reads is in label_layout_test.cc, the refusals for
// a missing font or module in label_faults_test.cc.
#include <gtest/gtest.h>
#include <iconv.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture/damaged_books.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"
#include "tests/labels_pdf/book_labels.h"
#include "tests/labels_pdf/pdf_reading.h"

namespace {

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

// The address fields of every record of `book` (1 to 24, index 0 empty),
// in UTF-8, as numbrix /DC lists them: "a", "b", ... a record a line.
std::vector<std::vector<std::string>> FieldsOfDc(const std::string& book, const std::vector<std::string>& limits) {
  std::vector<std::string> args = {book, "/DC"};
  args.insert(args.end(), limits.begin(), limits.end());
  ToolRun run = RunTool(NumbrixPath(), args, Directory());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  std::vector<std::vector<std::string>> records;
  for (size_t at = 0, end; (end = run.out.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::string line = run.out.substr(at, end - at);
    if (line.size() < 2 || line[0] != '"') continue;
    std::vector<std::string> fields = {""};
    line = line.substr(1, line.size() - 2);
    for (size_t from = 0, comma;; from = comma + 4) {
      comma = line.find("\", \"", from);
      fields.push_back(Cp437ToUtf8(line.substr(from, comma == std::string::npos ? comma : comma - from)));
      if (comma == std::string::npos) break;
    }
    EXPECT_EQ(fields.size(), 25u) << line;
    records.push_back(fields);
  }
  return records;
}

// What the PDF shows for `book`, from the fields numbrix /DC lists: a
// label for each record that /L prints (a last name and a street) or that
// has a company; on it the person's name (its heading in `headings`, by
// Index, where that gives a title), the company, the street and the city
// line of the parts there are. The words as /L prints them stand on it.
std::vector<Label> ExpectedLabels(const std::string& book, const std::vector<std::string>& limits = {},
                                  const std::map<std::string, std::string>& headings = {}) {
  std::vector<Label> ofL = LabelsOfL(book, limits), labels;
  size_t next = 0;
  for (const auto& f : FieldsOfDc(book, limits)) {
    const bool printedByL = !f[3].empty() && !f[10].empty();
    if (!printedByL && f[6].empty()) continue;
    Label label;
    auto heading = headings.find(f[1]);
    if (heading != headings.end())
      label.push_back(heading->second);
    else if (!f[2].empty() || !f[3].empty())
      label.push_back(f[2] + " " + f[3]);
    label.push_back(f[6]);
    label.push_back(f[10]);
    const std::string &city = f[13], &state = f[14], &zip = f[12];
    label.push_back(city + (!city.empty() && !state.empty() ? ", " : "") + state +
                    ((!city.empty() || !state.empty()) && !zip.empty() ? " " : "") + zip);
    if (printedByL && next < ofL.size()) {  // every word of /L's label is on it, bar the commas
      auto bare = [](std::string text) { return std::erase(text, ','), text; };
      std::string shown = " " + bare(Joined(label)) + " ";
      std::istringstream words(bare(Joined(ofL[next++])));
      for (std::string word; words >> word;)
        EXPECT_NE(shown.find(" " + word + " "), std::string::npos) << word << " of /L missing on" << shown;
    }
    labels.push_back(label);
  }
  EXPECT_EQ(next, ofL.size());
  return labels;
}

// A hundred records in code page 437, accented names among them, some that
// make no label (no street, no last name), streets of one to three lines,
// and records without a company, a city or a state.
std::string HundredRecords() {
  static const char* kFirst[] = {"Jos\x82", "Zo\x89", "\x8Fsa", "Fran\x87ois", "\x8Enne", ""};
  static const char* kLast[] = {"M\x81ller", ("Stra\xE1" "e"), "\x92rlig", "Lef\x8Avre", "\x99zt\x81rk", "Lee"};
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
    std::vector<Label> labels = ExpectedLabels(book, {}, {{"HUGHES", "Dr. Alan Hughes"}});
    size_t records = FieldsOfDc(book, {}).size();
    ASSERT_GT(labels.size(), LabelsOfL(book).size());
    ASSERT_LE(labels.size(), records);
    std::string pdf = TempPath("labels.pdf");
    ToolRun run = Export({"--format", "labels", "--sheet", c.geometry.name, "-o", pdf, book});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, Summary(labels.size(), records - labels.size()));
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
  std::vector<Label> labels = ExpectedLabels(book);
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

bool OnOneBaseline(const Word& a, const Word& b) { return std::abs(a.yMax - b.yMax) < 0.1; }

// A long line wraps at its spaces inside the label before the text is made
// smaller; a label that still does not fit is made smaller, never below
// 6 pt (six tenths of the usual 10 pt); what does not fit even then is left
// out at the bottom, a word wider than the label breaks inside it, and the
// run says how many addresses were cut.
TEST(ExportLabels, LongLinesWrapInsideTheLabelBeforeTheTextIsMadeSmaller) {
  std::string longLine, tallStreet, longWord(90, 'W');
  for (int i = 0; i < 10; ++i) longLine += (i ? " " : "") + std::string("word") + std::to_string(i);
  for (int i = 0; i < 8; ++i) tallStreet += (i ? "\r" : "") + std::string("Line ") + std::to_string(i);
  std::string book = WriteBook("LONG.ADR", BuildPhonebook({Addressee("12 Elm Street"), Addressee("12 Elm Street", longLine),
                                                           Addressee(tallStreet), Addressee("12 Elm Street", longWord)}));
  std::vector<Label> labels = ExpectedLabels(book);
  for (const Geometry& g : {kA4, kLetter}) {
    SCOPED_TRACE(g.name);
    bool a4 = std::string(g.name) == kA4.name;
    std::string pdf = TempPath("labels.pdf");
    ToolRun run = Export({"--sheet", g.name, "-o", pdf, book});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, Summary(4, 0, a4 ? "" : ", 1 address cut even at the smallest size"));
    Placed placed = PlaceWords(Words(pdf), g);
    EXPECT_TRUE(placed.outside.empty()) << "outside every label: " << Joined(placed.outside);
    ASSERT_EQ(placed.places.size(), 4u);
    const double normal = WordHeight(placed.places[0]), smallest = normal * 0.6 - 0.05;

    // Every word of the long line whole, on more than one line.
    const std::vector<Word>& wide = placed.places[1];
    EXPECT_EQ(Joined(wide), Joined(labels[1]));
    ASSERT_EQ(wide.size(), 18u);
    EXPECT_FALSE(OnOneBaseline(wide[2], wide[11]));
    EXPECT_GE(WordHeight(wide), smallest);
    if (a4) {
      EXPECT_NEAR(WordHeight(wide), normal, 0.1);  // wrapping was enough
    }

    const std::vector<Word>& tall = placed.places[2];
    EXPECT_GE(WordHeight(tall), smallest);
    if (a4) {
      EXPECT_EQ(Joined(tall), Joined(labels[2]));
      EXPECT_LT(WordHeight(tall), normal * 0.9);
    } else {  // whole lines from the top, as many as 6 pt lets in
      std::string shown = Joined(tall), all = Joined(labels[2]);
      EXPECT_EQ(all.rfind(shown, 0), 0u) << shown;
      EXPECT_LT(shown.size(), all.size());
      EXPECT_NE(shown.find("Line 5"), std::string::npos) << shown;
    }

    // The word wider than the label, in pieces inside it at 6 pt.
    std::string pieces;
    for (const Word& w : placed.places[3]) pieces += w.text;
    EXPECT_NE(pieces.find(longWord), std::string::npos) << Joined(placed.places[3]);
    EXPECT_NEAR(WordHeight(placed.places[3]), normal * 0.6, 0.1);
  }
}

// Notes and streets of tens of kilobytes: only what a label can ever show
// is laid out, so the run takes about as long as one of short notes.
TEST(ExportLabels, HugeNotesAndStreetsAreCutBeforeLayout) {
  // Long lines of words, and one word of 65,000 letters (the slowest to
  // wrap: it breaks between letters).
  std::string note, word(65000, 'x'), street;
  for (int i = 0; note.size() < 65000; ++i) note += "a note line of some words " + std::to_string(i) + (i % 20 == 19 ? "\r\n" : " ");
  while (street.size() < 60000) street += "Long Street " + std::to_string(street.size()) + " ";
  std::vector<FixtureRecord> records;
  for (int i = 0; i < 20; ++i) {
    FixtureRecord r = Addressee(i == 7 ? street : "12 Oak Road");
    r.fields.push_back({4, "555-01" + std::to_string(10 + i)});
    r.note = i % 2 ? word : note;
    if (i == 3) r.note = "start" + std::string(60000, ' ') + "end";  // blanks wrap onto lines of their own
    records.push_back(r);
  }
  FixtureRecord shortNote = Addressee("12 Oak Road");
  shortNote.note = "Ring twice";
  records.push_back(shortNote);  // shown whole: not counted as cut
  std::string book = WriteBook("HUGE.ADR", BuildPhonebook(records));
  std::string pdf = TempPath("labels.pdf");
  auto begin = std::chrono::steady_clock::now();
  ToolRun run = Export({"--sheet", "a4-3x7", "--with-notes", "-o", pdf, book});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_LT(seconds, 10);
  EXPECT_EQ(run.out, Summary(21, 0, ", 20 notes cut for want of room, 1 address cut even at the smallest size"));
  Placed placed = PlaceWords(Words(pdf), kA4);
  EXPECT_TRUE(placed.outside.empty()) << "outside every label: " << Joined(placed.outside);
  ASSERT_EQ(placed.places.size(), 21u);
  EXPECT_EQ(Joined(placed.places[20]), "Ann Lee 12 Oak Road Springfield, IL 62701 Ring twice");
  EXPECT_EQ(Joined(placed.places[0]).rfind("Ann Lee 12 Oak Road Springfield, IL 62701 555-0110 a note line of some words 0 a note line of some words 1", 0), 0u)
      << Joined(placed.places[0]);
  EXPECT_EQ(Joined(placed.places[1]).rfind("Ann Lee 12 Oak Road Springfield, IL 62701 555-0111 xxxxxxxxxx", 0), 0u)
      << Joined(placed.places[1]);
  EXPECT_EQ(Joined(placed.places[3]), "Ann Lee 12 Oak Road Springfield, IL 62701 555-0113 start …");
  EXPECT_EQ(Joined(placed.places[7]).rfind("Ann Lee Long Street 0 Long Street 14 Long Street 29", 0), 0u) << Joined(placed.places[7]);
}

TEST(ExportLabels, SelectionAndCodePageAsForTheOtherFormats) {
  std::string book = WriteBook("HUNDRED.ADR", HundredRecords());
  std::vector<Label> selected = ExpectedLabels(book, {"'r2'", "'r4'"});
  ASSERT_GT(selected.size(), 5u);
  std::string pdf = TempPath("labels.pdf");
  ToolRun run = Export({"--format", "labels", "--sheet", "a4-3x7", "--from", "r2", "--to", "r4", "-o", pdf, book});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ExpectPlaced(pdf, kA4, selected, 0);

  // 0x9D is the slashed O in code page 850 (and the yen sign in 437).
  FixtureRecord nordic = Addressee("Fjordgata 1");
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

  // "> labels.pdf": without -o, or with -o -, the PDF goes to standard
  // output and the run's summary to standard error; --sheet alone is
  // enough to ask for labels.
  std::string book = WriteBook("ONE.ADR", BuildPhonebook({Addressee("12 Oak Road")}));
  const std::vector<std::string> kToStandardOutput[] = {
      {"--format", "labels", "--sheet", "a4-3x7", "-o", "-"}, {"--sheet", "a4-3x7"}, {"--sheet", "a4-3x7", "-o", "-"}};
  for (const std::vector<std::string>& arguments : kToStandardOutput) {
    ProcessOptions redirected;
    redirected.program = NUMBRIX_EXPORT;
    redirected.args = arguments;
    redirected.args.push_back(book);
    redirected.directory = Directory();
    redirected.output = TempPath("stdout.pdf");
    redirected.error = TempPath("stderr.txt");
    std::string args = Joined(Label{redirected.args});
    EXPECT_EQ(RunProcess(redirected), 0) << args;
    std::ifstream error(redirected.error);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(error), {}), Summary(1, 0)) << args;
    EXPECT_EQ(Info(redirected.output, "Pages"), "1") << args;
    EXPECT_EQ(Joined(Words(redirected.output)), "Ann Lee 12 Oak Road Springfield, IL 62701") << args;

    // A terminal is no place for a PDF: a usage error.
    ProcessOptions onTerminal;
    onTerminal.program = NUMBRIX_EXPORT;
    onTerminal.args = redirected.args;
    onTerminal.directory = Directory();
    onTerminal.terminal = true;
    EXPECT_EQ(RunProcess(onTerminal), 2) << args;
  }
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
  std::string good = BuildPhonebook({Addressee("12 Oak Road"), Addressee("14 Elm Street"), Addressee("16 Ash Lane")});
  std::string damaged = good;
  size_t third = RecordOffsets(good)[2];
  SetInt32At(damaged, third, 7);
  std::string book = WriteBook("DAMAGED.ADR", damaged);
  std::string pdf = Directory() + "old.pdf", fresh = Directory() + "new.pdf";
  std::ofstream(pdf) << "old";
  const std::string damage = "numbrix-export: DAMAGED.ADR is damaged at byte " + std::to_string(third) +
                             "; --skip-damaged exports the records that are whole\n";
  const FailureCase cases[] = {
      {"damaged", {"--format", "labels", "--sheet", "a4-3x7", "-o", fresh}, 1, damage},
      {"damaged over an older PDF", {"--format", "labels", "--sheet", "a4-3x7", "-o", pdf}, 1, damage},
      {"unknown sheet", {"--format", "labels", "--sheet", "a4-4x4", "-o", pdf}, 2,
       "unknown sheet 'a4-4x4'; the sheets are:\na4-3x7-63.5x38.1mm"},
      {"sheet of an absurd size", {"--sheet", "page=1e308x1e308mm,label=70x37mm,grid=3x8", "-o", pdf}, 2,
       "invalid sheet: page=1e308x1e308mm: each length must be more than 0 and at most 2 m"},
      {"sheet with another format", {"--format", "csv", "--sheet", "a4-3x7", "-o", pdf}, 2,
       "--sheet, --start and --with-notes are for --format labels"},
      {"labels without a sheet", {"--format", "labels", "-o", pdf}, 2, "--format labels needs --sheet SHEET"},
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

// A damaged phonebook's label sheet is checked before the first page: to a
// pipe it gives nothing, to a file no file, exit 1. With --skip-damaged it
// is a whole PDF of a label for each whole record.
TEST(ExportLabels, ADamagedPhonebookGivesAWholePdfOfItsWholeRecordsOrNothing) {
  const std::string piped = TempPath("piped.pdf"), file = TempPath("file.pdf");
  auto toPipe = [&](const std::string& options) {
    const std::string line = "set -o pipefail; '" NUMBRIX_EXPORT "' --sheet a4-3x7 " + options + " BOOK.ADR | cat > '" +
                             piped + "'";
    return RunTool("/bin/bash", {"-c", line}, Directory());
  };
  // And a book damaged past its first sheet of 21 labels.
  std::vector<DamagedBook> books = DamagedBooks();
  std::vector<FixtureRecord> many;
  for (char c = 'A'; c <= 'Z'; ++c) many.push_back(Person(std::string("P") + c));
  DamagedBook late;
  late.name = "damaged past the first sheet";
  late.bytes = BuildPhonebook(many);
  const std::vector<size_t> at = RecordOffsets(late.bytes);
  for (size_t n = 0; n < at.size(); ++n)
    if (n != 23) late.whole.push_back({at[n], (n + 1 < at.size() ? at[n + 1] : late.bytes.size()) - at[n]});
  SetInt32At(late.bytes, at[23], 5);
  late.ranges.push_back({at[23], at[24] - 1, false});
  books.push_back(late);
  for (const DamagedBook& book : books) {
    SCOPED_TRACE(book.name);
    WriteBook("BOOK.ADR", book.bytes);
    std::filesystem::remove(file);
    const ToolRun strict = toPipe("");
    const ToolRun toFile = Export({"--sheet", "a4-3x7", "-o", file, "BOOK.ADR"});
    if (!book.ranges.empty()) {
      EXPECT_EQ(strict.exitCode, 1) << strict.out;
      EXPECT_EQ(std::filesystem::file_size(piped), 0u);
      EXPECT_EQ(toFile.exitCode, 1) << toFile.out;
      EXPECT_FALSE(std::filesystem::exists(file));
    }
    const ToolRun skipping = toPipe("--skip-damaged");
    ASSERT_EQ(skipping.exitCode, 0) << skipping.out;
    EXPECT_EQ(RunTool("/usr/bin/pdfinfo", {piped}).exitCode, 0);
    const std::string made = "numbrix-export: " + std::to_string(book.whole.size()) + " label";
    EXPECT_NE(skipping.out.find(made), std::string::npos) << skipping.out;
    // Each whole record's label: its index heading is its first field.
    const std::string text = Joined(Words(piped));
    for (size_t n = 0; n < book.whole.size(); ++n) {
      const std::string record = book.Record(n);
      const size_t length = static_cast<uint8_t>(record[4]) | static_cast<uint8_t>(record[5]) << 8;
      EXPECT_NE(text.find(record.substr(6, length - 2)), std::string::npos) << record.substr(6, length - 2);
    }
  }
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
