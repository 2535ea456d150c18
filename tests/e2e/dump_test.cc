// The field dump in its three layouts, run through the built program on
// phonebooks made by the fixture builder; stdout is compared byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/expected_output.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

using Fields = std::vector<std::pair<int, std::string>>;

const std::string kLegend =
    " 1: Index\r\n 2: First Name\r\n 3: Last Name\r\n 4: Phone\r\n 5: Extn\r\n 6: Company\r\n"
    " 7: Telex\r\n 8: Fax\r\n 9: EMail\r\n10: Street\r\n11: Num\r\n12: Zip\r\n13: City\r\n"
    "14: State\r\n15: Notes\r\n16: Contact1\r\n17: Phone1\r\n18: Extn1\r\n19: Contact2\r\n"
    "20: Phone2\r\n21: Extn2\r\n22: Contact3\r\n23: Phone3\r\n24: Extn3\r\n\r\n\r\n";

// The 24 lines of a record in the vertical layout, and its two empty lines.
std::string Vertical(const std::map<int, std::string>& fields) {
  std::string out;
  for (int n = 1; n <= 24; ++n) {
    out += (n < 10 ? " " : "") + std::to_string(n) + ": ";
    if (fields.count(n)) out += fields.at(n);
    out += "\r\n";
  }
  return out + "\r\n\r\n";
}

// A record in the comma layout: every field quoted, joined by ", ".
std::string Comma(const std::map<int, std::string>& fields) {
  std::string out;
  for (int n = 1; n <= 24; ++n) {
    out += "\"" + (fields.count(n) ? fields.at(n) : "") + "\"";
    if (n < 24) out += ", ";
  }
  return out + "\r\n";
}

std::string Spaces(size_t count) { return std::string(count, ' '); }

// 24 pairs of quote marks joined by ", ": 94 characters.
const std::string kEmptyComma = R"("", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "")";

FixtureRecord Entry(Fields fields, std::string note = "") {
  FixtureRecord r;
  r.index = "heading index";
  r.name = "heading name";
  r.phone = "heading phone";
  r.fields = std::move(fields);
  if (!note.empty()) r.note = note;
  return r;
}

// Three keys of which the limits 'b' 'n' keep only the middle one; the key
// is upper-cased against both limits, so lower-case mike is in range.
std::vector<FixtureRecord> ThreeKeys() {
  return {Entry({{1, "ALPHA"}, {13, "Zurich"}}), Entry({{1, "mike"}, {13, "Boston"}}, "a note"),
          Entry({{1, "ZULU"}, {13, "Madrid"}})};
}

struct DumpCase {
  std::string name;
  std::vector<FixtureRecord> records;
  std::vector<std::string> args;
  std::string body;  // what the dump writes between the two boxes
  std::string tail = {};  // raw bytes after the last record
};

// A failing case is named, not dumped as bytes.
void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

std::vector<DumpCase> Cases() {
  const Fields street = {{10, "1 Main\rApt 2"}};
  // Where the columns end in the space layout: Phone at 132, Extn at 133,
  // Street at 340, City at 403; the line is 641 characters.
  const std::string mikeSpace =
      Spaces(4) + "mike" + Spaces(403 - 8 - 6) + "Boston" + Spaces(641 - 403) + "\r\n";
  return {
      {"OnlyHeaderVertical", {}, {"/D"}, kLegend},
      {"OnlyHeaderComma", {}, {"/DC"}, ""},
      {"OnlyHeaderSpace", {}, {"/DS"}, ""},
      {"AllEmptyVertical", {Entry({})}, {"/D"}, kLegend + Vertical({})},
      {"AllEmptyComma", {Entry({})}, {"/DC"}, kEmptyComma + "\r\n"},
      {"AllEmptySpace", {Entry({})}, {"/DS"}, Spaces(641) + "\r\n"},
      {"TwoLineStreetVertical", {Entry(street)}, {"/D"}, kLegend + Vertical({{10, "1 Main\rApt 2"}})},
      {"TwoLineStreetComma", {Entry(street)}, {"/DC"}, Comma({{10, "1 Main Apt 2"}})},
      {"TwoLineStreetSpace",
       {Entry(street)},
       {"/DS"},
       Spaces(340 - 12) + "1 Main Apt 2" + Spaces(641 - 340) + "\r\n"},
      {"DoubleQuoteUnescaped",
       {Entry({{6, "The \"Best\" Bar"}})},
       {"/D,"},
       Comma({{6, "The \"Best\" Bar"}})},
      {"ExtnEmptyAndTooWide",
       {Entry({{4, "555"}}), Entry({{4, "555"}, {5, "12"}})},
       {"/DS"},
       Spaces(132 - 3) + "555" + " " + Spaces(641 - 133) + "\r\n" + Spaces(132 - 3) + "555" + "12" +
           Spaces(641 - 133) + "\r\n"},
      {"KeyOutOfRangeVertical",
       ThreeKeys(),
       {"/D", "'b'", "'n'"},
       kLegend + Vertical({{1, "mike"}, {13, "Boston"}})},
      {"KeyOutOfRangeComma", ThreeKeys(), {"/DC'b''n'"}, Comma({{1, "mike"}, {13, "Boston"}})},
      {"KeyOutOfRangeSpace",
       ThreeKeys(),
       {"/DS", "'b'", "'n'"},
       mikeSpace},
      {"KeyFieldChosenByNumber",
       ThreeKeys(),
       {"/DC#13", "'m'", "'n'"},
       Comma({{1, "ZULU"}, {13, "Madrid"}})},
      {"NotesSwitchChangesNothingVertical",
       ThreeKeys(),
       {"/D", "/N"},
       kLegend + Vertical({{1, "ALPHA"}, {13, "Zurich"}}) + Vertical({{1, "mike"}, {13, "Boston"}}) +
           Vertical({{1, "ZULU"}, {13, "Madrid"}})},
      {"NotesSwitchChangesNothingComma",
       ThreeKeys(),
       {"/N", "/DC"},
       Comma({{1, "ALPHA"}, {13, "Zurich"}}) + Comma({{1, "mike"}, {13, "Boston"}}) +
           Comma({{1, "ZULU"}, {13, "Madrid"}})},
      {"NotesSwitchKeepsTheLimitsSpace",
       ThreeKeys(),
       {"/DS", "/N", "'b'", "'n'"},
       mikeSpace},
      {"ShortTailPrintsNoEmptyRecord", {Entry({{1, "ONE"}})}, {"/DC"}, Comma({{1, "ONE"}}), "\x01"},
  };
}

class DumpTest : public testing::TestWithParam<DumpCase> {};

TEST_P(DumpTest, WritesTheFieldsByteForByte) {
  const DumpCase& c = GetParam();
  BinaryResult result = RunOnPhonebook(BuildPhonebook(c.records) + c.tail, c.args);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, Box("Listing all fields of PHONE.ADR") + c.body + kDone);
}

INSTANTIATE_TEST_SUITE_P(Dump, DumpTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<DumpCase>& param) { return param.param.name; });

}  // namespace
