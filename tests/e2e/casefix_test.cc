// The case change, run through the built program on phonebooks made by the
// fixture builder: the output is compared byte for byte with a phonebook
// built from the texts it should hold, and stdout exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/expected_output.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

using Fields = std::vector<std::pair<int, std::string>>;

std::string Title(const std::string& name) { return Box("Changing case of text fields for " + name); }

// The three text items of a record; everything else is fixed and holds
// letters of both cases, which no case change may touch.
struct Texts {
  std::string index;
  std::string name;
  Fields fields;
};

FixtureRecord Record(const Texts& t, char leadByte) {
  FixtureRecord r;
  r.index = t.index;
  r.name = t.name;
  r.phone = "Ph. Heading";
  r.item4 = "Item Four";
  r.noteLeadIn = "LeadIn";
  r.note = "Call Me Later";
  r.leadByte = static_cast<uint8_t>(leadByte);
  r.fields = t.fields;
  r.trailer = "TrLr";
  return r;
}

// Two records: the first led by a capital lead byte, the second by a
// lower-case one and an address item that begins with the Phone field.
std::string Book(const Texts& first, const Texts& second) {
  return BuildPhonebook({Record(first, 'M'), Record(second, 'a')});
}

const Texts kFirst = {"smith, JOHN", "JOHN  o'BRIEN", {{2, "JOHN"}, {4, "555 EXT 4"}, {13, "new york"}}};
const Texts kSecond = {"jones", "mary ANN", {{4, "ext 9"}, {3, "van DYKE"}}};

std::string Input() { return Book(kFirst, kSecond); }

struct SwitchCase {
  std::string option;
  Texts first;
  Texts second;
};

const SwitchCase kSwitches[] = {
    {"/CU",
     {"SMITH, JOHN", "JOHN  O'BRIEN", {{2, "JOHN"}, {4, "555 EXT 4"}, {13, "NEW YORK"}}},
     {"JONES", "MARY ANN", {{4, "ext 9"}, {3, "VAN DYKE"}}}},
    {"/CL",
     {"smith, john", "john  o'brien", {{2, "john"}, {4, "555 ext 4"}, {13, "new york"}}},
     {"jones", "mary ann", {{4, "ext 9"}, {3, "van dyke"}}}},
    {"/CF",
     {"Smith, john", "John  o'brien", {{2, "John"}, {4, "555 ext 4"}, {13, "new york"}}},
     {"Jones", "Mary ann", {{4, "ext 9"}, {3, "van dyke"}}}},
    {"/CI",
     {"Smith, John", "John  O'brien", {{2, "John"}, {4, "555 Ext 4"}, {13, "New York"}}},
     {"Jones", "Mary Ann", {{4, "ext 9"}, {3, "Van Dyke"}}}},
    {"/CU1", {"SMITH, JOHN", kFirst.name, kFirst.fields}, {"JONES", kSecond.name, kSecond.fields}},
    {"/CL2", {kFirst.index, "john  o'brien", kFirst.fields}, {kSecond.index, "mary ann", kSecond.fields}},
    {"/CF2", {kFirst.index, "John  o'brien", kFirst.fields}, {kSecond.index, "Mary ann", kSecond.fields}},
    {"/CI6",
     {kFirst.index, kFirst.name, {{2, "John"}, {4, "555 Ext 4"}, {13, "New York"}}},
     {kSecond.index, kSecond.name, {{4, "ext 9"}, {3, "Van Dyke"}}}},
};

TEST(CaseChange, EachSwitchChangesOnlyTheLettersOfItsItems) {
  for (const SwitchCase& c : kSwitches) {
    SCOPED_TRACE(c.option);
    ScratchDir dir;
    dir.Write("PHONE.ADR", Input());
    BinaryResult result = RunBinary({"PHONE.ADR", c.option}, dir.path);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, Title("PHONE.ADR") + kDone);
    // Header, length fields, trailers, items 3 to 5 and the lead bytes are
    // those of the input: the expected book is built with them unchanged.
    EXPECT_EQ(dir.Read("PHONE.NEW"), Book(c.first, c.second));
    EXPECT_EQ(dir.Read("PHONE.ADR"), Input());
  }
}

TEST(CaseChange, PhonebookWithoutRecordsIsCopiedWithoutCounter) {
  ScratchDir dir;
  const std::string empty = BuildPhonebook({});
  dir.Write("EMPTY.ADR", empty);
  BinaryResult result = RunBinary({"EMPTY.ADR", "/CL"}, dir.path);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, Title("EMPTY.ADR") + kDone);
  EXPECT_EQ(dir.Read("EMPTY.NEW"), empty);
}

// A redirected report holds no counter; on the terminal the counter ends
// with the number of records, whatever values it skipped on the way.
TEST(CaseChange, CountsEveryRecordOnTheTerminalOnly) {
  std::vector<FixtureRecord> in, out;
  for (int n = 1; n <= 250; ++n) {
    in.push_back(Record({"rec " + std::to_string(n), "name", {{13, "city"}}}, 'x'));
    out.push_back(Record({"REC " + std::to_string(n), "name", {{13, "city"}}}, 'x'));
  }
  ScratchDir dir;
  dir.Write("MANY.ADR", BuildPhonebook(in));
  BinaryResult result = RunBinary({"MANY.ADR", "/CU1"}, dir.path);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, Title("MANY.ADR") + kDone);
  EXPECT_EQ(dir.Read("MANY.NEW"), BuildPhonebook(out));

  MemoryFileSystem files;
  files.Put("MANY.ADR", BuildPhonebook(in));
  RunResult screen = RunInProcess("MANY.ADR /CU1", files, true);
  EXPECT_EQ(screen.exitCode, 0);
  EXPECT_TRUE(EndsWith(screen.out, "250" + kDone)) << screen.out;
  EXPECT_EQ(files.Get("MANY.NEW"), BuildPhonebook(out));
}

TEST(CaseChange, WritesToTheNamedOrDerivedOutput) {
  struct NameCase {
    std::vector<std::string> args;
    std::string input;   // as written to disk
    std::string shown;   // as the title shows it
    std::string output;  // the file that must appear
  };
  const NameCase cases[] = {
      {{"A.ADR", "B.ADR", "/CU2"}, "A.ADR", "A.ADR", "B.ADR"},
      {{"PHONE", "/CU2"}, "PHONE", "PHONE", "NEW"},
      {{"phone.adr", "/CU2"}, "phone.adr", "PHONE.ADR", "phone.NEW"},
      {{"./PHONE.ADR", "/CU2"}, "PHONE.ADR", "./PHONE.ADR", "PHONE.NEW"},
      {{"sub.d/PHONE", "/CU2"}, "sub.d/PHONE", "SUB.D/PHONE", "sub.d/NEW"},
  };
  const std::string expected = Book({kFirst.index, "JOHN  O'BRIEN", kFirst.fields},
                                    {kSecond.index, "MARY ANN", kSecond.fields});
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ScratchDir dir;
    std::filesystem::create_directory(dir.path + "/sub.d");
    dir.Write(c.input, Input());
    BinaryResult result = RunBinary(c.args, dir.path);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, Title(c.shown) + kDone);
    EXPECT_EQ(dir.Read(c.output), expected);
    EXPECT_EQ(dir.Read(c.input), Input());
  }
}

TEST(CaseChange, ItemsLongerThanFourKilobytesAreFilteredWhole) {
  auto record = [](const std::string& index, const std::string& city) {
    FixtureRecord r = Record({index, "NAME", {{4, std::string(4500, 'p')}, {13, city}}}, 'Q');
    r.item4 = std::string(9000, 'i');
    r.note = std::string(7000, 'n');
    return r;
  };
  ScratchDir dir;
  dir.Write("BIG.ADR", BuildPhonebook({record(std::string(5000, 'a'), std::string(6000, 'c'))}));
  BinaryResult result = RunBinary({"BIG.ADR", "/CU"}, dir.path);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, Title("BIG.ADR") + kDone);
  // Compared as a whole without printing some 40 KB on a failure.
  EXPECT_TRUE(dir.Read("BIG.NEW") ==
              BuildPhonebook({record(std::string(5000, 'A'), std::string(6000, 'C'))}));
}

TEST(CaseChange, ShortTailIsKeptSoTheLengthIsTheInputs) {
  for (size_t tail = 1; tail <= 3; ++tail) {
    SCOPED_TRACE(tail);
    ScratchDir dir;
    dir.Write("PHONE.ADR", WithShortTail(Input(), tail));
    BinaryResult result = RunBinary({"PHONE.ADR", "/CU"}, dir.path);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, Title("PHONE.ADR") + kDone);
    EXPECT_EQ(dir.Read("PHONE.NEW"),
              WithShortTail(Book(kSwitches[0].first, kSwitches[0].second), tail));
  }
}

// What a record holds between its sixth item and its trailer is copied as
// it stands, never read as further items: every job steps over it alike.
TEST(CaseChange, BytesPastTheSixthItemAreCopiedAsTheyStand) {
  struct Case {
    const char* what;
    std::string past;
  };
  const Case cases[] = {
      {"a zero-length seventh item", std::string(2, '\0')},
      {"a seventh item of letters", BuildItem("seventh")},
      {"a stray byte", "\x01"},
      {"stray letters", "zz"},
  };
  const std::string listed = RunOnPhonebook(Input(), {}).out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureRecord in = Record(kFirst, 'M');
    FixtureRecord out = Record(kSwitches[0].first, 'M');
    in.pastItems = out.pastItems = c.past;
    ScratchDir dir;
    dir.Write("PHONE.ADR", BuildPhonebook({in, Record(kSecond, 'a')}));
    BinaryResult result = RunBinary({"PHONE.ADR", "/CU"}, dir.path);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, Title("PHONE.ADR") + kDone);
    EXPECT_EQ(dir.Read("PHONE.NEW"), BuildPhonebook({out, Record(kSwitches[0].second, 'a')}));
    BinaryResult listing = RunBinary({"PHONE.ADR"}, dir.path);
    EXPECT_EQ(listing.exitCode, 0);
    EXPECT_EQ(listing.out, listed);
  }
}

// Items that fill a record before its sixth: the case change calls it
// damaged at the record's offset, as the listing does.
TEST(CaseChange, ARecordOfFiveItemsIsDamagedAsForTheListing) {
  const std::string book = Input();
  const size_t second = RecordOffsets(book)[1];
  std::string damaged = book.substr(0, ItemOffset(book, second, 6)) + book.substr(book.size() - 4);
  SetInt32At(damaged, second, static_cast<int32_t>(damaged.size() - second));
  const std::string error = ErrorBlock("phonebook PHONE.ADR is damaged at byte " + std::to_string(second));
  for (const std::vector<std::string>& words : {std::vector<std::string>{"PHONE.ADR"}, {"PHONE.ADR", "/CU"}}) {
    SCOPED_TRACE(words.back());
    BinaryResult result = RunOnPhonebook(damaged, {words.begin() + 1, words.end()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(EndsWith(result.out, error)) << result.out;
  }
}

// A phonebook cut short: the program ends with run-time error 100 at the
// piece that the file does not hold in full, and nothing of that piece is
// written; everything before it is, filtered.
TEST(CaseChange, TruncatedItemEndsWithReadErrorAndNoOutput) {
  const std::string input = Input();
  const size_t second = RecordOffsets(input)[1];
  const size_t name = ItemOffset(input, second, 2);
  const size_t address = ItemOffset(input, second, 6);
  struct Cut {
    const char* what;
    size_t length;  // of the cut input
  };
  const Cut cuts[] = {
      {"inside an item's text", name + 3},
      {"inside an item length", address + 1},
      {"where an item begins", address},
      {"inside the trailer", input.size() - 2},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("PHONE.ADR", Truncated(input, c.length));
    BinaryResult result = RunBinary({"PHONE.ADR", "/CU"}, dir.path);
    EXPECT_EQ(result.exitCode, 100);
    const std::string before = Title("PHONE.ADR") + "Runtime error 100 at ";
    EXPECT_EQ(result.out.substr(0, before.size()), before);
    EXPECT_EQ(result.out.substr(result.out.size() - 3), ".\r\n");
    // A case change that fails leaves no output behind.
    EXPECT_FALSE(dir.Exists("PHONE.NEW"));
  }
}

TEST(CaseChange, OutputIsCreatedOnlyAfterTheInputOpened) {
  ScratchDir dir;
  BinaryResult result = RunBinary({"MISSING.ADR", "/CU"}, dir.path);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, Title("MISSING.ADR") + ErrorBlock("cannot open input file MISSING.ADR"));
  EXPECT_FALSE(dir.Exists("MISSING.NEW"));
}

// The counter stands labelled on the row under the title box, which a
// long name makes wrap on the screen of 80 columns: row 5, or row 8 when
// each of the box's lines takes two rows. It ends on the records copied.
TEST(CaseChange, CounterStandsOnTheRowUnderTheTitleBox) {
  struct Case {
    std::string name;
    int row;
  } const cases[] = {{"A.ADR", 5}, {"A-LONGER-NAME.ADR", 5}, {std::string(44, 'N') + ".ADR", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    files.Put(c.name, Input());
    RunResult result = RunInProcess(c.name + " /CI", files, true);
    EXPECT_EQ(result.exitCode, 0);
    const std::string counter = "goto 1 " + std::to_string(c.row);
    const std::string after = "goto 1 " + std::to_string(c.row + 1);
    int shown = 0, ended = 0;
    for (const std::string& event : result.console) {
      shown += event == counter;
      ended += event == after;
    }
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(ended, 2);
    EXPECT_NE(result.out.find("copied 1"), std::string::npos);
    EXPECT_NE(result.out.find("copied 2\xDA"), std::string::npos) << result.out;
  }
}

}  // namespace
