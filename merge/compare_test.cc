#include "merge/compare.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/report_stream.h"
#include "driver/driver.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

TEST(CompareText, OrdersBytewiseAndNeverGivesZero) {
  struct Case {
    const char* left;
    const char* right;
    int expected;
  };
  const Case cases[] = {
      {"Smith", "smith", -1}, {"smith", "Smith", 1}, {"Smit", "Smith", -1},
      {"Smith", "Smit", 1},   {"Smith", "Smith", 1}, {"", "", 1},
      {"", "A", -1},          {"Z", "a", -1},        {"\x81", "z", 1},  // unsigned bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " / " + c.right);
    EXPECT_EQ(CompareText(Span(MakeShortString(c.left)), Span(MakeShortString(c.right))), c.expected);
  }
}

FixtureRecord Base() {
  FixtureRecord r;
  r.index = "SMITH";
  r.name = "John";
  r.phone = "555-1234";
  r.item4 = "item four";
  r.fields = {{2, "John"}, {3, "Smith"}, {10, "12 Main St"}, {24, "x9"}};
  r.note = "Call after six\r\nor before eight";
  return r;
}

std::string LongNote(char last) { return std::string(9000, 'n') + last; }

struct Case {
  const char* what;
  std::function<void(FixtureRecord& first, FixtureRecord& second)> change;
  int expected;
  int swapped;  // the same two records, the inputs exchanged
};

const Case kCases[] = {
    {"identical records", [](FixtureRecord&, FixtureRecord&) {}, 0, 0},
    {"index headings differ in case",
     [](FixtureRecord& a, FixtureRecord& b) { a.index = "Smith", b.index = "smith"; }, -1, 1},
    {"index heading is a prefix",
     [](FixtureRecord& a, FixtureRecord& b) { a.index = "Smith", b.index = "Smit"; }, 1, -1},
    {"one address field differs, names equal",
     [](FixtureRecord&, FixtureRecord& b) { b.fields[2].second = "12 main st"; }, 1, 1},
    {"the last field differs", [](FixtureRecord&, FixtureRecord& b) { b.fields[3].second = "x8"; },
     1, 1},
    {"everything but the index differs, Adams before Baker",
     [](FixtureRecord& a, FixtureRecord& b) {
       a.name = "Adams", b.name = "Baker";
       b.phone = "1", b.fields = {{4, "1"}}, b.note = "other";
     },
     -1, 1},
    {"phone headings of one length with other text",
     [](FixtureRecord&, FixtureRecord& b) { b.phone = "555-9999"; }, 0, 0},
    {"item 4 and trailer are not compared",
     [](FixtureRecord&, FixtureRecord& b) { b.item4 = "ITEM FOUR", b.trailer = "ABCD"; }, 0, 0},
    {"address entries in another order",
     [](FixtureRecord&, FixtureRecord& b) { std::swap(b.fields[0], b.fields[3]); }, 0, 0},
    {"record lengths differ, all else equal",
     [](FixtureRecord& a, FixtureRecord& b) { a.name = "Adams", b.name = "Baker", b.phone = "5"; },
     -1, 1},
    {"empty notes of 2 and 8 bytes",
     [](FixtureRecord& a, FixtureRecord& b) {
       a.note.reset(), a.shortEmptyNote = true, b.note.reset();
     },
     0, 0},
    {"empty notes of 8 and 2 bytes, record lengths off by more",
     [](FixtureRecord& a, FixtureRecord& b) {
       a.note.reset(), a.noteLeadIn = "LEADIN", a.name = "Zed";
       b.note.reset(), b.shortEmptyNote = true, b.phone = "5";
     },
     0, 0},
    {"notes of 8 and 14 bytes",
     [](FixtureRecord& a, FixtureRecord& b) {
       a.note = "", a.name = "Adams", b.note = "six!!!", b.name = "Baker";
     },
     -1, 1},
    {"note lead-ins differ", [](FixtureRecord&, FixtureRecord& b) { b.noteLeadIn = "xxxxxx"; }, 1,
     1},
    {"long notes differ in their last byte",
     [](FixtureRecord& a, FixtureRecord& b) { a.note = LongNote('a'), b.note = LongNote('b'); }, 1,
     1},
    {"long notes equal",
     [](FixtureRecord& a, FixtureRecord& b) { a.note = b.note = LongNote('a'); }, 0, 0},
    {"notes equal to a piece boundary",
     [](FixtureRecord& a, FixtureRecord& b) { a.note = b.note = std::string(8192 - 8, 'q'); }, 0,
     0},
};

class CompareRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenStandardOutput(run, run.report);
  }
  // Reads the first record of each phonebook and compares the two.
  int Compare(const std::string& firstBook, const std::string& secondBook) {
    files.Put("A.ADR", firstBook);
    files.Put("B.ADR", secondBook);
    PhonebookFile a, b;
    OpenExisting(files, a, "A.ADR");
    OpenExisting(files, b, "B.ADR");
    PhoneRecord first, second;
    uint32_t counter = 0;
    Seek(a, ReadLength(a, RecordKind));
    Seek(b, ReadLength(b, RecordKind));
    ReadRecord(a, first, counter);
    ReadRecord(b, second, counter);
    return CompareRecords(first, second, a, b, JobOptions{});
  }

  MemoryFileSystem files;
  CapturedOutput out;
  RecordingConsole console;
  ::Run& run = StartRun(Platform{&console, &out});
};

TEST_F(CompareRecordsTest, OrdersRecordsAndFindsDuplicates) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    FixtureRecord first = Base(), second = Base();
    c.change(first, second);
    EXPECT_EQ(Compare(BuildPhonebook({first}), BuildPhonebook({second})), c.expected);
    EXPECT_EQ(Compare(BuildPhonebook({second}), BuildPhonebook({first})), c.swapped);
  }
}

TEST_F(CompareRecordsTest, NoteCutByTheEndOfTheFileEndsWithReadError) {
  FixtureRecord r = Base();
  r.fields.clear();
  r.note = std::string(500, 'n');
  std::string whole = BuildPhonebook({r});
  std::string cut = Truncated(whole, whole.size() - 300);
  int code = ExitCodeOf(run, [&] { Compare(cut, whole); });
  EXPECT_EQ(code, 100);
  EXPECT_EQ(out.bytes, "Runtime error 100 at CompareRecords.\r\n");
}

}  // namespace
