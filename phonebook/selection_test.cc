#include "phonebook/selection.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>
#include <string>

#include "base/text_case.h"
#include "cmdline/command_line.h"

namespace {

// The limits as the command line holds them: the words are upper-cased
// before ParseQuotedLimit takes them; an empty text gives no limit.
Selection Limits(const std::string& low, const std::string& high) {
  Selection selection;
  if (!low.empty()) {
    ShortString word = UpperString(MakeShortString("'" + low + "'"));
    selection.low = ParseQuotedLimit(word, true);
  }
  if (!high.empty()) {
    ShortString word = UpperString(MakeShortString("'" + high + "'"));
    selection.high = ParseQuotedLimit(word, false);
  }
  return selection;
}

// A field's bytes, kept for the whole test program as a record's fields
// are kept in the read buffer.
ByteSpan Kept(const std::string& text) {
  static std::deque<std::string> kept;
  const std::string& stored = kept.emplace_back(text);
  return {reinterpret_cast<const uint8_t*>(stored.data()), stored.size()};
}

// A record whose address item holds the given fields.
PhoneRecord WithFields(const std::vector<std::pair<int, std::string>>& fields) {
  std::string content = "L";
  for (const auto& [tag, text] : fields) content += static_cast<char>(tag) + text + '\0';
  PhoneRecord record;
  record.addressItem = Kept(content);
  return record;
}

PhoneRecord WithKey(const std::string& key, int field = kIndexField) { return WithFields({{field, key}}); }

TEST(SelectionTest, KeyInRangeComparesTheUpperCasedKeyWithBothLimits) {
  const std::string ff8(8, '\xFF');
  struct Case {
    std::string key, low, high;
    bool inRange;
  };
  const Case cases[] = {
      // No limits: every key, but one past eight bytes of 255.
      {"anything", "", "", true},
      {"", "", "", true},
      {ff8, "", "", true},
      {ff8 + "x", "", "", false},
      // A high limit under 8 characters bounds every key that begins with it.
      {"Baker", "", "baker", true},
      {"bakery", "", "baker", true},
      {"Bakersfield", "", "baker", true},
      {"Bak", "", "baker", true},
      {"Bakfield", "", "baker", false},
      // One of 8 or more is cut to 8 and has no fill.
      {"Thompson", "", "thompsons", true},
      {"Thompsons", "", "thompsons", false},
      {"abcdefgh", "abcdefghij", "", true},
      {"abcdefga", "abcdefghij", "", false},
      // The low limit meets the key upper-cased too: aardvark is before able.
      {"aardvark", "able", "", false},
      {"AARDVARK", "able", "", false},
      {"able", "able", "", true},
      {"Azure", "able", "baker", true},
      {"aardvark", "able", "baker", false},
      {"Charlie", "able", "baker", false},
      // An empty key is before every low limit.
      {"", "a", "", false},
      {"", "", "baker", true},
      // Letters above 127 are not folded and order after the ASCII ones.
      {"\x81" "ber", "", "z", false},
      {"Zebra\r", "", "z", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " in " + c.low + ".." + c.high);
    EXPECT_EQ(KeyInRange(WithKey(c.key), Limits(c.low, c.high)), c.inRange);
  }
}

TEST(SelectionTest, TheKeyFieldNamesTheFieldThatIsTested) {
  PhoneRecord record = WithFields({{kIndexField, "Zulu"}, {kCityField, "Boston"}});
  Selection options = Limits("a", "c");
  EXPECT_FALSE(KeyInRange(record, options));
  options.keyField = kCityField;
  EXPECT_TRUE(KeyInRange(record, options));
}

TEST(SelectionTest, TheNoteRuleSelectsByNoteWithinTheLimitsOrWhateverTheKey) {
  struct Case {
    int32_t noteLen;
    bool hasNote;
  };
  const Case notes[] = {{0, false}, {2, false}, {8, false}, {9, true}, {4000, true}};
  for (const Case& c : notes) {
    SCOPED_TRACE(c.noteLen);
    for (const char* key : {"Able", "Zulu"}) {
      PhoneRecord record = WithKey(key);
      record.noteLen = c.noteLen;
      Selection options = Limits("able", "baker");
      const bool inRange = KeyInRange(record, options);
      EXPECT_EQ(HasNote(record), c.hasNote);
      EXPECT_EQ(RecordSelected(record, options), inRange);
      options.notes = NoteRule::kWhateverKey;
      EXPECT_EQ(RecordSelected(record, options), c.hasNote);
      options.notes = NoteRule::kInRangeOnly;
      EXPECT_EQ(RecordSelected(record, options), c.hasNote && inRange);
    }
  }
}

// The export's limits are its option texts as bytes, built by the same
// rule as the command line's quoted ones.
TEST(SelectionTest, ALimitOfATextIsTheQuotedLimitOfIt) {
  for (const char* text : {"", "b", "Baker", "thompsons", "\x81" "ber", "abcdefghij"}) {
    SCOPED_TRACE(text);
    const std::string typed = text;
    const ByteSpan bytes(reinterpret_cast<const uint8_t*>(typed.data()), typed.size());
    for (bool high : {false, true}) {
      ShortString word = MakeShortString("'" + typed + "'");
      EXPECT_EQ(SelectionLimit(bytes, high), ParseQuotedLimit(word, !high));
    }
  }
}

}  // namespace
