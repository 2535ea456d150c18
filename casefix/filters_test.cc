#include "casefix/filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

using namespace std::string_literals;

// The content of an address item: the lead byte, then each entry as tag,
// text and zero byte.
std::string Address(char lead, std::initializer_list<std::pair<int, std::string>> entries) {
  std::string content(1, lead);
  for (const auto& [tag, text] : entries) content += static_cast<char>(tag) + text + '\0';
  return content;
}

struct FilterCase {
  const char* what;
  CaseFilter filter;
  uint16_t itemNumber;
  int16_t caseField;
  bool allTextFields;
  std::string content;   // the item after its length field
  std::string expected;  // the same bytes after the filter
};

constexpr int16_t kAll = 0;

const FilterCase kCases[] = {
    // The letters each filter gives a heading.
    {"upper heading", UpperFilter, 1, kAll, true, "smith, j.", "SMITH, J."},
    {"lower heading", LowerFilter, 2, kAll, true, "McDONALD", "mcdonald"},
    {"first word heading", FirstWordFilter, 1, kAll, true, "JOHN SMITH", "John smith"},
    {"initial caps heading", InitialCapsFilter, 2, kAll, true, "JOHN  o'BRIEN-SMITH",
     "John  O'brien-smith"},
    {"initial caps after leading spaces", InitialCapsFilter, 1, kAll, true, "  jones", "  Jones"},
    {"initial caps, trailing spaces", InitialCapsFilter, 1, kAll, true, "ann  ", "Ann  "},
    {"first word, one letter", FirstWordFilter, 1, kAll, true, "a", "A"},
    {"CP437 letters kept by upper", UpperFilter, 1, kAll, true, "\x82t\x8E"s, "\x82T\x8E"s},
    {"CP437 letters kept by lower", LowerFilter, 1, kAll, true, "\x82T\x8E"s, "\x82t\x8E"s},

    // The address item: entries walked, Phone treated apart.
    {"upper address keeps Phone", UpperFilter, 6, kAll, true,
     Address(0, {{10, "12 main st"}, {4, "555-123 ext 4"}}),
     Address(0, {{10, "12 MAIN ST"}, {4, "555-123 ext 4"}})},
    {"upper address, last text without zero", UpperFilter, 6, kAll, true, "\x01\x02"s "ann",
     "\x01\x02"s "ANN"},
    {"lower address lowers Phone", LowerFilter, 6, kAll, true,
     Address(0, {{4, "555-123 EXT 4"}, {13, "NEW YORK"}}),
     Address(0, {{4, "555-123 ext 4"}, {13, "new york"}})},
    {"first word address", FirstWordFilter, 6, kAll, true,
     Address(0, {{2, "JOHN"}, {3, "SMITH"}}), Address(0, {{2, "John"}, {3, "smith"}})},
    {"first word address led by Phone", FirstWordFilter, 6, kAll, true,
     Address(0, {{4, "EXT"}, {2, "JOHN"}}), Address(0, {{4, "ext"}, {2, "john"}})},
    {"initial caps address", InitialCapsFilter, 6, kAll, true,
     Address(0, {{2, "mary ann"}, {4, "555-123 EXT 4"}, {13, "new york"}}),
     Address(0, {{2, "Mary Ann"}, {4, "555-123 Ext 4"}, {13, "New York"}})},
    {"first word, lead and tag only", FirstWordFilter, 6, kAll, true, "a\x02"s, "a\x02"s},
    {"initial caps, lead and tag only", InitialCapsFilter, 6, kAll, true, "a\x02"s, "a\x02"s},

    // The lead byte and the tags are not text: no filter changes them, also
    // when they hold letters.
    {"upper keeps lead byte", UpperFilter, 6, kAll, true, Address('m', {{2, "ann"}}),
     Address('m', {{2, "ANN"}})},
    {"lower keeps lead byte", LowerFilter, 6, kAll, true, Address('M', {{2, "ANN"}}),
     Address('M', {{2, "ann"}})},
    {"first word keeps lead byte", FirstWordFilter, 6, kAll, true, Address('M', {{2, "ANN"}}),
     Address('M', {{2, "Ann"}})},
    {"initial caps keeps lead byte", InitialCapsFilter, 6, kAll, true, Address('M', {{2, "ANN"}}),
     Address('M', {{2, "Ann"}})},
    {"lower keeps letter tags", LowerFilter, 6, kAll, true,
     Address('L', {{2, "ANN "}, {0, ""}, {'q', "X"}, {'Q', "Y"}}),
     Address('L', {{2, "ann "}, {0, ""}, {'q', "x"}, {'Q', "y"}})},
    {"initial caps keeps letter tags", InitialCapsFilter, 6, kAll, true,
     Address('L', {{2, "ANN "}, {0, ""}, {'q', "X"}, {'Q', "Y"}}),
     Address('L', {{2, "Ann "}, {0, ""}, {'q', "x"}, {'Q', "Y"}})},

    // The gate: one named item, or the three text items.
    {"caseField 1 admits item 1", UpperFilter, 1, 1, false, "ann", "ANN"},
    {"caseField 1 refuses item 2", UpperFilter, 2, 1, false, "ann", "ann"},
    {"caseField 1 refuses item 6", LowerFilter, 6, 1, false, Address(0, {{2, "ANN"}}),
     Address(0, {{2, "ANN"}})},
    {"caseField 2 admits item 2", LowerFilter, 2, 2, false, "ANN", "ann"},
    {"caseField 2 refuses item 1", InitialCapsFilter, 1, 2, false, "ann", "ann"},
    {"caseField 6 admits item 6", InitialCapsFilter, 6, 6, false, Address(0, {{2, "ann"}}),
     Address(0, {{2, "Ann"}})},
    {"caseField 6 refuses item 1", FirstWordFilter, 1, 6, false, "ANN", "ANN"},
    {"caseField 6 refuses item 2", UpperFilter, 2, 6, false, "ann", "ann"},
    {"all text items refuse item 3", UpperFilter, 3, kAll, true, "ann", "ann"},
    {"all text items refuse item 4", LowerFilter, 4, kAll, true, "ANN", "ANN"},
    {"all text items refuse the note", InitialCapsFilter, 5, kAll, true, "\0\0\0\0\0\0ann"s,
     "\0\0\0\0\0\0ann"s},
    {"all text items refuse item 7", FirstWordFilter, 7, kAll, true, "ANN", "ANN"},

    // An item of length 2 has no content to change.
    {"upper, length 2", UpperFilter, 1, kAll, true, "", ""},
    {"lower, length 2", LowerFilter, 6, kAll, true, "", ""},
    {"first word, length 2", FirstWordFilter, 2, kAll, true, "", ""},
    {"initial caps, length 2", InitialCapsFilter, 6, kAll, true, "", ""},
};

TEST(CaseFilters, ChangeOnlyTheLettersTheyShould) {
  static uint8_t item[kMaxItemLength];
  constexpr uint8_t kUntouched = 0xA5;
  for (const FilterCase& c : kCases) {
    SCOPED_TRACE(c.what);
    JobOptions options;
    options.caseField = c.caseField;
    options.allTextFields = c.allTextFields;
    const auto length = static_cast<uint16_t>(c.content.size() + 2);
    std::memset(item, kUntouched, sizeof item);
    item[0] = static_cast<uint8_t>(length & 0xFF);
    item[1] = static_cast<uint8_t>(length >> 8);
    std::memcpy(item + 2, c.content.data(), c.content.size());

    c.filter(item, length, c.itemNumber, options);

    EXPECT_EQ(item[0] | item[1] << 8, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item + 2), c.content.size()), c.expected);
    // Nothing is stored past the item.
    EXPECT_EQ(item[length], kUntouched);
    EXPECT_EQ(item[length + 1], kUntouched);
  }
}

}  // namespace
