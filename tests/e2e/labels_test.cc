// Labels and note text, run through the built program on phonebooks made by
// the fixture builder; stdout is compared byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/expected_output.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

using Fields = std::vector<std::pair<int, std::string>>;

std::string Lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "\r\n";
  return out;
}

// Bytes that show a dropped, repeated or moved byte: 0-9, a-z, A-Z, again.
std::string Pattern(size_t count) {
  static const std::string kCycle =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  for (size_t i = 0; i < count; ++i) out += kCycle[i % kCycle.size()];
  return out;
}

// A record with these fields, its index in the key field.
FixtureRecord Labelled(Fields fields, std::optional<std::string> note = std::nullopt, std::string index = "LEE") {
  FixtureRecord r = Person(index);
  r.fields = std::move(fields);
  r.fields.insert(r.fields.begin(), {1, index});
  r.note = std::move(note);
  return r;
}

// Ann Lee with every label line: the name, the company, a one-line street
// and the city; the street can be replaced.
Fields Ann(const std::string& street = "12 Oak Road") {
  return {{2, "Ann"}, {3, "Lee"}, {4, "555-0101"}, {6, "Acme Ltd"},
          {10, street}, {13, "Springfield"}, {14, "IL"}, {12, "62701"}};
}
const std::string kAnnLabel = "Ann Lee\r\nAcme Ltd\r\n12 Oak Road\r\nSpringfield, IL 62701\r\n";

// The phone line and the note block, for a note text whose output is
// `text` and which does not end with a line end.
std::string NoteBlock(const std::string& phone, const std::string& text) {
  return phone + "\r\n\r\n\xAF BEGIN NOTE FIELD:\r\n\r\n" + text + "\r\n\r\n\xAE END NOTE FIELD.\r\n";
}

struct LabelCase {
  std::string name;
  std::vector<FixtureRecord> records;
  std::vector<std::string> args;
  std::string body;  // what the labels write between the two boxes
  std::string tail = {};  // raw bytes after the last record
};

// A failing case is named, not dumped as bytes.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

std::vector<LabelCase> Cases() {
  const std::string street255 = std::string(10, 'x') + "\r" + Pattern(244);
  return {
      {"SpacingTwoWithAllLines", {Labelled(Ann())}, {"/L"}, kAnnLabel + Lines(2)},
      {"NoCompanyNoCityTradedForEmptyLines",
       {Labelled({{2, "Ann"}, {3, "Lee"}, {10, "12 Oak Road"}})},
       {"/L"},
       "Ann Lee\r\n12 Oak Road\r\n" + Lines(4)},
      {"CityLineWritesEmptyStateAndZip",
       {Labelled({{2, "Ann"}, {3, "Lee"}, {10, "12 Oak Road"}, {13, "Springfield"}})},
       {"/L1"},
       "Ann Lee\r\n12 Oak Road\r\nSpringfield,  \r\n" + Lines(2)},
      {"TwoLineStreetCostsAnEmptyLine",
       {Labelled(Ann("12 Oak Road\rFlat 3"))},
       {"/L"},
       "Ann Lee\r\nAcme Ltd\r\n12 Oak Road\r\nFlat 3\r\nSpringfield, IL 62701\r\n" + Lines(1)},
      {"ThreeLineStreetKeepsSecondBareReturn",
       {Labelled(Ann("Unit 4\rMill Yard\rNorth Lane"))},
       {"/L"},
       "Ann Lee\r\nAcme Ltd\r\nUnit 4\r\nMill Yard\rNorth Lane\r\nSpringfield, IL 62701\r\n" + Lines(1)},
      {"SpacingZeroFourAndFiveLineLabels",
       {Labelled(Ann()), Labelled(Ann("12 Oak Road\rFlat 3"))},
       {"/L0"},
       kAnnLabel + "Ann Lee\r\nAcme Ltd\r\n12 Oak Road\r\nFlat 3\r\nSpringfield, IL 62701\r\n"},
      {"MissingLastNameOrStreetWritesNothing",
       {Labelled({{2, "Ann"}, {10, "12 Oak Road"}}), Labelled({{2, "Ann"}, {3, "Lee"}, {13, "Springfield"}}),
        Labelled({{3, "Lee"}, {10, "12 Oak Road"}})},
       {"/L"},
       " Lee\r\n12 Oak Road\r\n" + Lines(4)},
      {"RangeLimitsSelectByKey",
       {Labelled(Ann(), std::nullopt, "able"), Labelled(Ann(), std::nullopt, "Baker"),
        Labelled(Ann(), std::nullopt, "Charlie")},
       {"/L", "'b'", "'b'"},
       kAnnLabel + Lines(2)},
      {"WithNotesOnlyWhereThereIsANote",
       {Labelled(Ann()), Labelled({{2, "Ann"}, {3, "Lee"}, {6, "Acme Ltd"}, {10, "12 Oak Road"}}, "Call after six"),
        [] {
          FixtureRecord r = Labelled(Ann());
          r.shortEmptyNote = true;
          return r;
        }()},
       {"/LN1"},
       kAnnLabel + Lines(1) + "Ann Lee\r\nAcme Ltd\r\n12 Oak Road\r\n" + NoteBlock("", "Call after six") +
           Lines(2) + kAnnLabel + Lines(1)},
      {"NoteLeftOutWithoutTheSwitch", {Labelled(Ann(), "Call after six")}, {"/L"}, kAnnLabel + Lines(2)},
      {"NotesOnlyIgnoresTheLimits",
       {Labelled(Ann(), std::nullopt, "MIKE"), Labelled(Ann(), "Hi", "ALPHA")},
       {"/NL", "'x'", "'y'"},
       kAnnLabel + NoteBlock("555-0101", "Hi") + Lines(2)},
      {"NoteOfOneByte", {Labelled(Ann(), "x")}, {"/LN0"}, kAnnLabel + NoteBlock("555-0101", "x")},
      {"NoteOfOneFullChunk",
       {Labelled(Ann(), Pattern(80))},
       {"/LN0"},
       kAnnLabel + NoteBlock("555-0101", Pattern(80))},
      {"NoteOfAChunkAndOneByte",
       {Labelled(Ann(), Pattern(81))},
       {"/LN0"},
       kAnnLabel + NoteBlock("555-0101", Pattern(81))},
      {"LongNoteLineStaysOneLine",
       {Labelled(Ann(), Pattern(200))},
       {"/LN0"},
       kAnnLabel + NoteBlock("555-0101", Pattern(200))},
      {"LineEndAcrossTheChunkBoundary",
       {Labelled(Ann(), Pattern(79) + "\r\n" + "second\r\nthird")},
       {"/LN0"},
       kAnnLabel + NoteBlock("555-0101", Pattern(79) + "\r\nsecond\r\nthird")},
      {"NoteEndingInLineEndAndBareBytes",
       {Labelled(Ann(), "one\rtwo\nthree\r\n")},
       {"/LN0"},
       kAnnLabel + "555-0101\r\n\r\n\xAF BEGIN NOTE FIELD:\r\n\r\none\rtwo\nthree\r\n\r\n\r\n"
                   "\xAE END NOTE FIELD.\r\n"},
      {"LongStreetLosesItsLastByteToTheLineFeed",
       {Labelled(Ann(street255))},
       {"/L"},
       "Ann Lee\r\nAcme Ltd\r\n" + std::string(10, 'x') + "\r\n" + Pattern(243) +
           "\r\nSpringfield, IL 62701\r\n" + Lines(1)},
      {"ShortTailEndsQuietly", {Labelled(Ann())}, {"/L"}, kAnnLabel + Lines(2), "\x7F\x7F\x7F"},
  };
}

class LabelsTest : public testing::TestWithParam<LabelCase> {};

TEST_P(LabelsTest, WritesTheLabelsByteForByte) {
  const LabelCase& c = GetParam();
  BinaryResult result = RunOnPhonebook(BuildPhonebook(c.records) + c.tail, c.args);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, Box("Output labels for PHONE.ADR") + c.body + kDone);
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelsTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LabelCase>& param) { return param.param.name; });

}  // namespace
