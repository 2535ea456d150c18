// numbrix-check as a user runs it, over the fixture's table of damaged
// phonebooks: the lines it prints, its exit codes, the repaired book and
// its rest as files, and --json as jq reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixture/damaged_books.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"

namespace {

const std::string kCheck = NUMBRIX_CHECK;

ProcessResult RunCheck(const ScratchDir& dir, const std::vector<std::string>& args, const char* locale = "LC_ALL=C") {
  ProcessOptions options;
  options.program = kCheck;
  options.args = args;
  options.directory = dir.path;
  options.environment = {locale};
  return RunCaptured(options);
}

ProcessResult RunNumbrix(const ScratchDir& dir, const std::vector<std::string>& args) {
  ProcessOptions options;
  options.args = args;
  options.directory = dir.path;
  return RunCaptured(options);
}

std::string Counted(size_t n, const std::string& what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

std::string Bytes(const ExpectedRange& range) { return std::to_string(range.first) + "-" + std::to_string(range.last); }

// The whole records that lie between the range and the next (or the end).
size_t RecordsAfter(const DamagedBook& book, size_t n) {
  size_t end = n + 1 < book.ranges.size() ? book.ranges[n + 1].first : book.bytes.size();
  size_t count = 0;
  for (const PlacedRecord& record : book.whole) count += record.offset > book.ranges[n].last && record.offset < end;
  return count;
}

// What the check must print of the book, as BOOK.ADR: each range's line
// begins with its bytes and ends with the records after it; the summary.
void ExpectReport(const DamagedBook& book, const ProcessResult& run) {
  SCOPED_TRACE(book.name);
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(run.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), book.ranges.size() + 1) << run.out;
  std::string summary = "BOOK.ADR: " + Counted(book.whole.size(), "record") + " whole";
  std::string damaged;
  size_t ranges = 0;
  for (size_t n = 0; n < book.ranges.size(); ++n) {
    const ExpectedRange& range = book.ranges[n];
    const std::string& line = lines[n];
    EXPECT_EQ(line.rfind("BOOK.ADR: bytes " + Bytes(range) + ": ", 0), 0u) << line;
    if (range.cut) {
      EXPECT_NE(line.find(": cut short in the record at byte " + std::to_string(range.first)), std::string::npos) << line;
      continue;
    }
    std::string after = "; " + Counted(RecordsAfter(book, n), "record") + " found after it";
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), after.size())), after) << line;
    damaged += (ranges++ ? ", " : "") + Bytes(range);
  }
  if (ranges > 0) {
    size_t after = 0;
    for (const PlacedRecord& record : book.whole) after += record.offset > book.ranges[0].first;
    summary += ", " + Counted(ranges, "range") + " damaged (bytes " + damaged + "), " + Counted(after, "record") +
               " found after " + (ranges == 1 ? "it" : "them");
  }
  if (!book.ranges.empty() && book.ranges.back().cut)
    summary += ", cut short at byte " + std::to_string(book.ranges.back().first) + " (bytes " +
               Bytes(book.ranges.back()) + ")";
  if (book.ranges.empty()) summary += ", no damage";
  EXPECT_EQ(lines.back(), summary);
  EXPECT_EQ(run.exitCode, book.ranges.empty() ? 0 : 1);
  EXPECT_EQ(run.err, "");
}

// The repair's two files from the placements the fixture recorded: the
// header block (or the smallest one for a damaged header) and the whole
// records in one, every other byte in order in the other.
// With `jobs`, numbrix's jobs read the repaired book to its end.
void ExpectRepair(const DamagedBook& book, const ScratchDir& dir, bool jobs) {
  SCOPED_TRACE(book.name);
  ProcessResult run = RunCheck(dir, {"--repair", "-o", "FIXED.ADR", "BOOK.ADR"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(dir.Read("BOOK.ADR"), book.bytes) << "the input was changed";
  std::string fixed, rest;
  size_t done = 0;
  if (book.headerWhole) {
    done = static_cast<uint8_t>(book.bytes[0]) | static_cast<uint8_t>(book.bytes[1]) << 8;
    fixed = book.bytes.substr(0, done);
  } else if (book.bytes.size() >= 4) {
    fixed = std::string("\x04\0\0\0", 4);
  }
  for (size_t n = 0; n < book.whole.size(); ++n) {
    rest += book.bytes.substr(done, book.whole[n].offset - done);
    fixed += book.Record(n);
    done = book.whole[n].offset + book.whole[n].length;
  }
  rest += book.bytes.substr(done);
  EXPECT_EQ(dir.Read("FIXED.ADR"), fixed);
  EXPECT_EQ(dir.Read("FIXED.ADR.rest"), rest);
  EXPECT_NE(run.out.find("FIXED.ADR: " + Counted(book.whole.size(), "record") + " written, " +
                         Counted(rest.size(), "byte") + " left out to FIXED.ADR.rest\n"),
            std::string::npos)
      << run.out;
  ProcessResult again = RunCheck(dir, {"FIXED.ADR"});
  EXPECT_EQ(again.exitCode, 0) << again.out;
  EXPECT_EQ(again.out, "FIXED.ADR: " + Counted(book.whole.size(), "record") + " whole, no damage\n");
  if (!jobs) return;
  for (std::vector<std::string> job : {std::vector<std::string>{"FIXED.ADR"}, {"FIXED.ADR", "/D"},
                                       {"FIXED.ADR", "OUT.ADR", "/CU"}, {"FIXED.ADR", "FIXED.ADR", "MERGED.ADR"}}) {
    ProcessResult numbrix = RunNumbrix(dir, job);
    EXPECT_EQ(numbrix.exitCode, 0) << job.back() << numbrix.out;
  }
}

TEST(CheckTest, ReportsAndRepairsEveryDamagedBook) {
  for (const DamagedBook& book : DamagedBooks()) {
    ScratchDir dir;
    dir.Write("BOOK.ADR", book.bytes);
    ExpectReport(book, RunCheck(dir, {"BOOK.ADR"}));
    ExpectRepair(book, dir, true);
  }
}

TEST(CheckTest, ReportsAndRepairsABookCutAtManyLengths) {
  const DamagedBook whole = SmallBook();
  std::vector<size_t> lengths = {0, 1, 3, 4, 5};
  for (size_t length = 7; length < whole.bytes.size(); length += 11) lengths.push_back(length);
  for (const PlacedRecord& record : whole.whole)
    for (size_t around : {record.offset + 3, record.offset + 4, record.offset + record.length - 1})
      lengths.push_back(around);
  for (size_t length : lengths) {
    DamagedBook book = CutBook(length);
    ScratchDir dir;
    dir.Write("BOOK.ADR", book.bytes);
    ExpectReport(book, RunCheck(dir, {"BOOK.ADR"}));
    ExpectRepair(book, dir, false);
  }
}

// The small book with a record length of 5, in either locale.
TEST(CheckTest, TheDashFollowsTheLocale) {
  ScratchDir dir;
  DamagedBook book = DamagedBooks()[1];
  dir.Write("PHONE.ADR", book.bytes);
  for (auto [locale, dash] : {std::pair{"LC_ALL=C.UTF-8", "\u2013"}, std::pair{"LC_ALL=C", "-"}}) {
    ProcessResult run = RunCheck(dir, {"PHONE.ADR"}, locale);
    std::string bytes = std::to_string(book.ranges[0].first) + dash + std::to_string(book.ranges[0].last);
    EXPECT_EQ(run.out, "PHONE.ADR: bytes " + bytes + ": damaged record length (5) in the record at byte " +
                           std::to_string(book.ranges[0].first) + "; 3 records found after it\n" +
                           "PHONE.ADR: 5 records whole, 1 range damaged (bytes " + bytes +
                           "), 3 records found after it\n");
  }
}

TEST(CheckTest, JsonGivesOneObjectAPhonebook) {
  ScratchDir dir;
  const std::vector<DamagedBook> books = DamagedBooks();
  std::string names, expected;
  for (const DamagedBook& book : books) {
    dir.Write(book.name + ".ADR", book.bytes);
    names += " " + book.name + ".ADR";
    expected += book.name + ".ADR " + std::to_string(book.whole.size()) + " " +
                (book.ranges.empty() ? "whole" : book.ranges.back().cut && book.ranges.size() == 1 ? "cut" : "damaged");
    for (const ExpectedRange& range : book.ranges) expected += " " + Bytes(range);
    expected += "\n";
  }
  ProcessOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", kCheck + " --json" + names +
                            " | jq -r '[.file, .records, .status] + [.ranges[] | \"\\(.first)-\\(.last)\"] | join(\" \")'"};
  options.directory = dir.path;
  ProcessResult run = RunCaptured(options);
  EXPECT_EQ(run.out, expected) << run.err;
  const std::string whole = "{\"file\":\"whole.ADR\",\"ranges\":[],\"size\":" + std::to_string(books[0].bytes.size()) +
                            ",\"records\":6,\"header\":\"whole\",\"status\":\"whole\"}\n";
  ProcessResult alone = RunCheck(dir, {"--json", "whole.ADR"});
  EXPECT_EQ(alone.exitCode, 0);
  EXPECT_EQ(alone.out, whole);
  // A phonebook that cannot be opened has its object too, for a script to
  // find it; the reason goes to standard error.
  ProcessResult unread = RunCheck(dir, {"--json", "NOPE.ADR", "whole.ADR"});
  EXPECT_EQ(unread.exitCode, 1);
  EXPECT_EQ(unread.out, "{\"file\":\"NOPE.ADR\",\"ranges\":[],\"status\":\"unread\"}\n" + whole);
  EXPECT_EQ(unread.err, "numbrix-check: NOPE.ADR: No such file or directory\n");
}

// Five damaged records, two whole ones after each: the summary names three
// ranges and counts the others; a repair's JSON names what it wrote.
TEST(CheckTest, TheSummaryNamesThreeRangesAndCountsTheOthers) {
  std::vector<FixtureRecord> records;
  for (int i = 0; i < 15; ++i) records.push_back(Person("P" + std::to_string(10 + i)));
  std::string bytes = BuildPhonebook(records);
  const std::vector<size_t> at = RecordOffsets(bytes);
  std::string ranges;
  for (int n = 1; n < 15; n += 3) {
    SetInt32At(bytes, at[n], 7);
    if (n < 9) ranges += (n > 1 ? ", " : "") + std::to_string(at[n]) + "-" + std::to_string(at[n + 1] - 1);
  }
  ScratchDir dir;
  dir.Write("BOOK.ADR", bytes);
  ProcessResult run = RunCheck(dir, {"BOOK.ADR"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out.substr(run.out.rfind("BOOK.ADR: 10 records")),
            "BOOK.ADR: 10 records whole, 5 ranges damaged (bytes " + ranges + " and 2 more), 9 records found after them\n");
  ProcessOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", kCheck + " --json --repair -o FIXED.ADR BOOK.ADR | jq -r '[.repaired, .left_out, .status, "
                                 "(.ranges | length), .ranges[0].verdict, .ranges[4].records_after] | join(\" \")'"};
  options.directory = dir.path;
  EXPECT_EQ(RunCaptured(options).out,
            "FIXED.ADR " + std::to_string(5 * (at[2] - at[1])) + " damaged 5 damaged record length 1\n");
}

// A repair whose output fails part-way, its report past one buffer by then:
// the report still ends on a whole line, the JSON object closed as unread,
// and neither output is left.
TEST(CheckTest, ARepairThatFailsPartWayEndsItsReportWhole) {
  std::vector<FixtureRecord> records;
  // Records of a long note, so that the repaired book meets the limit long
  // before the report does.
  for (int i = 0; i < 6000; ++i) records.push_back(Person("P" + std::to_string(10000 + i), std::string(500, 'n')));
  std::string bytes = BuildPhonebook(records);
  const std::vector<size_t> at = RecordOffsets(bytes);
  for (size_t n = 2; n < at.size(); n += 3) SetInt32At(bytes, at[n], 5);
  ScratchDir dir;
  dir.Write("BOOK.ADR", bytes);
  for (const std::string json : {"", "--json "}) {
    SCOPED_TRACE(json);
    ProcessOptions options;
    options.program = "/bin/sh";
    // The repaired book is 2/3 of the input: past half of it, three quarters in.
    options.args = {"-c", "ulimit -f " + std::to_string(bytes.size() / 2 / 1024) + "; exec " + kCheck + " " + json +
                              "--repair -o FIXED.ADR BOOK.ADR"};
    options.directory = dir.path;
    ProcessResult run = RunCaptured(options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "numbrix-check: FIXED.ADR: File too large\n");
    EXPECT_GT(run.out.size(), 64u * 1024);
    if (run.out.empty()) continue;
    EXPECT_EQ(run.out.back(), '\n');
    if (!json.empty()) {
      EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
      EXPECT_EQ(run.out.substr(run.out.size() - 22), "}],\"status\":\"unread\"}\n");
    }
    EXPECT_FALSE(dir.Exists("FIXED.ADR"));
    EXPECT_FALSE(dir.Exists("FIXED.ADR.rest"));
  }
}

TEST(CheckTest, UsageErrorsAndUnreadableBooks) {
  ScratchDir dir;
  dir.Write("BOOK.ADR", SmallBook().bytes);
  dir.Write("X.rest", SmallBook().bytes);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // the first line on standard error
  };
  const Case cases[] = {
      {{}, 2, "numbrix-check: no phonebook given"},
      {{"--bogus", "BOOK.ADR"}, 2, "numbrix-check: unknown option '--bogus'"},
      {{"--json=1", "BOOK.ADR"}, 2, "numbrix-check: this option takes no argument: '--json=1'"},
      {{"--help=x"}, 2, "numbrix-check: this option takes no argument: '--help=x'"},
      {{"-jh", "BOOK.ADR"}, 2, "numbrix-check: unknown option '-j'"},
      {{"--repair", "BOOK.ADR"}, 2, "numbrix-check: --repair needs -o FIXED.ADR"},
      {{"-o", "F.ADR", "BOOK.ADR"}, 2, "numbrix-check: -o is for --repair"},
      {{"--repair", "-o", "F.ADR", "BOOK.ADR", "BOOK.ADR"}, 2, "numbrix-check: --repair takes one phonebook"},
      {{"--repair", "-o", "-", "BOOK.ADR"}, 2, "numbrix-check: --repair writes two files, -o - names none"},
      {{"--repair", "-o", "./book.adr", "BOOK.ADR"}, 2, "numbrix-check: the output would replace the phonebook 'BOOK.ADR'"},
      {{"--repair", "-o", "X", "X.rest"}, 2, "numbrix-check: the output would replace the phonebook 'X.rest'"},
      {{"NOPE.ADR", "BOOK.ADR"}, 1, "numbrix-check: NOPE.ADR: No such file or directory"},
      {{"--repair", "-o", "F.ADR", "NOPE.ADR"}, 1, "numbrix-check: NOPE.ADR: No such file or directory"},
  };
  for (const Case& c : cases) {
    ProcessResult run = RunCheck(dir, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err);
  }
  EXPECT_FALSE(dir.Exists("F.ADR"));
  EXPECT_FALSE(dir.Exists("F.ADR.rest"));
  EXPECT_FALSE(dir.Exists("-"));
  EXPECT_EQ(RunCheck(dir, {"NOPE.ADR", "BOOK.ADR"}).out, "BOOK.ADR: 6 records whole, no damage\n");

  // A name's control bytes are escaped in the report and the messages.
  dir.Write("B\x1B[2J.ADR", SmallBook().bytes);
  EXPECT_EQ(RunCheck(dir, {"B\x1B[2J.ADR"}).out, "B\\x1B[2J.ADR: 6 records whole, no damage\n");
  EXPECT_EQ(RunCheck(dir, {"N\x1B]52;c;aGk=\x07.ADR"}).err, "numbrix-check: N\\x1B]52;c;aGk=\\x07.ADR: No such file or directory\n");
  EXPECT_EQ(RunCheck(dir, {"--repair", "-o", "F\x1B[2J.ADR", "BOOK.ADR"}).out,
            "BOOK.ADR: 6 records whole, no damage\n"
            "F\\x1B[2J.ADR: 6 records written, 0 bytes left out to F\\x1B[2J.ADR.rest\n");
}

}  // namespace
