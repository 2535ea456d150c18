#include "bench/record_maker.h"

#include <cstdio>
#include <iterator>

namespace {

// Two-letter syllables in byte order, so that a fixed number of them
// concatenated sorts as the number they spell.
constexpr char kConsonants[] = "bdfghklmnprstvz";
constexpr char kVowels[] = "aeiou";
constexpr int kSyllables = (sizeof kConsonants - 1) * (sizeof kVowels - 1);
constexpr int kCoreSyllables = 4;

// Endings after the climbing core; a few long ones give the long headings.
const char* const kEndings[] = {
    "", "", "", "", "son", "man", "ski", "ez", "er", "ova", "ington",
    "\x81ller",  // CP437 u-umlaut: 8-bit text kept as it stands
    "-Smythe", " van der Berg", "-Worthington-Featherstonehaugh",
    " de la Fuente y Montenegro-Villalobos of Upper Wallop"};

const char* const kGivenNames[] = {
    "Aaron", "Abby", "Alan", "Alice", "Amy", "Ann", "Ben", "Beth", "Carl", "Carol",
    "Dan", "Diane", "Ed", "Ellen", "Frank", "Grace", "Hal", "Helen", "Ian", "Ida",
    "Jack", "Jane", "John", "Joyce", "Karl", "Kate", "Leo", "Lucy", "Mark", "Mary",
    "Ned", "Nora", "Otto", "Pam", "Paul", "Rita", "Rob", "Ruth", "Sam", "Sue",
    "Ted", "Tina", "Una", "Vic", "Walt", "Wendy", "Yves", "Zoe"};
constexpr int kGivenCount = static_cast<int>(std::size(kGivenNames));

const char* const kWords[] = {
    "call", "after", "six", "meeting", "on", "Tuesday", "about", "the", "new",
    "contract", "prefers", "mail", "to", "phone", "birthday", "in", "March",
    "ask", "for", "extension", "office", "moved", "last", "year", "invoice",
    "paid", "send", "catalogue", "lunch", "Friday", "r\x82sum\x82", "quote"};
const char* const kStreets[] = {"Main St", "Oak Avenue", "High Street", "Elm Road",
                                "Harbour Lane", "Market Square", "Mill Way"};
const char* const kCities[] = {"Springfield", "Riverside", "New York", "Fairview",
                               "M\x81nchen", "Oakland", "Kingston", "Bristol"};
const char* const kCompanies[] = {"ACME Tools Inc.", "Globex", "Initech Ltd", "Umbrella & Sons",
                                  "Northwind Traders", "Blue Sky Travel", "Hooli"};
const char* const kStates[] = {"CA", "NY", "TX", "MA", "WA", "OH"};

uint64_t Below(uint64_t& state, uint64_t n) { return MixBits(state) % n; }

template <size_t N>
const char* Pick(uint64_t& state, const char* const (&table)[N]) {
  return table[Below(state, N)];
}

std::string Digits(uint64_t& state, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + Below(state, 10));
  return text;
}

std::string PhoneNumber(uint64_t& state) {
  std::string text(1, '(');
  text += Digits(state, 3);
  text += ") ";
  text += Digits(state, 3);
  text += '-';
  text += Digits(state, 4);
  return text;
}

std::string Surname(uint64_t code) {
  char core[2 * kCoreSyllables];
  for (int i = kCoreSyllables - 1; i >= 0; --i) {
    int s = static_cast<int>(code % kSyllables);
    code /= kSyllables;
    core[2 * i] = kConsonants[s / (sizeof kVowels - 1)];
    core[2 * i + 1] = kVowels[s % (sizeof kVowels - 1)];
  }
  core[0] = static_cast<char>(core[0] - 'a' + 'A');
  return std::string(core, sizeof core);
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// Note text of exactly `length` bytes: lines of words ended by CR LF.
void NoteText(uint64_t& state, size_t length, std::string& text) {
  text.clear();
  size_t lineStart = 0;
  while (text.size() < length) {
    if (text.size() - lineStart > 40 + Below(state, 38)) {
      text += "\r\n";
      lineStart = text.size();
    } else {
      if (text.size() > lineStart) text += ' ';
      text += Pick(state, kWords);
    }
  }
  text.resize(length);
}

std::string FieldText(uint64_t& state, int tag) {
  switch (tag) {
    case 5: case 18: case 21: case 24: return Digits(state, 1 + static_cast<int>(Below(state, 4)));
    case 6: return Pick(state, kCompanies);
    case 7: return Digits(state, 6) + " GLBX";
    case 8: case 17: case 20: case 23: return PhoneNumber(state);
    case 9: return std::string("user") + Digits(state, 4) + "@example.com";
    case 10: {
      std::string street = Digits(state, 1 + static_cast<int>(Below(state, 4))) + " " + Pick(state, kStreets);
      if (Below(state, 5) == 0) street += "\rSuite " + Digits(state, 3);  // a two-line street
      return street;
    }
    case 11: return Digits(state, 3);
    case 12: return Digits(state, 5);
    case 13: return Pick(state, kCities);
    case 14: return Pick(state, kStates);
    case 15: return std::string(Pick(state, kWords)) + " " + Pick(state, kWords);
    default: return std::string(Pick(state, kGivenNames)) + " " + Surname(MixBits(state) % 100000);
  }
}

void StartGroup(RecordMaker& maker, uint64_t& state) {
  maker.surnameCode += 1 + Below(state, 2 * maker.meanStep);
  maker.groupSize = 1 + static_cast<int>(Below(state, 4));
  maker.groupLeft = maker.groupSize;
  int span = kGivenCount / maker.groupSize;
  for (int m = 0; m < maker.groupSize; ++m)
    maker.givenSlots[m] = m * span + static_cast<int>(Below(state, static_cast<uint64_t>(span)));
}

void FillRecord(RecordMaker& maker, uint64_t& state) {
  FixtureRecord& r = maker.record;
  uint64_t ending = maker.surnameCode * 0x9E3779B97F4A7C15ull >> 40;
  std::string surname = Surname(maker.surnameCode) + kEndings[ending % std::size(kEndings)];
  std::string given = kGivenNames[maker.givenSlots[maker.groupSize - maker.groupLeft]];
  r.index = Upper(surname);
  r.name = surname + ", " + given;
  r.phone = Below(state, 10) == 0 ? "" : PhoneNumber(state);
  r.item4 = Digits(state, static_cast<int>(Below(state, 24)));

  r.note.reset();
  r.shortEmptyNote = false;
  uint64_t noteKind = Below(state, 1000);
  if (noteKind < 150) {
    r.shortEmptyNote = true;
  } else if (noteKind < 450) {
    // the lead-in alone
  } else {
    size_t length = noteKind < 997 ? 1 + Below(state, 2048) : 4097 + Below(state, 12000);
    r.note.emplace();
    NoteText(state, length, *r.note);
  }

  // Index, names and phone always; then 1 to 11 more fields in tag order.
  r.fields.clear();
  r.fields.push_back({1, r.index});
  r.fields.push_back({2, given});
  r.fields.push_back({3, surname});
  r.fields.push_back({4, PhoneNumber(state)});
  int extra = 1 + static_cast<int>(Below(state, 11));
  for (int tag = 5; tag <= 24 && extra > 0; ++tag)
    if (Below(state, static_cast<uint64_t>(25 - tag)) < static_cast<uint64_t>(extra)) {
      r.fields.push_back({tag, FieldText(state, tag)});
      --extra;
    }
  r.leadByte = static_cast<uint8_t>(Below(state, 3));
  uint64_t id = maker.sequence;
  r.trailer = std::string{static_cast<char>(id), static_cast<char>(id >> 8),
                          static_cast<char>(id >> 16), static_cast<char>(id >> 24)};
}

}  // namespace

uint64_t MixBits(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void SpreadSurnames(RecordMaker& maker, uint64_t records) {
  uint64_t codes = 1;
  for (int i = 0; i < kCoreSyllables; ++i) codes *= kSyllables;
  uint64_t groups = records * 2 / 5 + 1;  // groups hold 2.5 records on average
  maker.meanStep = codes * 9 / 10 / groups + 1;
}

std::string BenchHeaderContent() {
  std::string header = "NBX-BENCH phonebook";
  header.resize(252, '\0');
  return header;
}

const std::string& NextRecordBytes(RecordMaker& maker, std::string& out) {
  // The group's shape comes from the sequence stream, the record from its own.
  uint64_t groupState = maker.seed * 0xD1B54A32D192ED03ull + maker.sequence;
  if (maker.groupLeft == 0) StartGroup(maker, groupState);
  uint64_t state = maker.seed ^ (maker.sequence * 0xA24BAED4963EE407ull);
  FillRecord(maker, state);
  --maker.groupLeft;
  ++maker.sequence;
  out = BuildRecord(maker.record);
  return out;
}
