// How a book makes its headings, learnt from its own records, so that a new
// or edited record's headings are made the same way.
//
// A rule makes a heading of one to three address fields in order, each in a
// letter case of its own (as typed, upper, lower, capital initials after
// each space, a capital first letter only: the program's own case changes),
// with a separator of up to 3 spaces or ASCII punctuation bytes before each
// field but the first. A field that is empty is left out with
// its separator: "Last, First" of a record with no first name is "Last".
//
// Learning takes two walks of the book: the first proposes the rules each
// record's headings can be read as (at most 16 kept per heading, the most
// proposed), the second counts the records each one makes exactly. A
// heading's rule is the one that makes the most records, when it makes at
// least 9 in 10 of them; else the book's headings of that kind follow no
// rule. Among rules that make as many: fewer fields first, then one without
// the Index field (which a new contact seldom fills), then the first found.
#pragma once

#include <cstdint>

#include "base/byte_span.h"
#include "base/short_string.h"
#include "phonebook/composer.h"
#include "phonebook/reader.h"

enum class LetterCase : uint8_t { kAsTyped, kUpper, kLower, kInitials, kFirstLetter };

constexpr int kMaxRuleFields = 3;
constexpr int kMaxSeparator = 3;

struct RulePart {
  uint8_t field = 0;
  LetterCase letterCase = LetterCase::kAsTyped;
  uint8_t separatorLen = 0;  // before this field; none before the first
  uint8_t separator[kMaxSeparator] = {};
};

struct HeadingRule {
  uint8_t partCount = 0;  // 0: no rule
  RulePart parts[kMaxRuleFields];
};

struct LearntHeading {
  HeadingRule rule;  // partCount 0 when the book's headings follow none
  uint32_t records = 0;
  uint32_t made = 0;  // records whose heading the rule makes exactly
};

struct HeadingRules {
  LearntHeading headings[3];  // index, name, phone heading
};

// The heading the rule makes of the fields; false when it would be over 255
// bytes or there is no rule.
bool MakeHeading(const HeadingRule& rule, const ByteSpan (&fields)[kFieldCount + 1], ShortString& heading);
// The rule in words: `Last Name upper + ", " + First Name`.
void DescribeRule(const HeadingRule& rule, ShortString& words);

constexpr int kRuleCandidates = 16;
struct HeadingLearner {
  struct Candidate {
    HeadingRule rule;
    uint32_t proposed = 0;
    uint32_t made = 0;
  };
  Candidate candidates[3][kRuleCandidates];
  int used[3] = {};
  uint32_t records = 0;
};

// The first walk, then the second, over the same records.
void ProposeHeadingRules(HeadingLearner& learner, const PhoneRecord& record);
void CountHeadingRules(HeadingLearner& learner, const PhoneRecord& record);
void TakeHeadingRules(const HeadingLearner& learner, HeadingRules& rules);

// The headings of an edited record (`before` as read) or of a new one
// (`before` null): a heading the edit does not set, whose rule was learnt
// and which the record's heading followed (always, for a new record), is
// made again of the fields as edited, into `made` and the edit. Gives the
// headings left as they are because they follow no rule (bit 0 the index
// heading, 1 the name heading, 2 the phone heading), for the caller to say.
unsigned RemakeHeadings(const HeadingRules& rules, const PhoneRecord* before, RecordEdit& edit,
                        ShortString (&made)[3]);
