/*
 * Works out from a book's own records how each heading is put together from address fields, then
 * builds headings for new and edited records the same way. A recursive search splits headings into
 * fields and separators and gathers the rules in a HeadingLearner, whose table the counting and
 * choosing steps then read. Proposing has to be finished for the whole book before counting
 * starts, because a table slot can still change its rule until then. MakeHeading serves both the
 * counting and the remaking, so a rule is judged by exactly the bytes it would write.
 */
#include "phonebook/heading_rules.h"

#include <cstring>

#include "base/text_case.h"

namespace {

constexpr int kLetterCases = 5;

bool IsLetter(uint8_t byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }
// Spaces and ASCII punctuation; bytes of 128 and above are the code page's
// letters as often as not.
bool IsSeparatorByte(uint8_t byte) { return byte >= ' ' && byte < 127 && !IsLetter(byte) && !(byte >= '0' && byte <= '9'); }

// Byte i of `text` in the case.
uint8_t CaseByte(ByteSpan text, size_t i, LetterCase letterCase) {
  const uint8_t byte = text[i];
  switch (letterCase) {
    case LetterCase::kAsTyped: return byte;
    case LetterCase::kUpper: return UpperByte(byte);
    case LetterCase::kLower: return LowerByte(byte);
    // A space alone starts a new word: "baker-lee" gives "Baker-lee", while "van dyke" gives "Van
    // Dyke".
    case LetterCase::kInitials: return i == 0 || text[i - 1] == ' ' ? UpperByte(byte) : LowerByte(byte);
    case LetterCase::kFirstLetter: return i == 0 ? UpperByte(byte) : LowerByte(byte);
  }
  return byte;
}

// The cases in which `field` reads as `seen` (bit c for case c).
unsigned CaseMask(ByteSpan seen, ByteSpan field) {
  // `seen` must hold at least field.size() bytes. For the field "Smith", the text "SMITH" gives
  // mask 2 (upper), and "Smith" gives 25 (as typed, initials, first letter).
  unsigned mask = 0;
  for (int c = 0; c < kLetterCases; ++c) {
    size_t i = 0;
    while (i < field.size() && CaseByte(field, i, static_cast<LetterCase>(c)) == seen[i]) ++i;
    if (i == field.size()) mask |= 1u << c;
  }
  return mask;
}

// The mask must have a bit set, or the loop would not stop where it should. Of several cases that
// fit, the lowest number wins, so text without letters, such as a phone number, is recorded as
// typed.
LetterCase FirstCase(unsigned mask) {
  int c = 0;
  while (!(mask & (1u << c))) ++c;
  return static_cast<LetterCase>(c);
}

// Compares just the parts within partCount and the separator bytes within separatorLen, since the
// search reuses one rule and leaves old parts behind past its count.
bool SameRule(const HeadingRule& a, const HeadingRule& b) {
  if (a.partCount != b.partCount) return false;
  for (int i = 0; i < a.partCount; ++i) {
    const RulePart& p = a.parts[i];
    const RulePart& q = b.parts[i];
    if (p.field != q.field || p.letterCase != q.letterCase || p.separatorLen != q.separatorLen ||
        std::memcmp(p.separator, q.separator, p.separatorLen) != 0)
      return false;
  }
  return true;
}

// Counts one more proposal of the rule, adding it to the heading's table when it is new.
void Propose(HeadingLearner& learner, int heading, const HeadingRule& rule) {
  HeadingLearner::Candidate* table = learner.candidates[heading];
  int& used = learner.used[heading];
  int least = 0;
  for (int i = 0; i < used; ++i) {
    if (SameRule(table[i].rule, rule)) {
      ++table[i].proposed;
      return;
    }
    if (table[i].proposed < table[least].proposed) least = i;
  }
  // In a full table the newcomer takes the slot with the fewest proposals, the earliest of equals.
  HeadingLearner::Candidate& slot = used < kRuleCandidates ? table[used++] : table[least];
  slot.rule = rule;
  // The count of the replaced rule is carried on: one that replaces a rule proposed 3 times starts
  // at 4. A common rule that first turns up late in the book thus isn't the next to be thrown out.
  slot.proposed += 1;
}

// The ways the heading from `at` on reads as fields and separators, given
// the parts found before `at`; `budget` bounds the search on odd texts.
struct Search {
  HeadingLearner& learner;
  int heading;
  ByteSpan text;
  const ByteSpan* fields;
  int budget = 64;
};

// Tries each field at `at`, then each separator after it, and calls itself for the rest. `at` must
// lie inside the text. "Smith, John" matches field 3 up to byte 5, takes ", " as a separator of 2,
// matches field 2 from byte 7 to the end at 11 and proposes that rule.
void Decompose(Search& s, size_t at, HeadingRule& rule, ByteSpan separator) {
  for (int n = 1; n <= kFieldCount && s.budget > 0; ++n) {
    const ByteSpan field = s.fields[n];
    if (field.empty() || field.size() > s.text.size() - at) continue;
    // A cheap test first: a letter case can't turn one letter into another, so most fields drop
    // out here before all five cases are compared.
    if (LowerByte(field[0]) != LowerByte(s.text[at])) continue;
    const unsigned mask = CaseMask(s.text.subspan(at, field.size()), field);
    if (mask == 0) continue;
    // Each matching field costs one step, and the whole search of a heading shares the 64,
    // whatever the depth.
    --s.budget;
    RulePart& part = rule.parts[rule.partCount++];
    part = {static_cast<uint8_t>(n), FirstCase(mask), static_cast<uint8_t>(separator.size()), {}};
    if (!separator.empty()) std::memcpy(part.separator, separator.data(), separator.size());
    const size_t end = at + field.size();
    if (end == s.text.size()) {
      Propose(s.learner, s.heading, rule);
    } else if (rule.partCount < kMaxRuleFields) {
      // At least one byte must remain after the separator, so a heading that ends in punctuation
      // outside its fields gives no rule. Length 0 lets two fields stand side by side.
      for (size_t len = 0; len <= kMaxSeparator && end + len < s.text.size(); ++len) {
        if (len > 0 && !IsSeparatorByte(s.text[end + len - 1])) break;
        Decompose(s, end + len, rule, s.text.subspan(end, len));
      }
    }
    // Takes the part back, so the next field is tried with the same parts before it.
    --rule.partCount;
  }
}

// The fields whole, as the reader decoded them.
const ByteSpan* FieldsOf(const PhoneRecord& record) {
  DecodeFields(record);
  return record.fields;
}

// An empty heading counts as made when the rule's fields are all empty too, so records without a
// phone don't speak against the rule "Phone".
bool Makes(const HeadingRule& rule, const ByteSpan (&fields)[kFieldCount + 1], ByteSpan heading) {
  ShortString made;
  return MakeHeading(rule, fields, made) && SameBytes(Span(made), heading);
}

bool UsesIndexField(const HeadingRule& rule) {
  for (int i = 0; i < rule.partCount; ++i)
    if (rule.parts[i].field == kIndexField) return true;
  return false;
}

// True when `a` is the better rule of the two.
bool Better(const HeadingLearner::Candidate& a, const HeadingLearner::Candidate& b) {
  // Equal candidates give false both ways, which leaves the one found earlier in place.
  if (a.made != b.made) return a.made > b.made;
  if (a.rule.partCount != b.rule.partCount) return a.rule.partCount < b.rule.partCount;
  return !UsesIndexField(a.rule) && UsesIndexField(b.rule);
}

}  // namespace

bool MakeHeading(const HeadingRule& rule, const ByteSpan (&fields)[kFieldCount + 1], ShortString& heading) {
  // Set first, so a heading that turns out too long is left empty rather than half made.
  heading.len = 0;
  size_t len = 0;
  for (int i = 0; i < rule.partCount; ++i) {
    const RulePart& part = rule.parts[i];
    const ByteSpan field = fields[part.field];
    if (field.empty()) continue;
    // The separator depends on what is already written, not on the part's place: with no last
    // name, "Last, First" gives "First" without a leading comma.
    const size_t separator = len > 0 ? part.separatorLen : 0;
    // Tested before any byte of this part is copied; 127 + 1 + 127 = 255 still fits, 256 does not.
    if (len + separator + field.size() > kShortStringMax) return false;
    std::memcpy(heading.text + len, part.separator, separator);
    len += separator;
    for (size_t k = 0; k < field.size(); ++k) heading.text[len++] = CaseByte(field, k, part.letterCase);
  }
  heading.len = static_cast<uint8_t>(len);
  return rule.partCount > 0;
}

void DescribeRule(const HeadingRule& rule, ShortString& words) {
  // In the order of LetterCase, whose value is the index.
  static const char* const kCaseWords[kLetterCases] = {"", " upper", " lower", " initials", " first letter"};
  words.len = 0;
  if (rule.partCount == 0) Append(words, "no rule");
  for (int i = 0; i < rule.partCount; ++i) {
    const RulePart& part = rule.parts[i];
    if (i > 0) {
      Append(words, " + \"");
      Append(words, part.separator, part.separatorLen);
      Append(words, "\" + ");
    }
    Append(words, FieldNames[part.field]);
    Append(words, kCaseWords[static_cast<int>(part.letterCase)]);
  }
}

void ProposeHeadingRules(HeadingLearner& learner, const PhoneRecord& record) {
  const ByteSpan* fields = FieldsOf(record);
  for (int h = 0; h < 3; ++h) {
    const ByteSpan text = record.wholeHeadings[h];
    // No rule can make a heading above 255 bytes, so none is sought; the record still counts in
    // the second walk, against every rule.
    if (text.empty() || text.size() > kShortStringMax) continue;
    Search search{learner, h, text, fields};
    HeadingRule rule;
    Decompose(search, 0, rule, {});
  }
}

void CountHeadingRules(HeadingLearner& learner, const PhoneRecord& record) {
  DecodeFields(record);
  const ByteSpan(&fields)[kFieldCount + 1] = record.fields;
  // Counted once per record, even one whose headings no rule makes, as this is the total that the
  // nine in ten are taken of.
  ++learner.records;
  for (int h = 0; h < 3; ++h)
    for (int i = 0; i < learner.used[h]; ++i)
      if (Makes(learner.candidates[h][i].rule, fields, record.wholeHeadings[h])) ++learner.candidates[h][i].made;
}

void TakeHeadingRules(const HeadingLearner& learner, HeadingRules& rules) {
  rules = {};
  for (int h = 0; h < 3; ++h) {
    LearntHeading& learnt = rules.headings[h];
    learnt.records = learner.records;
    const HeadingLearner::Candidate* best = nullptr;
    for (int i = 0; i < learner.used[h]; ++i)
      if (!best || Better(learner.candidates[h][i], *best)) best = &learner.candidates[h][i];
    if (!best) continue;
    learnt.made = best->made;
    // The test for made > 0 keeps an empty book from passing as 0 >= 0, and 64 bits keep the
    // products from wrapping. With 9 made, 10 records pass (90 >= 90) and 11 do not (90 >= 99).
    // The counts are given even when the rule is not.
    if (best->made > 0 && uint64_t{best->made} * 10 >= uint64_t{learner.records} * 9) learnt.rule = best->rule;
  }
}

unsigned RemakeHeadings(const HeadingRules& rules, const PhoneRecord* before, RecordEdit& edit,
                        ShortString (&made)[3]) {
  ByteSpan fields[kFieldCount + 1] = {};
  // Also decodes before->fields, which the check of the old heading below reads directly.
  const ByteSpan* held = before ? FieldsOf(*before) : nullptr;
  for (int n = 1; n <= kFieldCount; ++n)
    fields[n] = edit.fields[n].set ? edit.fields[n].text : held ? held[n] : ByteSpan{};
  unsigned kept = 0;
  for (int h = 0; h < 3; ++h) {
    // A heading the edit sets itself is left alone and not reported in the result.
    if (edit.headings[h].set) continue;
    const HeadingRule& rule = rules.headings[h].rule;
    // The old heading is checked against the old fields; the edited ones would make nearly every
    // changed record look as if it broke the rule.
    bool followed = rule.partCount > 0 && (!before || Makes(rule, before->fields, before->wholeHeadings[h]));
    if (followed && MakeHeading(rule, fields, made[h])) {
      SetText(edit.headings[h], Span(made[h]));
    } else {
      // Reached as well when the rule was followed but the new heading would be over 255 bytes.
      kept |= 1u << h;
    }
  }
  return kept;
}
