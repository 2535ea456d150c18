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
  census.inOrder = true;
  census.crowdedCount = 0;
  census.rowKeys = 0;
  census.crowded.clear();
  census.shared.clear();
  census.met.clear();
  census.last.clear();
  census.lastIndexLength = 0;
  census.run = 0;
  census.lastOffset = -1;
  census.lastOrdinal = 1;
  census.spilled = false;
  ClearSpill(census.ordinals);
  census.ordinalsLeft = false;
}

bool PlaceInOrder(KeyCensus& census, ByteSpan indexHeading, ByteSpan nameHeading) {
  const ByteSpan last(census.last);
  int order = census.run == 0 ? 1 : OrderBytes(indexHeading, last.first(census.lastIndexLength));
  if (order == 0) order = OrderBytes(nameHeading, last.subspan(census.lastIndexLength));
  if (order < 0) return false;
  if (order == 0) {
    ++census.run;
    return true;
  }
  census.run = 1;
  census.last.assign(indexHeading.begin(), indexHeading.end());
  census.last.insert(census.last.end(), nameHeading.begin(), nameHeading.end());
  census.lastIndexLength = indexHeading.size();
  return true;
}

namespace {

// Whether `key` is the walk's last key met again past its second time in a
// row: a run of equal headings counts and is kept as two records, so that
// it neither sends the census to the spill nor fills the round's keys.
bool RepeatedInARow(KeyCensus& census, uint64_t key) {
  if (census.rowKeys > 0 && key == census.rowKey) return ++census.rowKeys > 2;
  census.rowKey = key;
  census.rowKeys = 1;
  return false;
}

}  // namespace

void CountKey(KeyCensus& census, uint64_t key) {
  if (!census.buckets) {
    census.buckets.reset(static_cast<uint8_t*>(std::calloc(kBucketBytes, 1)));
    if (!census.buckets) throw std::bad_alloc();
  }
  if (RepeatedInARow(census, key)) return;
  size_t bucket = Bucket(key);
  census.bucketsUsed = true;
  unsigned count = CountIn(census, bucket);
  // A bucket's second key makes both crowded, every later one adds itself.
  census.crowdedCount += count == 0 ? 0 : count == 1 ? 2 : 1;
  uint8_t& four = census.buckets[bucket / 4];
  if (count < 2) four = static_cast<uint8_t>(four + (1u << (bucket % 4 * 2)));
}

bool PlanRound(KeyCensus& census) {
  // A fifth to spare; the round keeps no more keys than were counted in
  // crowded buckets, so its memory stays within about kRoundKeys of them.
  if (census.crowdedCount * 6 / 5 >= kRoundKeys) return false;
  census.rowKeys = 0;
  census.crowded.reserve(census.crowdedCount);
  return true;
}

void NoteCrowded(KeyCensus& census, uint64_t key) {
  if (!census.buckets || CountIn(census, Bucket(key)) < 2) return;
  if (RepeatedInARow(census, key)) return;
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
}

uint32_t NoteRecord(KeyCensus& census, ByteSpan indexHeading, ByteSpan nameHeading, int64_t offset) {
  assert(offset > census.lastOffset && "records are noted in file order");
  uint32_t ordinal = 1;
  if (census.inOrder) {
    PlaceInOrder(census, indexHeading, nameHeading);
    ordinal = census.run;
  }
  if (HasShared(census)) {
    const uint64_t key = HeadingsKey(indexHeading, nameHeading);
    auto at = std::lower_bound(census.shared.begin(), census.shared.end(), key);
    if (at != census.shared.end() && *at == key) ordinal = ++census.met[static_cast<size_t>(at - census.shared.begin())];
  }
  if (census.spilled) {
    const auto here = static_cast<uint64_t>(offset);
    while (census.ordinalsLeft && census.nextOrdinal.first < here)
      census.ordinalsLeft = NextEntry(census.ordinals, census.nextOrdinal);
    if (census.ordinalsLeft && census.nextOrdinal.first == here) {
      ordinal = static_cast<uint32_t>(census.nextOrdinal.second);
      census.ordinalsLeft = NextEntry(census.ordinals, census.nextOrdinal);
    }
  }
  census.lastOffset = offset;
  return census.lastOrdinal = ordinal;
}

uint32_t OrdinalAt(const KeyCensus& census, int64_t offset) {
  assert(offset == census.lastOffset && "the record noted last");
  (void)offset;
  return census.lastOrdinal;
}

namespace {

uint64_t KeyOf(const Contact& c) { return HeadingsKey(c.indexHeading, c.nameHeading); }

KeyCensus& CensusOf(void* context) { return *static_cast<KeyCensus*>(context); }

struct BookSource {
  FileSystem& files;
  std::string_view book;
  bool skipDamaged;
};

// Forgets the runs of a walk, for the next.
void ForgetRuns(KeyCensus& census) {
  census.last.clear();
  census.lastIndexLength = 0;
  census.run = 0;
}

// Step 0: the order checked and each run's first key counted; false at
// the first record out of order.
bool WalkInOrder(const HeadingsSource& source, KeyCensus& census) {
  struct Walk {
    KeyCensus& census;
    bool inOrder = true;
  } walk{census};
  source.walk(source.source, [](const Contact& c, void* k) {
    Walk& w = *static_cast<Walk*>(k);
    if (!(w.inOrder = PlaceInOrder(w.census, c.indexHeading, c.nameHeading))) return false;
    if (w.census.run == 1) CountKey(w.census, KeyOf(c));
    return true;
  }, &walk);
  ForgetRuns(census);
  return walk.inOrder;
}

// Step 2 as one walk and two sorts: a record's ordinal is 1 and the number
// of earlier records of its key, in order or not (a key of one run has them
// all in that run; a shared key is counted over every record).
void SpillOrdinals(const HeadingsSource& source, KeyCensus& census) {
  struct Walk {
    KeyCensus& census;
    SpillSort byKey;
  } walk{census, {}};
  source.walk(source.source, [](const Contact& c, void* k) {
    Walk& w = *static_cast<Walk*>(k);
    const uint64_t key = KeyOf(c);
    if (CountIn(w.census, Bucket(key)) >= 2) AddEntry(w.byKey, {key, static_cast<uint64_t>(c.offset), 0});
    return true;
  }, &walk);
  StartReading(walk.byKey);
  SpillEntry entry, last;
  uint64_t count = 0;
  while (NextEntry(walk.byKey, entry)) {
    count = count > 0 && entry.first == last.first ? count + 1 : 1;
    last = entry;
    if (count > 1) AddEntry(census.ordinals, {entry.second, count, 0});
  }
  ClearSpill(walk.byKey);
  StartReading(census.ordinals);
  census.spilled = true;
  census.ordinalsLeft = NextEntry(census.ordinals, census.nextOrdinal);
}

// Step 2: the keys counted twice, in one round (of each run's first record
// only when the book is in order) or through the spill.
void FindRepeatedKeys(const HeadingsSource& source, KeyCensus& census) {
  if (!PlanRound(census)) return SpillOrdinals(source, census);
  if (census.crowdedCount == 0) return;
  source.walk(source.source, [](const Contact& c, void* k) {
    KeyCensus& walked = CensusOf(k);
    if (walked.inOrder) PlaceInOrder(walked, c.indexHeading, c.nameHeading);
    if (!walked.inOrder || walked.run == 1) NoteCrowded(walked, KeyOf(c));
    return true;
  }, &census);
  ForgetRuns(census);
  FindShared(census);
}

}  // namespace

void TakeCensus(const HeadingsSource& source, KeyCensus& census) {
  StartCensus(census);
  if (!WalkInOrder(source, census)) {
    StartCensus(census);
    census.inOrder = false;
    source.walk(source.source, [](const Contact& c, void* k) {
      CountKey(CensusOf(k), KeyOf(c));
      return true;
    }, &census);
  }
  FindRepeatedKeys(source, census);
}

void TakeCensus(FileSystem& files, std::string_view book, KeyCensus& census, bool skipDamaged) {
  BookSource file{files, book, skipDamaged};
  const HeadingsSource source{[](void* s, HeadingsVisitor visit, void* context) {
    BookSource& where = *static_cast<BookSource*>(s);
    ReadHeadings(where.files, where.book, visit, context, PastDamage{where.skipDamaged, nullptr, nullptr});
  }, &file};
  TakeCensus(source, census);
}
