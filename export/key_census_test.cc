#include "export/key_census.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "export/uid.h"

namespace {

// Steps 1 to 3 on `keys` (record i at offset 100 * i), then the ordinals of
// the records `exported` asks for.
std::vector<uint32_t> Ordinals(const std::vector<uint64_t>& keys, const std::vector<bool>& exported) {
  KeyCensus census;
  StartCensus(census);
  for (uint64_t key : keys) CountKey(census, key);
  for (PlanRounds(census); census.round < census.rounds; FindShared(census))
    for (uint64_t key : keys) NoteCrowded(census, key);
  if (HasShared(census))
    for (size_t i = 0; i < keys.size(); ++i) PlaceShared(census, keys[i], static_cast<int64_t>(100 * i));
  std::vector<uint32_t> ordinals;
  for (size_t i = 0; i < keys.size(); ++i)
    if (exported[i]) ordinals.push_back(OrdinalAt(census, static_cast<int64_t>(100 * i)));
  return ordinals;
}

TEST(KeyCensusTest, NumbersOnlyTheRecordsOfHeadingsMetBefore) {
  constexpr uint64_t A = 0x1111000000000001, B = 0x2222000000000002, C = 0x3333000000000003;
  // Keys whose buckets are one but which differ: never numbered.
  constexpr uint64_t A2 = 0x1111000000000009;
  struct Case {
    std::vector<uint64_t> keys;
    std::vector<bool> exported;
    std::vector<uint32_t> ordinals;
  } cases[] = {
      {{A, B, C}, {1, 1, 1}, {1, 1, 1}},
      {{A, B, A, A, C, B}, {1, 1, 1, 1, 1, 1}, {1, 1, 2, 3, 1, 2}},
      {{A, A2, A2, A}, {1, 1, 1, 1}, {1, 1, 2, 2}},
      // A selection leaves the ordinals as they are without it.
      {{A, B, A, A, C, B}, {0, 0, 0, 1, 1, 1}, {3, 1, 2}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ordinals(c.keys, c.exported), c.ordinals);
}

TEST(KeyCensusTest, ABookOfManyCrowdedBucketsIsTakenInRoundsAndNumberedAsOne) {
  // 200 keys a bucket, 200,000 crowded keys: more than one round holds.
  std::vector<uint64_t> keys;
  for (uint64_t i = 0; i < 200000; ++i) keys.push_back((i % 1000) << 44 | i);
  std::vector<uint32_t> expected(keys.size(), 1);
  // Shared keys at the first and the last bucket, and one in the middle.
  for (uint64_t again : {keys[0], keys[999], keys[500], keys[0]}) keys.push_back(again);
  expected.insert(expected.end(), {2, 2, 2, 3});
  std::vector<uint32_t> ordinals = Ordinals(keys, std::vector<bool>(keys.size(), true));
  EXPECT_EQ(ordinals, expected);
  // The census of the next book starts afresh.
  EXPECT_EQ(Ordinals({keys[0], keys[1]}, {1, 1}), (std::vector<uint32_t>{1, 1}));
}

// Step 0 on `headings` (index and name heading of record i at offset
// 100 * i): the ordinals of every record, or none when the book is out of
// order.
std::vector<uint32_t> OrdinalsInOrder(const std::vector<std::pair<std::string, std::string>>& headings) {
  KeyCensus census;
  StartCensus(census);
  auto bytes = [](const std::string& s) { return ByteSpan(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  for (size_t i = 0; i < headings.size(); ++i)
    if (!PlaceInOrder(census, bytes(headings[i].first), bytes(headings[i].second), static_cast<int64_t>(100 * i)))
      return {};
  std::vector<uint32_t> ordinals;
  for (size_t i = 0; i < headings.size(); ++i) ordinals.push_back(OrdinalAt(census, static_cast<int64_t>(100 * i)));
  return ordinals;
}

TEST(KeyCensusTest, ABookInOrderIsNumberedInOneWalk) {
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

// The census of the book, then the ordinals of the records `exported` asks
// for (every record when it is empty), in file order.
std::vector<uint32_t> CensusOrdinals(const Headings& book, const std::vector<bool>& exported = {}) {
  KeyCensus census;
  TakeCensus({WalkBook, const_cast<Headings*>(&book)}, census);
  std::vector<uint32_t> ordinals;
  for (size_t i = 0; i < book.size(); ++i)
    if (exported.empty() || exported[i]) ordinals.push_back(OrdinalAt(census, static_cast<int64_t>(100 * i)));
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

std::vector<uint32_t> OrdinalsOf(KeyCensus& census, size_t records) {
  std::vector<uint32_t> ordinals;
  for (size_t i = 0; i < records; ++i) ordinals.push_back(OrdinalAt(census, static_cast<int64_t>(100 * i)));
  return ordinals;
}

TEST(KeyCensusOfABook, TwoCensusesUnderWayAtOnceNumberAsEachAlone) {
  const Headings first = {{"BAKER", "Tom"}, {"ADAMS", "Mary"}, {"BAKER", "Tom"}, {"ADAMS", "Mary"}, {"BAKER", "Tom"}};
  const Headings second = {{"ZED", ""}, {"CHEN", "Li"}, {"ZED", ""}, {"CHEN", "Li"}, {"CHEN", "Li"}};
  KeyCensus one, other;
  WalkWithin walk{&first, &second, &other};
  TakeCensus({WalkAroundAnother, &walk}, one);
  ASSERT_EQ(walk.walks, 4);
  const std::vector<uint32_t> ordinals = OrdinalsOf(one, first.size());
  EXPECT_EQ(ordinals, (std::vector<uint32_t>{1, 1, 2, 2, 3}));
  EXPECT_EQ(ordinals, CensusOrdinals(first));
  EXPECT_EQ(OrdinalsOf(other, second.size()), CensusOrdinals(second));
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

TEST(KeyCensusOfABook, ALargeUnsortedBookIsTakenInRoundsAndTheNextBookAfresh) {
  // 300,000 headings from the last to the first: enough crowded buckets
  // for several rounds. Every 997th is met again at the end.
  Headings book;
  for (int i = 300000; i > 0; --i) book.push_back({"I" + std::to_string(i), "N" + std::to_string(i % 7)});
  for (size_t i = 0; i < 300000; i += 997) book.push_back(book[i]);
  book.push_back(book[0]);
  std::map<std::pair<std::string, std::string>, uint32_t> met;
  std::vector<uint32_t> expected;
  for (const auto& headings : book) expected.push_back(++met[headings]);
  EXPECT_EQ(CensusOrdinals(book), expected);
  EXPECT_EQ(CensusOrdinals({{"I1", "N1"}, {"I2", "N2"}, {"I1", "N1"}}), (std::vector<uint32_t>{1, 1, 2}));
}

}  // namespace
