#include "export/key_census.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "export/record_source.h"
#include "export/uid.h"

namespace {

// 2^20 buckets of a 2-bit count; calloc hands out fresh zero pages, of
// which a small book touches only a few. At 130,000 records about one in
// nine lands in a crowded bucket.
constexpr int kBucketBits = 20;
constexpr size_t kBucketBytes = (size_t{1} << kBucketBits) / 4;

size_t Bucket(uint64_t key) { return static_cast<size_t>(key >> (64 - kBucketBits)); }

unsigned CountIn(const KeyCensus& census, size_t bucket) {
  return (census.buckets[bucket / 4] >> (bucket % 4 * 2)) & 3u;
}

}  // namespace

void StartCensus(KeyCensus& census) {
  if (census.bucketsUsed) std::memset(census.buckets.get(), 0, kBucketBytes);
  census.bucketsUsed = false;
  census.crowdedCount = 0;
  census.rounds = 1;
  census.round = 0;
  census.crowded.clear();
  census.shared.clear();
  census.met.clear();
  census.places.clear();
  census.cursor = 0;
  census.lastAsked = -1;
  census.last.clear();
  census.lastIndexLength = 0;
  census.run = 0;
}

bool PlaceInOrder(KeyCensus& census, ByteSpan indexHeading, ByteSpan nameHeading, int64_t offset) {
  const ByteSpan last(census.last);
  int order = census.run == 0 ? 1 : OrderBytes(indexHeading, last.first(census.lastIndexLength));
  if (order == 0) order = OrderBytes(nameHeading, last.subspan(census.lastIndexLength));
  if (order < 0) return false;
  if (order == 0) {
    census.places.push_back({offset, ++census.run});
    return true;
  }
  census.run = 1;
  census.last.assign(indexHeading.begin(), indexHeading.end());
  census.last.insert(census.last.end(), nameHeading.begin(), nameHeading.end());
  census.lastIndexLength = indexHeading.size();
  return true;
}

void CountKey(KeyCensus& census, uint64_t key) {
  if (!census.buckets) {
    census.buckets.reset(static_cast<uint8_t*>(std::calloc(kBucketBytes, 1)));
    if (!census.buckets) throw std::bad_alloc();
  }
  size_t bucket = Bucket(key);
  census.bucketsUsed = true;
  unsigned count = CountIn(census, bucket);
  // A bucket's second key makes both crowded, every later one adds itself.
  census.crowdedCount += count == 0 ? 0 : count == 1 ? 2 : 1;
  uint8_t& four = census.buckets[bucket / 4];
  if (count < 2) four = static_cast<uint8_t>(four + (1u << (bucket % 4 * 2)));
}

void PlanRounds(KeyCensus& census) {
  // The hash spreads the keys evenly over the buckets, so each round's
  // share of them holds about as many; a fifth to spare.
  census.rounds = static_cast<int>(census.crowdedCount * 6 / 5 / kRoundKeys + 1);
  census.round = 0;
  census.crowded.reserve(std::min(census.crowdedCount, kRoundKeys));
}

void NoteCrowded(KeyCensus& census, uint64_t key) {
  size_t bucket = Bucket(key);
  if (!census.buckets || CountIn(census, bucket) < 2) return;
  // Rounds take the buckets in order, so the shared keys come sorted.
  if (static_cast<int>((bucket * static_cast<size_t>(census.rounds)) >> kBucketBits) != census.round) return;
  census.crowded.push_back(key);
}

void FindShared(KeyCensus& census) {
  std::vector<uint64_t>& keys = census.crowded;
  std::sort(keys.begin(), keys.end());
  for (size_t i = 0; i < keys.size();) {
    size_t j = i + 1;
    while (j < keys.size() && keys[j] == keys[i]) ++j;
    if (j - i > 1) census.shared.push_back(keys[i]);
    i = j;
  }
  keys.clear();
  census.met.assign(census.shared.size(), 0);
  ++census.round;
}

void PlaceShared(KeyCensus& census, uint64_t key, int64_t offset) {
  auto at = std::lower_bound(census.shared.begin(), census.shared.end(), key);
  if (at == census.shared.end() || *at != key) return;
  uint32_t ordinal = ++census.met[static_cast<size_t>(at - census.shared.begin())];
  if (ordinal > 1) census.places.push_back({offset, ordinal});
}

uint32_t OrdinalAt(KeyCensus& census, int64_t offset) {
  assert(offset >= census.lastAsked && "the offsets asked for ascend");
  census.lastAsked = offset;
  while (census.cursor < census.places.size() && census.places[census.cursor].offset < offset) ++census.cursor;
  if (census.cursor < census.places.size() && census.places[census.cursor].offset == offset)
    return census.places[census.cursor].ordinal;
  return 1;
}

namespace {

uint64_t KeyOf(const Contact& c) { return HeadingsKey(c.indexHeading, c.nameHeading); }

KeyCensus& CensusOf(void* context) { return *static_cast<KeyCensus*>(context); }

// Step 0's walk: the records numbered while they come in order.
struct OrderWalk {
  KeyCensus& census;
  bool inOrder = true;
};

struct BookSource {
  FileSystem& files;
  std::string_view book;
  bool skipDamaged;
};

}  // namespace

void TakeCensus(const HeadingsSource& source, KeyCensus& census) {
  StartCensus(census);
  OrderWalk order{census};
  source.walk(source.source, [](const Contact& c, void* k) {
    OrderWalk& walk = *static_cast<OrderWalk*>(k);
    return walk.inOrder = PlaceInOrder(walk.census, c.indexHeading, c.nameHeading, c.offset);
  }, &order);
  if (order.inOrder) return;
  StartCensus(census);
  source.walk(source.source, [](const Contact& c, void* k) {
    CountKey(CensusOf(k), KeyOf(c));
    return true;
  }, &census);
  for (PlanRounds(census); census.round < census.rounds; FindShared(census)) {
    if (census.crowdedCount == 0) break;
    source.walk(source.source, [](const Contact& c, void* k) {
      NoteCrowded(CensusOf(k), KeyOf(c));
      return true;
    }, &census);
  }
  if (!HasShared(census)) return;
  source.walk(source.source, [](const Contact& c, void* k) {
    PlaceShared(CensusOf(k), KeyOf(c), c.offset);
    return true;
  }, &census);
}

void TakeCensus(FileSystem& files, std::string_view book, KeyCensus& census, bool skipDamaged) {
  BookSource file{files, book, skipDamaged};
  const HeadingsSource source{[](void* s, HeadingsVisitor visit, void* context) {
    BookSource& where = *static_cast<BookSource*>(s);
    ReadHeadings(where.files, where.book, visit, context, PastDamage{where.skipDamaged, nullptr, nullptr});
  }, &file};
  TakeCensus(source, census);
}
