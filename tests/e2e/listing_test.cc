// The main-field listing, run through the built program on phonebooks made
// by the fixture builder; stdout and the exit code are compared exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture/expected_output.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"

namespace {

std::string Spaces(size_t count) { return std::string(count, ' '); }

std::string Title(const std::string& name) { return Box("Listing main fields of " + name); }
// Field 1 gets the same text as the heading, so a record made here can be picked by limits through
// its visible index. Without the last argument the note stays unset, which the tests expect to
// list with a space instead of the 0xF0 mark.
FixtureRecord Record(const std::string& index, const std::string& name, const std::string& phone,
                     std::optional<std::string> note = std::nullopt) {
  FixtureRecord r;
  r.index = index;
  r.name = name;
  r.phone = phone;
  r.note = note;
  r.fields = {{1, index}};
  return r;
}

// A record whose key (the Index field) is `key`; its index heading shows it.
FixtureRecord Keyed(const std::string& key, const std::string& heading = "") {
  // An empty heading falls back to the key. A record with an empty key therefore needs an explicit
  // heading if its line is to be told from a blank one.
  FixtureRecord r = Record(heading.empty() ? key : heading, "", "");
  r.fields = {{1, key}};
  return r;
}

// The line of a record listed with an index heading alone.
std::string IndexLine(const std::string& index, bool note = false) {
  // One mark byte, 16 for the index and 42 for the empty name make 59 bytes before the line end.
  // The index must not exceed 16 characters: the unsigned subtraction would wrap and the string
  // constructor would throw.
  return (note ? "\xF0" : " ") + index + Spaces(16 - index.size()) + Spaces(42) + "\r\n";
}

BinaryResult ListIn(const ScratchDir& dir, const std::vector<std::string>& args) {
  return RunBinary(args, dir.path);
}

// The scratch directory lives until the run has ended; the result is returned by value.
BinaryResult ListPhonebook(const std::string& bytes, const std::vector<std::string>& args = {"PHONE.ADR"}) {
  ScratchDir dir;
  dir.Write("PHONE.ADR", bytes);
  return ListIn(dir, args);
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, not
// an error, so callers must check for that themselves.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ListingTest, HeadingsStandInColumns2And18And60AndLongOnesKeepTwoSpaces) {
  // The name field is 42 wide, so 40 characters plus two spaces just fill it and the phone stays
  // in column 60. With 41 the two spaces are kept and the phone moves to column 61. The index
  // behaves alike: 14 characters fit in its 16, while 15 push both name and phone one column
  // right.
  const std::string name40(40, 'n'), name41(41, 'm');
  FixtureRecord leadInOnly = Record("LEADIN", "Note of 8", "8");
  FixtureRecord lengthOnly = Record("EMPTY", "Note of 2", "2");
  lengthOnly.shortEmptyNote = true;
  FixtureRecord oneByte = Record("ONE", "Note of 9", "9");
  // Six zero bytes alone do not count as a note, as the notes-only test shows; the one byte after
  // them is enough to bring the mark.
  oneByte.rawNote = std::string(6, '\0') + "x";
  const std::vector<FixtureRecord> records = {
      Record("SMITH", "John Smith", "555-1234", "Call after six"),
      Record("", "", ""),
      Record("ABCDEFGHIJKLMN", name40, "P"),
      Record("ABCDEFGHIJKLMNO", "N", "P"),
      Record("IDX", name41, "P"),
      Record("CR\rKEPT", "\xFF\x01 bytes", "\x81\xE1", "note"),
      leadInOnly, lengthOnly, oneByte,
  };
  // The mark is a separate literal because a hex escape takes in every hex digit after it: joined
  // to "CR" it would swallow the C. A carriage return inside a heading counts as one character, so
  // "CR\rKEPT" is 7 long and takes 9 spaces.
  const std::string lines =
      "\xF0" "SMITH" + Spaces(11) + "John Smith" + Spaces(32) + "555-1234\r\n" +
      " " + Spaces(16) + Spaces(42) + "\r\n" +
      " ABCDEFGHIJKLMN  " + name40 + "  P\r\n" +
      " ABCDEFGHIJKLMNO  N" + Spaces(41) + "P\r\n" +
      " IDX" + Spaces(13) + name41 + "  P\r\n" +
      "\xF0" "CR\rKEPT" + Spaces(9) + "\xFF\x01 bytes" + Spaces(34) + "\x81\xE1\r\n" +
      " LEADIN" + Spaces(10) + "Note of 8" + Spaces(33) + "8\r\n" +
      " EMPTY" + Spaces(11) + "Note of 2" + Spaces(33) + "2\r\n" +
      "\xF0" "ONE" + Spaces(13) + "Note of 9" + Spaces(33) + "9\r\n";
  BinaryResult run = ListPhonebook(BuildPhonebook(records));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Title("PHONE.ADR") + lines + kDone);

  // Column 18 and 60 counted from 1, on the first line of the report.
  size_t first = Title("PHONE.ADR").size();
  // Offsets count from 0, so column 18 is offset 17 from the end of the title.
  EXPECT_EQ(run.out.substr(first + 17, 4), "John");
  EXPECT_EQ(run.out.substr(first + 59, 8), "555-1234");
}

// Limits select by the Index field, not by the heading; a high limit under
// 8 characters, filled with bytes of 255, bounds every key that begins with it.
TEST(ListingTest, RangeLimitsAndTheKeyField) {
  std::vector<FixtureRecord> records;
  for (const char* key : {"Able", "aardvark", "Baker", "bakery", "Bakersfield", "Bakfield", "Charlie", ""})
    records.push_back(Keyed(key, *key ? key : "(none)"));
  // Only the key lies between "able" and "baker"; the heading would fall outside, so a listing
  // that selected by heading would miss this record.
  records.push_back(Keyed("Azure", "HEADING"));
  FixtureRecord boston = Keyed("Zed", "BOSTON"), boise = Keyed("Yak", "BOISE"),
                chicago = Keyed("Able", "CHICAGO");
  boston.fields.push_back({13, "Boston"});
  boise.fields.push_back({13, "boise"});
  chicago.fields.push_back({13, "Chicago"});
  records.insert(records.end(), {boston, boise, chicago});
  const std::string bytes = BuildPhonebook(records);

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> listed;
  };
  // Matching ignores case. "baker" filled to 8 bytes lies above "bakersfield" but below
  // "bakfield", which is left out, and "aardvark" sorts before "able". A single limit is the low
  // one, with no upper end, so keys Zed and Yak follow Charlie. An empty low limit admits the
  // empty key. "#13" moves the comparison to field 13 and may stand before or after the limits.
  // Expected lines keep the order of the records vector.
  const Case cases[] = {
      {{"PHONE.ADR", "'able'", "'baker'"}, {"Able", "Baker", "bakery", "Bakersfield", "HEADING", "CHICAGO"}},
      {{"PHONE.ADR", "'able''baker'"}, {"Able", "Baker", "bakery", "Bakersfield", "HEADING", "CHICAGO"}},
      {{"PHONE.ADR", "'c'"}, {"Charlie", "BOSTON", "BOISE"}},
      {{"PHONE.ADR", "''", "'b'"},
       {"Able", "aardvark", "Baker", "bakery", "Bakersfield", "Bakfield", "(none)", "HEADING", "CHICAGO"}},
      {{"PHONE.ADR", "'bo'", "'bo'", "#13"}, {"BOSTON", "BOISE"}},
      {{"PHONE.ADR", "#13", "'c'", "'chicagoan'"}, {"CHICAGO"}},
  };
  for (const Case& c : cases) {
    std::string expected = Title("PHONE.ADR");
    for (const std::string& index : c.listed) expected += IndexLine(index);
    BinaryResult run = ListPhonebook(bytes, c.args);
    // The second argument labels a failure, so every case needs at least two.
    EXPECT_EQ(run.exitCode, 0) << c.args[1];
    EXPECT_EQ(run.out, expected + kDone) << c.args[1];
  }
}

TEST(ListingTest, NotesOnlyListsEveryRecordWithANoteWhateverTheLimits) {
  FixtureRecord leadInOnly = Keyed("Bravo");
  leadInOnly.rawNote = std::string(6, '\0');
  const std::vector<FixtureRecord> records = {
      Keyed("Alpha"), Record("Zulu", "", "", "zulu note"), leadInOnly, Record("Able", "", "", "x"),
  };
  const std::string expected = Title("PHONE.ADR") + IndexLine("Zulu", true) + IndexLine("Able", true) + kDone;
  // Neither noted key, Zulu or Able, lies between "m" and "n", so applying the limits would empty
  // the list. The first element names its type because the loop deduces the element type from it;
  // bare braces give none.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"PHONE.ADR", "/N"}, {"PHONE.ADR", "/N", "'m'", "'n'"}}) {
    BinaryResult run = ListPhonebook(BuildPhonebook(records), args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, expected);
  }
}

TEST(ListingTest, PhonebooksThatOpenAndOnesThatDoNot) {
  ScratchDir dir;
  const std::string one = BuildPhonebook({Keyed("Able")});
  dir.Write("PHONEBOOK.ADR", one);
  dir.Write("HEADER.ADR", BuildPhonebook({}));
  dir.Write("LOCKED.ADR", one);
  chmod((dir.path + "/LOCKED.ADR").c_str(), 0444);
  mkdir((dir.path + "/subdir").c_str(), 0755);
  struct Case {
    std::string typed;
    int exitCode;
    std::string out;
  };
  // The title shows the name in capitals however it was typed. A phonebook without records still
  // succeeds with title and closing text. A missing file and a directory both exit with 1 but
  // print different messages.
  const Case cases[] = {
      {"PHONEBOOK.ADR", 0, Title("PHONEBOOK.ADR") + IndexLine("Able") + kDone},
      {"phonebook.adr", 0, Title("PHONEBOOK.ADR") + IndexLine("Able") + kDone},
      {"Phonebook.Adr", 0, Title("PHONEBOOK.ADR") + IndexLine("Able") + kDone},
      {"LOCKED.ADR", 0, Title("LOCKED.ADR") + IndexLine("Able") + kDone},
      {"header.adr", 0, Title("HEADER.ADR") + kDone},
      {"NOPE.ADR", 1, ErrorBlock("cannot open input file NOPE.ADR")},
      {"subdir", 1, ErrorBlock("input file SUBDIR does not exist in current directory")},
  };
  for (const Case& c : cases) {
    BinaryResult run = ListIn(dir, {c.typed});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.typed;
    EXPECT_EQ(run.out, c.out) << c.typed;
  }
  // Listing a read-only phonebook must leave its bytes unchanged.
  EXPECT_EQ(dir.Read("LOCKED.ADR"), one);
}

TEST(ListingTest, AShortTailEndsTheListingQuietly) {
  const std::string whole = BuildPhonebook({Keyed("Able"), Keyed("Baker"), Keyed("Charlie")});
  // All three records must still appear, with exit code 0 and no error text.
  BinaryResult run = ListPhonebook(WithShortTail(whole, 3));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Title("PHONE.ADR") + IndexLine("Able") + IndexLine("Baker") + IndexLine("Charlie") + kDone);
}

TEST(ListingTest, TheCommittedSampleIsWhatMakeSampleWrites) {
  ScratchDir dir;
  ProcessOptions makeSample;
  makeSample.program = NUMBRIX_MAKE_SAMPLE;
  makeSample.args = {dir.path + "/PHONE.ADR"};
  // Stops here on failure, since there would be no written file to compare.
  ASSERT_EQ(RunProcess(makeSample), 0);
  std::string committed = ReadFile(std::string(NUMBRIX_EXAMPLES) + "/PHONE.ADR");
  // Catches a sample that could not be read, which would otherwise arrive as an empty string.
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(dir.Read("PHONE.ADR"), committed);
}

TEST(ListingTest, ListingOfTheSample) {
  // Written out in full instead of through the helpers, so the columns can be read directly. These
  // rows depend on the committed sample, which must also equal the generator's output: a change to
  // the sample data has to be made in all three places.
  const std::string expected =
      Title("PHONE.ADR") +
      "\xF0" "ADAMS           Mary Adams                                555-0142\r\n"
      " BAKER           Baker & Sons Plumbing                     555-0187\r\n"
      "\xF0" "CHEN            Li Chen                                   555-0110 x204\r\n"
      "\xF0" "DUBOIS          \x90" "mile Dubois                              +33 1 42 68 53 00\r\n"
      " EVANS           Sarah Evans                               555-0163\r\n"
      "\xF0" "FISCHER         Hans Fischer                              555-0129\r\n"
      " GARCIA          Rosa Garcia                               555-0171\r\n"
      "\xF0" "HUGHES          Dr. Alan Hughes                           555-0105\r\n"
      " IVERSEN         Karin Iversen                             555-0198\r\n"
      "\xF0" "JOHNSON HDW     Johnson Hardware                          555-0150\r\n"
      "\xF0" "KOWALSKI        Piotr Kowalski                            555-0136\r\n"
      " LOPEZ           Ana L\xA2" "pez                                 555-0119\r\n" +
      kDone;
  BinaryResult run = ListPhonebook(ReadFile(std::string(NUMBRIX_EXAMPLES) + "/PHONE.ADR"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, expected);
}

}  // namespace
