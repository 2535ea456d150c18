#include "export/key_census.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "export/uid.h"
#include "tests/fixture/sanitizer.h"

namespace {

// Steps 1 and 2 on `keys`: the keys found repeated.
std::vector<uint64_t> SharedKeys(const std::vector<uint64_t>& keys) {
  KeyCensus census;
  StartCensus(census);
  for (uint64_t key : keys) CountKey(census, key);
  if (!PlanRound(census)) return {};
  for (uint64_t key : keys) NoteCrowded(census, key);
  FindShared(census);
  return census.shared;
}

TEST(KeyCensusTest, FindsOnlyTheKeysMetBefore) {
  constexpr uint64_t A = 0x1111000000000001, B = 0x2222000000000002, C = 0x3333000000000003;
  // Keys whose buckets are one but which differ: never shared.
  constexpr uint64_t A2 = 0x1111000000000009;
  struct Case {
    std::vector<uint64_t> keys;
    std::vector<uint64_t> shared;
  } cases[] = {
      {{A, B, C}, {}},
      {{A, B, A, A, C, B}, {A, B}},
      {{A, A2, A2, A}, {A, A2}},
      {{A, A2}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SharedKeys(c.keys), c.shared);
}

// Step 0 on `headings` (index and name heading of record i): the run each
// record is in, or none when the book is out of order.
std::vector<uint32_t> OrdinalsInOrder(const std::vector<std::pair<std::string, std::string>>& headings) {
  KeyCensus census;
  StartCensus(census);
  auto bytes = [](const std::string& s) { return ByteSpan(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  std::vector<uint32_t> ordinals;
  for (size_t i = 0; i < headings.size(); ++i) {
    if (!PlaceInOrder(census, bytes(headings[i].first), bytes(headings[i].second))) return {};
    ordinals.push_back(census.run);
  }
  return ordinals;
}

TEST(KeyCensusTest, ABookInOrderIsNumberedByItsRuns) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> headings;
    std::vector<uint32_t> ordinals;  // empty: out of order
  } cases[] = {
      {{{"ADAMS", "Mary"}, {"ADAMS", "Mary"}, {"ADAMS", "Tom"}, {"BAKER", "Tom"}, {"BAKER", "Tom"}, {"BAKER", "Tom"}},
       {1, 2, 1, 1, 2, 3}},
      // The index heading's end stays where it is: "A"+"BC" is not "AB"+"C".
      {{{"", ""}, {"", ""}, {"A", "BC"}, {"AB", ""}, {"AB", "C"}, {"AB", "C"}}, {1, 2, 1, 1, 1, 2}},
      {{{"ADAMS", "Tom"}, {"ADAMS", "Mary"}}, {}},
      {{{"B", ""}, {"B", ""}, {"A", ""}}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(OrdinalsInOrder(c.headings), c.ordinals);
}

using Headings = std::vector<std::pair<std::string, std::string>>;

ByteSpan Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// A book as the census walks it: record i's index and name heading at
// offset 100 * i, until the visitor ends the walk.
void WalkBook(void* book, HeadingsVisitor visit, void* context) {
  const Headings& headings = *static_cast<const Headings*>(book);
  for (size_t i = 0; i < headings.size(); ++i) {
    Contact contact;
    contact.indexHeading = Bytes(headings[i].first);
    contact.nameHeading = Bytes(headings[i].second);
    contact.offset = static_cast<int64_t>(100 * i);
    if (!visit(contact, context)) return;
  }
}

// The census of the book, then every record noted in file order: the
// ordinals of those `exported` asks for (every record when it is empty).
// `spilled`, when given, tells whether step 2 went through the spill.
std::vector<uint32_t> CensusOrdinals(const Headings& book, const std::vector<bool>& exported = {}, bool* spilled = nullptr) {
  KeyCensus census;
  TakeCensus({WalkBook, const_cast<Headings*>(&book)}, census);
  if (spilled) *spilled = census.spilled;
  std::vector<uint32_t> ordinals;
  for (size_t i = 0; i < book.size(); ++i) {
    const uint32_t ordinal = NoteRecord(census, Bytes(book[i].first), Bytes(book[i].second), static_cast<int64_t>(100 * i));
    EXPECT_EQ(OrdinalAt(census, static_cast<int64_t>(100 * i)), ordinal);
    if (exported.empty() || exported[i]) ordinals.push_back(ordinal);
  }
  return ordinals;
}

TEST(KeyCensusOfABook, NumbersTheRecordsOfRepeatedHeadingsInFileOrderSortedOrNot) {
  struct Case {
    const char* what;
    Headings book;
    std::vector<bool> exported;
    std::vector<uint32_t> ordinals;
  } cases[] = {
      {"in order",
       {{"ADAMS", "Mary"}, {"ADAMS", "Mary"}, {"ADAMS", "Tom"}, {"BAKER", "Tom"}, {"BAKER", "Tom"}, {"BAKER", "Tom"}},
       {},
       {1, 2, 1, 1, 2, 3}},
      {"out of order from the second record",
       {{"BAKER", "Tom"}, {"ADAMS", "Mary"}, {"BAKER", "Tom"}, {"ADAMS", "Mary"}, {"CHEN", "Li"}, {"BAKER", "Tom"}},
       {},
       {1, 1, 2, 2, 1, 3}},
      // The in-order walk had numbered the second A before it met the last.
      {"out of order at the last record", {{"A", ""}, {"A", ""}, {"B", ""}, {"A", ""}}, {}, {1, 2, 1, 3}},
      {"the index heading's end counts", {{"AB", "C"}, {"A", "BC"}, {"AB", "C"}, {"A", "BC"}}, {}, {1, 1, 2, 2}},
      {"a selection keeps the ordinals",
       {{"BAKER", "Tom"}, {"ADAMS", "Mary"}, {"BAKER", "Tom"}, {"ADAMS", "Mary"}, {"BAKER", "Tom"}},
       {false, false, true, false, true},
       {2, 3}},
      {"no records", {}, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CensusOrdinals(c.book, c.exported), c.ordinals) << c.what;
}

// A book whose third walk (the census's count of crowded keys, once the
// book is found out of order and its keys counted) first takes the whole
// census of another book, in a census of its own.
struct WalkWithin {
  const Headings* book;
  const Headings* other;
  KeyCensus* otherCensus;
  int walks = 0;
};

void WalkAroundAnother(void* source, HeadingsVisitor visit, void* context) {
  WalkWithin& w = *static_cast<WalkWithin*>(source);
  if (++w.walks == 3) TakeCensus({WalkBook, const_cast<Headings*>(w.other)}, *w.otherCensus);
  WalkBook(const_cast<Headings*>(w.book), visit, context);
}

std::vector<uint32_t> OrdinalsOf(KeyCensus& census, const Headings& book) {
  std::vector<uint32_t> ordinals;
  for (size_t i = 0; i < book.size(); ++i)
    ordinals.push_back(NoteRecord(census, Bytes(book[i].first), Bytes(book[i].second), static_cast<int64_t>(100 * i)));
  return ordinals;
}

TEST(KeyCensusOfABook, TwoCensusesUnderWayAtOnceNumberAsEachAlone) {
  const Headings first = {{"BAKER", "Tom"}, {"ADAMS", "Mary"}, {"BAKER", "Tom"}, {"ADAMS", "Mary"}, {"BAKER", "Tom"}};
  const Headings second = {{"ZED", ""}, {"CHEN", "Li"}, {"ZED", ""}, {"CHEN", "Li"}, {"CHEN", "Li"}};
  KeyCensus one, other;
  WalkWithin walk{&first, &second, &other};
  TakeCensus({WalkAroundAnother, &walk}, one);
  ASSERT_EQ(walk.walks, 3);
  const std::vector<uint32_t> ordinals = OrdinalsOf(one, first);
  EXPECT_EQ(ordinals, (std::vector<uint32_t>{1, 1, 2, 2, 3}));
  EXPECT_EQ(ordinals, CensusOrdinals(first));
  EXPECT_EQ(OrdinalsOf(other, second), CensusOrdinals(second));
}

// Headings whose keys differ but land in one bucket of the census's count
// (the keys' top 20 bits), found by trying names.
std::pair<std::string, std::string> BucketNeighbours() {
  std::map<uint64_t, std::string> seen;
  for (int i = 0;; ++i) {
    std::string name = "N" + std::to_string(i);
    uint64_t key = HeadingsKey(Bytes(name), {});
    auto [at, added] = seen.emplace(key >> 44, name);
    if (!added && HeadingsKey(Bytes(at->second), {}) != key) return {at->second, name};
  }
}

TEST(KeyCensusOfABook, HeadingsThatOnlyShareABucketAreNotNumbered) {
  auto [x, y] = BucketNeighbours();
  EXPECT_EQ(CensusOrdinals({{y, ""}, {x, ""}, {x, ""}, {y, ""}}), (std::vector<uint32_t>{1, 1, 2, 2}));
}

// The ordinals of the book by their definition: 1 and the number of
// earlier records whose headings have the record's key.
std::vector<uint32_t> OrdinalsByKey(const Headings& book) {
  std::map<uint64_t, uint32_t> met;
  std::vector<uint32_t> ordinals;
  for (const auto& [index, name] : book) ordinals.push_back(++met[HeadingsKey(Bytes(index), Bytes(name))]);
  return ordinals;
}

TEST(KeyCensusOfABook, ALargeUnsortedBookGoesThroughTheSpillAndTheNextBookAfresh) {
  // 300,000 headings from the last to the first: more crowded keys than
  // one round holds. Every 997th is met again at the end.
  Headings book;
  for (int i = 300000; i > 0; --i) book.push_back({"I" + std::to_string(i), "N" + std::to_string(i % 7)});
  for (size_t i = 0; i < 300000; i += 997) book.push_back(book[i]);
  book.push_back(book[0]);
  bool spilled = false;
  EXPECT_EQ(CensusOrdinals(book, {}, &spilled), OrdinalsByKey(book));
  EXPECT_TRUE(spilled);
  const Headings next = {{"I1", "N1"}, {"I2", "N2"}, {"I1", "N1"}};
  EXPECT_EQ(CensusOrdinals(next, {}, &spilled), (std::vector<uint32_t>{1, 1, 2}));
  EXPECT_FALSE(spilled);
}

// Two index headings whose 64-bit keys are one (found by a search of
// about 2^32 keys).
const std::string kCollideA = "A7DC6FA34E0EE14F", kCollideB = "F4938C048907853D";

TEST(KeyCensusOfABook, HeadingsOfOneKeyAreToldApartSortedOrNot) {
  ASSERT_EQ(HeadingsKey(Bytes(kCollideA), {}), HeadingsKey(Bytes(kCollideB), {}));
  // Numbered as one key in file order: their UIDs (key and ordinal) differ.
  struct Case {
    const char* what;
    Headings book;
    std::vector<uint32_t> ordinals;
  } cases[] = {
      {"in order", {{"0", ""}, {kCollideA, ""}, {kCollideA, ""}, {"B", ""}, {kCollideB, ""}, {"Z", ""}},
       {1, 1, 2, 1, 3, 1}},
      {"out of order", {{kCollideB, ""}, {"0", ""}, {kCollideA, ""}}, {1, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(CensusOrdinals(c.book), c.ordinals) << c.what;
}

TEST(KeyCensusOfABook, ALargeSortedBookGoesThroughTheSpillNumberedAsByItsRuns) {
  // 300,000 headings in order, in runs of one to three records, after two
  // headings of one key: more crowded keys than one round holds.
  Headings book = {{kCollideA, ""}, {kCollideA, ""}, {kCollideB, ""}};
  char index[16];
  for (int i = 0; i < 300000; ++i) {
    std::snprintf(index, sizeof index, "I%06d", i);
    for (int j = 0; j <= i % 3; ++j) book.push_back({index, "N"});
  }
  bool spilled = false;
  const std::vector<uint32_t> ordinals = CensusOrdinals(book, {}, &spilled);
  EXPECT_TRUE(spilled);
  EXPECT_EQ(ordinals, OrdinalsByKey(book));
  EXPECT_EQ(std::vector<uint32_t>(ordinals.begin(), ordinals.begin() + 6), (std::vector<uint32_t>{1, 2, 3, 1, 1, 2}));
}

// A book of `count` records of one headings, after one record of `first`
// (out of order when it sorts after them), made as the walk goes.
struct RepeatedBook {
  std::string first;
  size_t count;
};

void WalkRepeated(void* source, HeadingsVisitor visit, void* context) {
  const RepeatedBook& book = *static_cast<const RepeatedBook*>(source);
  static const std::string same = "SMITH";
  Contact contact;
  contact.indexHeading = Bytes(book.first);
  if (!visit(contact, context)) return;
  contact.indexHeading = Bytes(same);
  for (size_t i = 1; i <= book.count; ++i) {
    contact.offset = static_cast<int64_t>(i);
    if (!visit(contact, context)) return;
  }
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(KeyCensusOfABook, FourMillionEqualHeadingsTakeNoMemoryOfTheirOwn) {
  for (const char* first : {"A", "Z"}) {
    SCOPED_TRACE(first);
    RepeatedBook book{first, 4000000};
    const long before = PeakKilobytes();
    KeyCensus census;
    TakeCensus({WalkRepeated, &book}, census);
    NoteRecord(census, Bytes(book.first), {}, 0);
    uint32_t last = 0;
    const std::string same = "SMITH";
    for (size_t i = 1; i <= book.count; ++i) last = NoteRecord(census, Bytes(same), {}, static_cast<int64_t>(i));
    EXPECT_EQ(last, 4000000u);
    EXPECT_LT(PeakKilobytes() - before, 8 * 1024);
  }
}

// `count` distinct headings, each in two records, shuffled: every heading
// repeated and none in a row, the census's worst book. The walk makes each
// heading from its number in `order`.
struct TwiceBook {
  std::vector<uint32_t> order;
};

void HeadingOf(uint32_t id, char (&text)[16]) { std::snprintf(text, sizeof text, "H%08u", id); }

void WalkTwice(void* source, HeadingsVisitor visit, void* context) {
  const TwiceBook& book = *static_cast<const TwiceBook*>(source);
  char text[16];
  Contact contact;
  for (size_t i = 0; i < book.order.size(); ++i) {
    HeadingOf(book.order[i], text);
    contact.indexHeading = {reinterpret_cast<const uint8_t*>(text), 9};
    contact.offset = static_cast<int64_t>(i);
    if (!visit(contact, context)) return;
  }
}

TEST(KeyCensusOfABook, TwoMillionHeadingsEachRepeatedOnceTakeAFixedMemory) {
  // 1,000,000 keys met twice: 12 MB of shared keys and their counts, had
  // the census kept them.
  constexpr uint32_t kHeadings = 1000000;
  TwiceBook book;
  book.order.resize(2 * kHeadings);
  for (uint32_t i = 0; i < book.order.size(); ++i) book.order[i] = i / 2;
  std::mt19937 shuffle(7);
  std::shuffle(book.order.begin(), book.order.end(), shuffle);
  std::vector<bool> met(kHeadings);
  const long before = PeakKilobytes();
  KeyCensus census;
  TakeCensus({WalkTwice, &book}, census);
  size_t wrong = 0;
  char text[16];
  for (size_t i = 0; i < book.order.size(); ++i) {
    const uint32_t id = book.order[i];
    HeadingOf(id, text);
    const uint32_t ordinal = NoteRecord(census, {reinterpret_cast<const uint8_t*>(text), 9}, {}, static_cast<int64_t>(i));
    wrong += ordinal != (met[id] ? 2u : 1u);
    met[id] = true;
  }
  EXPECT_EQ(wrong, 0u);
  // AddressSanitizer keeps freed memory aside: the bound is the census's own.
  if (!kAddressSanitizer) {
    EXPECT_LT(PeakKilobytes() - before, 5 * 1024);
  }
}

}  // namespace
