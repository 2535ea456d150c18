#include "export/mapping.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>

#include "base/text_case.h"

const bool kExactField[kFieldCount + 1] = {
    false,
    false,  // Index
    true,   // First Name: N given
    true,   // Last Name: N family
    false,  // Phone (TEL joins it with Extn)
    false,  // Extn
    true,   // Company: ORG
    false,  // Telex
    false,  // Fax
    true,   // EMail: EMAIL
    true,   // Street: ADR street
    false,  // Num
    true,   // Zip: ADR postal code
    true,   // City: ADR locality
    true,   // State: ADR region
    false,  // Notes (NOTE joins it with the note text)
    false, false, false, false, false, false, false, false, false,  // the three contacts
};

const PhoneMapping kPhones[6] = {
    {kPhoneField, kExtnField, PhoneKind::kVoice},
    {kFaxField, 0, PhoneKind::kFax},
    {kTelexField, 0, PhoneKind::kTelex},
    {kPhone1Field, kExtn1Field, PhoneKind::kContact, kContact1Field},
    {kPhone2Field, kExtn2Field, PhoneKind::kContact, kContact2Field},
    {kPhone3Field, kExtn3Field, PhoneKind::kContact, kContact3Field},
};

namespace {

// The words of a text, split at blanks: where each begins and ends.
struct Words {
  struct Word {
    size_t begin, end;
  } at[32];
  size_t count = 0;
  bool whole = true;  // false when the text had more words than fit
};

Words SplitWords(ByteSpan text) {
  Words words;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) break;
    if (words.count == std::size(words.at)) {
      words.whole = false;
      break;
    }
    size_t begin = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    words.at[words.count++] = {begin, i};
  }
  return words;
}

ByteSpan WordText(ByteSpan text, const Words& words, size_t i) {
  return text.subspan(words.at[i].begin, words.at[i].end - words.at[i].begin);
}

// Where the words of `name` stand in the heading's, from word `from` on
// and not overlapping [skipBegin, skipEnd); the run's last word may carry
// a comma ("Hughes, Alan"). The heading's word count when they do not.
size_t FindRun(ByteSpan heading, const Words& hw, ByteSpan name, const Words& nw, size_t skipBegin, size_t skipEnd) {
  for (size_t start = 0; start + nw.count <= hw.count; ++start) {
    if (start < skipEnd && start + nw.count > skipBegin) continue;
    size_t k = 0;
    for (; k < nw.count; ++k) {
      ByteSpan got = WordText(heading, hw, start + k);
      ByteSpan want = WordText(name, nw, k);
      if (k + 1 == nw.count && got.size() == want.size() + 1 && got.back() == ',') got = got.first(want.size());
      if (!std::equal(got.begin(), got.end(), want.begin(), want.end())) break;
    }
    if (k == nw.count) return start;
  }
  return hw.count;
}

// The heading from word `a` to the end of word `b - 1`; empty when a == b.
ByteSpan WordSpan(ByteSpan heading, const Words& words, size_t a, size_t b) {
  if (a >= b) return {};
  return heading.subspan(words.at[a].begin, words.at[b - 1].end - words.at[a].begin);
}

}  // namespace

HeadingName SplitNameHeading(const Contact& c) {
  const ByteSpan heading = c.nameHeading, first = c.fields[kFirstNameField], last = c.fields[kLastNameField];
  if (heading.empty() || first.empty() || last.empty()) return {};
  const Words hw = SplitWords(heading), fw = SplitWords(first), lw = SplitWords(last);
  if (!hw.whole || !fw.whole || !lw.whole || fw.count == 0 || lw.count == 0 || hw.count <= fw.count + lw.count)
    return {};
  size_t f = FindRun(heading, hw, first, fw, 0, 0);
  if (f == hw.count) return {};
  size_t l = FindRun(heading, hw, last, lw, f, f + fw.count);
  if (l == hw.count) return {};
  size_t lowBegin = std::min(f, l), lowEnd = f < l ? f + fw.count : l + lw.count;
  size_t highBegin = std::max(f, l), highEnd = f < l ? l + lw.count : f + fw.count;
  HeadingName name;
  name.whole = WordSpan(heading, hw, 0, hw.count);
  name.prefix = WordSpan(heading, hw, 0, lowBegin);
  name.additional = WordSpan(heading, hw, lowEnd, highBegin);
  name.suffix = WordSpan(heading, hw, highEnd, hw.count);
  name.familyFirst = l < f;
  return name;
}

bool IsOrganisation(const Contact& c) {
  return HasCompany(c) && c.fields[kFirstNameField].empty() && c.fields[kLastNameField].empty();
}

void ChooseFormattedName(const Contact& c, ByteSpan& first, ByteSpan& second) {
  HeadingName heading = SplitNameHeading(c);
  if (!heading.whole.empty()) {
    first = heading.whole;
    second = {};
    return;
  }
  first = c.fields[kFirstNameField];
  second = c.fields[kLastNameField];
  if (!first.empty() || !second.empty()) {
    if (first.empty()) std::swap(first, second);
    return;
  }
  for (ByteSpan candidate : {c.fields[kCompanyField], c.indexHeading, c.nameHeading, c.fields[kIndexField]}) {
    if (!candidate.empty()) {
      first = candidate;
      return;
    }
  }
}

std::string_view FieldColumnName(int field) {
  return field == kNotesField ? std::string_view("Notes Field") : std::string_view(FieldNames[field]);
}

FieldKey PropertyName(int field) {
  FieldKey key{};
  const char* name = FieldNames[field];
  size_t i = 0;
  for (; name[i] && i + 1 < sizeof key.text; ++i) {
    char c = name[i];
    key.text[i] = c == ' ' ? '-' : static_cast<char>(UpperByte(static_cast<uint8_t>(c)));
  }
  key.text[i] = 0;
  return key;
}

namespace {

bool Blank(ByteSpan text) {
  for (uint8_t b : text)
    if (b != ' ' && b != '\t' && b != '\r' && b != '\n') return false;
  return true;
}

}  // namespace

bool HasNoText(const Contact& c) {
  if (!Blank(c.indexHeading) || !Blank(c.nameHeading) || !Blank(c.phoneHeading) || !Blank(c.note)) return false;
  for (int f = 1; f <= kFieldCount; ++f)
    if (!Blank(c.fields[f])) return false;
  return true;
}
