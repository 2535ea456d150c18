/*
 * Checks the learning and remaking of headings on small books built in memory. Learn takes fixture
 * records through the real reader and both walks, and the tests compare the resulting rules in the
 * words DescribeRule gives them. The edit test goes one step further: it composes the edited
 * record and compares its bytes with a record built afresh with the expected texts. The last test
 * calls MakeHeading directly, at the length limit.
 */
#include "phonebook/heading_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/fixture/phonebook_builder.h"

namespace {

ByteSpan Of(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
// Refuses a temporary string at compile time, as the span would point into text already gone by
// the time it is read.
ByteSpan Of(std::string&&) = delete;
template <size_t N>
ByteSpan Of(const char (&literal)[N]) {
  // N counts the literal's closing zero byte, which is no part of the text.
  return {reinterpret_cast<const uint8_t*>(literal), N - 1};
}
std::string Text(ByteSpan s) { return std::string(s.begin(), s.end()); }

// The pairs in `fields` are a field number and its text; a field not listed is absent from the
// record.
FixtureRecord Person(std::string index, std::string name, std::string phone,
                     std::vector<std::pair<int, std::string>> fields) {
  FixtureRecord r;
  r.index = std::move(index);
  r.name = std::move(name);
  r.phone = std::move(phone);
  r.fields = std::move(fields);
  return r;
}

// The book's rules by the two walks, each record read by the reader.
HeadingRules Learn(const std::vector<FixtureRecord>& book) {
  // The bytes are kept for both walks, since what the reader gives are spans into them.
  std::vector<std::string> bytes;
  for (const FixtureRecord& r : book) bytes.push_back(BuildRecord(r));
  auto learner = std::make_unique<HeadingLearner>();
  // The outer loop is over the walks, so every record has been proposed before the first is
  // counted.
  for (auto walk : {ProposeHeadingRules, CountHeadingRules}) {
    for (const std::string& record : bytes) {
      // A fresh record each time, so nothing of the one before can show through.
      PhoneRecord read;
      EXPECT_EQ(ReadRecordBytes(Of(record), read), RecordVerdict::kWhole);
      walk(*learner, read);
    }
  }
  HeadingRules rules;
  TakeHeadingRules(*learner, rules);
  return rules;
}

std::string Words(const LearntHeading& heading) {
  ShortString words;
  DescribeRule(heading.rule, words);
  return std::string(View(words));
}

// `what` names the book in a failure message; the last three members are the expected rules of the
// index, name and phone headings, in words.
struct BookCase {
  const char* what;
  std::vector<FixtureRecord> book;
  const char* index;
  const char* name;
  const char* phone;
};

// The books are chosen for the choices between rules. In the third, "John" from "john" fits both
// initials and first letter, and "Van Dyke" settles the last name on initials. In the fourth,
// Index and Last Name make equally many headings, and its phone headings are all empty, so nothing
// is proposed for them. In the fifth, first and last name make two of three name headings, which
// is too few (20 against 27).
TEST(HeadingRulesTest, EachBooksOwnRuleIsLearnt) {
  const std::vector<BookCase> cases = {
      {"last name upper; first and last; the phone",
       {Person("SMITH", "John Smith", "555-0101", {{2, "John"}, {3, "Smith"}, {4, "555-0101"}}),
        Person("BAKER-LEE", "Mary Ann Baker-Lee", "555-0102", {{2, "Mary Ann"}, {3, "Baker-Lee"}, {4, "555-0102"}}),
        Person("COOK", "Cook", "", {{3, "Cook"}})},
       "Last Name upper", "First Name + \" \" + Last Name", "Phone"},
      {"the Index field; last, first; phone/extension",
       {Person("smith j", "Smith, John", "555-0101/12", {{1, "smith j"}, {2, "John"}, {3, "Smith"}, {4, "555-0101"}, {5, "12"}}),
        Person("lee", "Lee, Ann", "555-0102", {{1, "lee"}, {2, "Ann"}, {3, "Lee"}, {4, "555-0102"}})},
       "Index", "Last Name + \", \" + First Name", "Phone + \"/\" + Extn"},
      {"letter cases of the book's own case changes",
       {Person("smith", "John Smith", "555 0101", {{2, "john"}, {3, "SMITH"}, {4, "555 0101"}}),
        Person("van dyke", "Ann Van Dyke", "", {{2, "ANN"}, {3, "van dyke"}})},
       "Last Name lower", "First Name initials + \" \" + Last Name initials", "Phone"},
      {"an Index field that mirrors the last name gives way to it",
       {Person("SMITH", "Smith", "", {{1, "SMITH"}, {3, "Smith"}}),
        Person("LEE", "Lee", "", {{1, "LEE"}, {3, "Lee"}})},
       "Last Name upper", "Last Name", "no rule"},
      {"headings typed freely follow no rule",
       {Person("Boss", "John Smith", "work", {{2, "John"}, {3, "Smith"}, {4, "555-0101"}}),
        Person("Mum", "Ann Lee", "home", {{2, "Ann"}, {3, "Lee"}}),
        Person("Dr Who", "the Doctor", "", {{2, "John"}, {3, "Smith"}})},
       "no rule", "no rule", "no rule"},
  };
  for (const BookCase& c : cases) {
    HeadingRules rules = Learn(c.book);
    EXPECT_EQ(Words(rules.headings[0]), c.index) << c.what;
    EXPECT_EQ(Words(rules.headings[1]), c.name) << c.what;
    EXPECT_EQ(Words(rules.headings[2]), c.phone) << c.what;
  }
}

TEST(HeadingRulesTest, ARuleHoldsWhenItMakesNineInTenOfTheBooksHeadings) {
  std::vector<FixtureRecord> book;
  for (int i = 0; i < 9; ++i) {
    // Gives "Namea" to "Namei": nine different names, each equal to its heading, so one rule makes
    // them all.
    std::string last = "Name" + std::string(1, static_cast<char>('a' + i));
    book.push_back(Person(last, last, "", {{3, last}}));
  }
  // The field "Other" can't be read out of "odd one", so this record adds to the total without
  // proposing a rule.
  book.push_back(Person("odd one", "odd one", "", {{3, "Other"}}));
  HeadingRules rules = Learn(book);
  EXPECT_EQ(Words(rules.headings[0]), "Last Name");
  EXPECT_EQ(rules.headings[0].made, 9u);
  EXPECT_EQ(rules.headings[0].records, 10u);
  // An eleventh record takes the share to 9 in 11, below the limit. `made` stays 9, which shows
  // that the count is given even without a rule.
  book.push_back(Person("odd two", "odd two", "", {{3, "Other"}}));
  rules = Learn(book);
  EXPECT_EQ(Words(rules.headings[0]), "no rule");
  EXPECT_EQ(rules.headings[0].made, 9u);
}

// The book teaches Last Name upper, First Name + " " + Last Name, and Phone. Cook, who has no
// first name, fits the second rule because the empty field drops out with its space.
TEST(HeadingRulesTest, AnEditedOrNewRecordsHeadingsFollowTheRuleTheyFollowed) {
  const std::vector<FixtureRecord> book = {
      Person("SMITH", "John Smith", "555-0101", {{2, "John"}, {3, "Smith"}, {4, "555-0101"}}),
      Person("LEE", "Ann Lee", "555-0102", {{2, "Ann"}, {3, "Lee"}, {4, "555-0102"}}),
      Person("COOK", "Cook", "555-0103", {{3, "Cook"}, {4, "555-0103"}}),
  };
  const HeadingRules rules = Learn(book);
  auto composer = std::make_unique<RecordComposer>();
  ShortString made[3];

  // A first name changed: the name heading is made again, the others stay.
  std::string smith = BuildRecord(book[0]);
  PhoneRecord before;
  ASSERT_EQ(ReadRecordBytes(Of(smith), before), RecordVerdict::kWhole);
  RecordEdit edit;
  SetText(edit.fields[2], Of("Jon"));
  // 0 means that no heading was left as it was. The index and phone headings are made again too,
  // but come out with the same bytes.
  EXPECT_EQ(RemakeHeadings(rules, &before, edit, made), 0u);
  ComposedRecord composed = ComposeRecord(*composer, Of(smith), edit);
  FixtureRecord expected = book[0];
  expected.name = "Jon Smith";
  // fields[0] is the first pair in the fixture's list, here field 2; in the edit, the index is the
  // field number itself.
  expected.fields[0].second = "Jon";
  EXPECT_EQ(Text(composed.front) + Text(composed.rest), BuildRecord(expected));

  // A name heading of the user's own is kept, and said to be.
  FixtureRecord own = book[1];
  // The rule would make "Ann Lee" of this record's fields, so "Annie" shows that the name heading
  // did not follow it.
  own.name = "Annie";
  std::string annie = BuildRecord(own);
  ASSERT_EQ(ReadRecordBytes(Of(annie), before), RecordVerdict::kWhole);
  // Cleared, or the first name and the headings set for Smith would carry over into this record.
  edit = {};
  SetText(edit.fields[3], Of("Lee-Chen"));
  // Bit 1 is the name heading alone; the index heading did follow its rule and becomes "LEE-CHEN".
  EXPECT_EQ(RemakeHeadings(rules, &before, edit, made), 1u << 1);
  composed = ComposeRecord(*composer, Of(annie), edit);
  expected = own;
  expected.index = "LEE-CHEN";
  expected.fields[1].second = "Lee-Chen";
  EXPECT_EQ(Text(composed.front) + Text(composed.rest), BuildRecord(expected));

  // A new record's headings, all three by the book's rules.
  RecordEdit values;
  SetText(values.fields[2], Of("Wei"));
  SetText(values.fields[3], Of("Chen"));
  SetText(values.fields[4], Of("555-0199"));
  // With no record before, there is no old heading to compare, so having a rule is enough.
  EXPECT_EQ(RemakeHeadings(rules, nullptr, values, made), 0u);
  EXPECT_EQ(std::string(View(made[0])) + "|" + std::string(View(made[1])) + "|" + std::string(View(made[2])),
            "CHEN|Wei Chen|555-0199");
  // In a book of no rule, a new record's headings are the caller's to give.
  HeadingRules none;
  values = {};
  // 7 is all three bits: each heading is left to the caller, and the edit stays unset.
  EXPECT_EQ(RemakeHeadings(none, nullptr, values, made), 7u);
  EXPECT_FALSE(values.headings[0].set);
}

TEST(HeadingRulesTest, AHeadingThatWouldBeOver255BytesIsNotMade) {
  // One record is enough for a rule, as 1 in 1 is above nine in ten.
  const HeadingRules rules = Learn({Person("A B", "A B", "", {{2, "A"}, {3, "B"}})});
  ASSERT_EQ(Words(rules.headings[0]), "First Name + \" \" + Last Name");
  // 127 + 1 + 127 is exactly 255 bytes, the longest heading that fits; one more byte in the last
  // name below makes it 256.
  const std::string half(127, 'h');
  ByteSpan fields[kFieldCount + 1] = {};
  fields[2] = Of(half);
  fields[3] = Of(half);
  ShortString heading;
  EXPECT_TRUE(MakeHeading(rules.headings[0].rule, fields, heading));
  EXPECT_EQ(heading.len, 255);
  const std::string more(128, 'h');
  fields[3] = Of(more);
  EXPECT_FALSE(MakeHeading(rules.headings[0].rule, fields, heading));
}

}  // namespace
