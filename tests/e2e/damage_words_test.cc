// Cut and damaged phonebooks as a user meets them: the same words for each
// verdict from numbrix and numbrix-export, numbrix's one warning line beside
// its report, and numbrix-export --skip-damaged giving exactly the whole
// records, over the fixture's table of damaged phonebooks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/fixture/damaged_books.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"

namespace {

const std::string kExport = NUMBRIX_EXPORT;
const std::string kImport = NUMBRIX_IMPORT;
const std::string kToCheck = "; numbrix-check --repair rescues the whole records\n";
const std::string kToSkip = "; --skip-damaged exports the records that are whole\n";

ProcessResult Program(const std::vector<std::string>& args, const std::string& dir,
                     const std::string& program = kExport) {
  ProcessOptions options;
  options.program = program;
  options.args = args;
  options.directory = dir;
  return RunCaptured(options);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at + 1));
  return lines;
}

// The lines of `text` that begin with `lead`.
std::vector<std::string> LinesFrom(const std::string& text, const std::string& lead) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text))
    if (line.rfind(lead, 0) == 0) found.push_back(line);
  return found;
}

// JSON lines with the offset of each taken out, and the offsets.
struct Exported {
  std::vector<std::string> lines;
  std::vector<size_t> offsets;
};

Exported SplitOffsets(const std::string& jsonl) {
  Exported got;
  const std::string key = "\"offset\":";
  for (std::string line : Lines(jsonl)) {
    size_t at = line.find(key);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no offset: " << line;
      continue;
    }
    char* end = nullptr;
    got.offsets.push_back(std::strtoull(line.c_str() + at + key.size(), &end, 10));
    line.erase(at, static_cast<size_t>(end - line.c_str()) + 1 - at);  // and its comma
    got.lines.push_back(line);
  }
  return got;
}

// A phonebook of a header block and the book's whole records alone.
std::string WholeRecordsOf(const DamagedBook& book) {
  std::string bytes = BuildPhonebook({});
  for (size_t n = 0; n < book.whole.size(); ++n) bytes += book.Record(n);
  return bytes;
}

std::string BookNamed(const std::string& name) {
  for (const DamagedBook& book : DamagedBooks())
    if (book.name == name) return book.bytes;
  ADD_FAILURE() << "no damaged book " << name;
  return "";
}

// The table, and the small book cut at every length near where a record
// begins or ends (where the verdicts change) and at every 7th between.
std::vector<DamagedBook> EveryBook() {
  std::vector<DamagedBook> books = DamagedBooks();
  const DamagedBook whole = SmallBook();
  for (size_t length = 0; length <= whole.bytes.size(); ++length) {
    bool nearEdge = length < whole.whole[0].offset + 5;
    for (const PlacedRecord& record : whole.whole)
      for (size_t edge : {record.offset, record.offset + record.length})
        nearEdge = nearEdge || (length + 5 > edge && length < edge + 5);
    if (nearEdge || length % 7 == 0) books.push_back(CutBook(length));
  }
  return books;
}

// Each verdict reads the same from numbrix's error box, its warning and
// numbrix-export's message.
TEST(DamageWords, EachVerdictReadsTheSameInBothPrograms) {
  const DamagedBook whole = SmallBook();
  const size_t third = whole.whole[2].offset, last = whole.whole.back().offset;
  std::string pastEnd = whole.bytes;
  SetInt32At(pastEnd, third, 1 << 20);
  std::string itemLength = whole.bytes;
  SetUint16At(itemLength, ItemOffset(itemLength, third, 2), 1);
  struct Case {
    const char* what;
    std::string bytes;
    std::string words;  // after the name
    bool listed;        // numbrix lists it to the end, with no error box
  };
  const Case cases[] = {
      {"header length 3", BookNamed("header-length-3"), "has a damaged header block", false},
      {"negative header length", BookNamed("header-length-negative"), "has a damaged header block", false},
      {"a text file", BookNamed("text"), "has a header block that runs past the end of the file", false},
      {"record length 5", BookNamed("record-length-5"), "is damaged at byte " + std::to_string(third), false},
      {"item length 1", itemLength, "is damaged at byte " + std::to_string(third), false},
      {"cut in the last record", whole.bytes.substr(0, whole.bytes.size() - 9),
       "is cut short in the record at byte " + std::to_string(last), true},
      {"record length past the end", pastEnd,
       "has a record length at byte " + std::to_string(third) + " that runs past the end of the file", true},
  };
  ScratchDir dir;
  dir.Write("cards.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nEND:VCARD\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("BOOK.ADR", c.bytes);
    const ProcessResult listing = RunBinary({"BOOK.ADR"}, dir.path);
    EXPECT_EQ(listing.exitCode, c.listed ? 0 : 1);
    const std::string said = "BOOK.ADR " + c.words;
    EXPECT_EQ(listing.out.find("ERROR: phonebook " + said) != std::string::npos, !c.listed) << listing.out;
    const std::string warning = "numbrix: warning: " + said + kToCheck;
    EXPECT_EQ(listing.err, c.listed ? warning : "numbrix: ERROR: phonebook " + said + "\n" + warning);
    const ProcessResult exported = Program({"-f", "csv", "BOOK.ADR"}, dir.path);
    EXPECT_EQ(exported.exitCode, 1);
    EXPECT_EQ(exported.out, "");
    EXPECT_EQ(exported.err, "numbrix-export: " + said + kToSkip);
    // The import writes into no cut or damaged phonebook.
    const ProcessResult imported = Program({"cards.vcf", "BOOK.ADR"}, dir.path, kImport);
    EXPECT_EQ(imported.exitCode, 1);
    EXPECT_EQ(imported.err, "numbrix-import: " + said + kToCheck);
    EXPECT_EQ(dir.Read("BOOK.ADR"), c.bytes);
  }
}

// Every job on a cut or damaged phonebook adds one warning line at the end of
// standard error; a whole one, none.
TEST(DamageWords, EveryJobWarnsOnceOfACutOrDamagedPhonebook) {
  const std::vector<std::vector<std::string>> jobs = {
      {"BOOK.ADR"}, {"BOOK.ADR", "/D"}, {"BOOK.ADR", "/DC"}, {"BOOK.ADR", "/L"}, {"BOOK.ADR", "/CU"},
      {"BOOK.ADR", "GOOD.ADR", "C.ADR"}, {"GOOD.ADR", "BOOK.ADR", "C.ADR"}};
  ScratchDir dir;
  dir.Write("GOOD.ADR", SmallBook().bytes);
  for (const DamagedBook& book : DamagedBooks()) {
    dir.Write("BOOK.ADR", book.bytes);
    for (const std::vector<std::string>& job : jobs) {
      SCOPED_TRACE(book.name + ": " + job.back());
      const ProcessResult run = RunBinary(job, dir.path);
      const std::vector<std::string> warnings = LinesFrom(run.err, "numbrix: warning: ");
      if (book.ranges.empty()) {
        EXPECT_EQ(run.err, "");
        continue;
      }
      ASSERT_EQ(warnings.size(), 1u) << run.err;
      EXPECT_EQ(Lines(run.err).back(), warnings[0]);
      EXPECT_EQ(warnings[0].rfind("numbrix: warning: BOOK.ADR ", 0), 0u) << warnings[0];
      const size_t first = book.ranges[0].first;
      const std::string where = first == 0 && !book.headerWhole ? " header block" : " at byte " + std::to_string(first);
      EXPECT_NE(warnings[0].find(where), std::string::npos) << warnings[0];
      EXPECT_TRUE(warnings[0].size() > kToCheck.size() &&
                  warnings[0].compare(warnings[0].size() - kToCheck.size(), kToCheck.size(), kToCheck) == 0)
          << warnings[0];
    }
  }
}

// --skip-damaged exports exactly the whole records the fixture put in, as
// they would go out of a book of them alone, and names each range skipped;
// without it the export stops at the first and says how to go past it.
TEST(SkipDamaged, ExportsExactlyTheWholeRecordsAndNamesEachRange) {
  ScratchDir dir, alone;
  std::map<std::string, Exported> references;  // by the book of the whole records
  for (const DamagedBook& book : EveryBook()) {
    SCOPED_TRACE(book.name);
    dir.Write("BOOK.ADR", book.bytes);
    const ProcessResult skipped = Program({"--skip-damaged", "-f", "jsonl", "BOOK.ADR"}, dir.path);
    ASSERT_EQ(skipped.exitCode, 0) << skipped.err;
    const std::string wholeRecords = WholeRecordsOf(book);
    if (!references.count(wholeRecords)) {
      alone.Write("BOOK.ADR", wholeRecords);
      const ProcessResult reference = Program({"-f", "jsonl", "BOOK.ADR"}, alone.path);
      ASSERT_EQ(reference.exitCode, 0) << reference.err;
      references[wholeRecords] = SplitOffsets(reference.out);
    }
    const Exported got = SplitOffsets(skipped.out), &expected = references[wholeRecords];
    EXPECT_EQ(got.lines, expected.lines);
    std::vector<size_t> offsets;
    for (const PlacedRecord& record : book.whole) offsets.push_back(record.offset);
    EXPECT_EQ(got.offsets, offsets);
    std::vector<std::string> ranges;
    for (const ExpectedRange& range : book.ranges)
      ranges.push_back("numbrix-export: warning: BOOK.ADR: bytes " + std::to_string(range.first) + "\u2013" +
                       std::to_string(range.last) + " skipped");
    std::vector<std::string> named = LinesFrom(skipped.err, "numbrix-export: warning: BOOK.ADR: bytes ");
    for (size_t i = 0; i < named.size() && i < book.ranges.size(); ++i) {
      if (book.ranges[i].cut) {
        EXPECT_EQ(named[i].substr(named[i].size() - 12), "(cut short)\n") << named[i];
      }
      named[i] = named[i].substr(0, named[i].find(" skipped") + 8);
    }
    EXPECT_EQ(named, ranges);

    const ProcessResult strict = Program({"-f", "jsonl", "BOOK.ADR"}, dir.path);
    if (book.ranges.empty()) {
      EXPECT_EQ(strict.exitCode, 0);
      EXPECT_EQ(strict.out, skipped.out);
      continue;
    }
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_EQ(strict.out, "");
    ASSERT_EQ(Lines(strict.err).size(), 1u) << strict.err;
    EXPECT_TRUE(strict.err.size() > kToSkip.size() &&
                strict.err.compare(strict.err.size() - kToSkip.size(), kToSkip.size(), kToSkip) == 0)
        << strict.err;
    if (book.ranges[0].cut) {
      EXPECT_NE(strict.err.find("is cut short in the record at byte " + std::to_string(book.ranges[0].first)),
                std::string::npos)
          << strict.err;
    }
  }
}

// A sync would remove the cards of a damaged range's records: refused, and
// a sync of a damaged phonebook points at the repair, not at the option.
TEST(SkipDamaged, IsRefusedWithVdir) {
  ScratchDir dir;
  dir.Write("BOOK.ADR", BookNamed("record-length-5"));
  const ProcessResult run = Program({"--skip-damaged", "--vdir", "cards", "BOOK.ADR"}, dir.path);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.rfind("numbrix-export: --skip-damaged and --vdir exclude each other", 0), 0u) << run.err;
  EXPECT_FALSE(dir.Exists("cards"));
  const ProcessResult sync = Program({"--vdir", "cards", "BOOK.ADR"}, dir.path);
  EXPECT_EQ(sync.exitCode, 1);
  EXPECT_EQ(sync.err, "numbrix-export: BOOK.ADR is damaged at byte " + std::to_string(SmallBook().whole[2].offset) +
                          kToCheck);
}

}  // namespace
