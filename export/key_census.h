// The ordinals of export/uid.h: which records of a book share their
// headings with an earlier one, found in a fixed memory whatever the size of
// the phonebook. Walk every record of the book (selected or not, in file
// order):
//
//   0. PlaceInOrder for each, while it returns true: in a book in the
//      merge's order (index heading, then name heading, as bytes) records
//      of equal headings lie side by side, and this one walk numbers them.
//      At the first record out of that order, start again with step 1:
//   1. CountKey for each: the keys are counted in fixed buckets;
//   2. for each of the census's rounds: NoteCrowded for each record, then
//      FindShared. A round keeps the keys of the crowded buckets (two or
//      more keys) of its share of the buckets, at most about kRoundKeys of
//      them, and those met twice are shared;
//   3. when HasShared: PlaceShared for each, which numbers the records of a
//      shared key;
//
// then OrdinalAt gives each exported record, in file order, its ordinal.
// Past step 0, equal keys (the 64-bit hashes of the headings) count as
// equal headings.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/byte_span.h"
#include "export/record_source.h"
#include "platform/file_system.h"

// The crowded keys one round keeps (8 bytes each).
constexpr size_t kRoundKeys = 65536;

struct KeyCensus {
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // Step 1's count of the keys in 2^20 buckets of 2 bits (0, 1, 2 or more):
  // 256 KiB, taken once, at the census's first CountKey.
  std::unique_ptr<uint8_t[], Free> buckets;
  bool bucketsUsed = false;       // cleared only when used, so a run of small books stays small
  size_t crowdedCount = 0;        // step 1: records in a crowded bucket
  int rounds = 1, round = 0;      // step 2: how many, and the one under way
  std::vector<uint64_t> crowded;  // ... the round's keys of crowded buckets
  std::vector<uint64_t> shared;   // keys met more than once, sorted
  std::vector<uint32_t> met;      // step 3: records met so far of each shared key
  struct Place {
    int64_t offset;
    uint32_t ordinal;
  };
  std::vector<Place> places;  // records of ordinal 2 or more, in file order
  size_t cursor = 0;
  int64_t lastAsked = -1;     // OrdinalAt's last offset
  std::vector<uint8_t> last;  // step 0: the last record's index and name headings
  size_t lastIndexLength = 0;
  uint32_t run = 0;  // records so far of the last headings
};

// Forgets the last book's census (its buckets are kept for the next book).
void StartCensus(KeyCensus& census);
// False when the record goes before the last one: the book is out of order.
bool PlaceInOrder(KeyCensus& census, ByteSpan indexHeading, ByteSpan nameHeading, int64_t offset);
void CountKey(KeyCensus& census, uint64_t key);
// After step 1: sets the rounds of step 2 and starts the first.
void PlanRounds(KeyCensus& census);
void NoteCrowded(KeyCensus& census, uint64_t key);
// Ends the round under way and starts the next.
void FindShared(KeyCensus& census);
inline bool HasShared(const KeyCensus& census) { return !census.shared.empty(); }
void PlaceShared(KeyCensus& census, uint64_t key, int64_t offset);
// The ordinal of the record at `offset`; offsets asked for must ascend.
uint32_t OrdinalAt(KeyCensus& census, int64_t offset);

// What the census walks, once for each step: every record of one book,
// selected or not, in file order, as `walk` hands them to `visit` (their
// headings and offsets), until `visit` gives false.
struct HeadingsSource {
  void (*walk)(void* source, HeadingsVisitor visit, void* context);
  void* source;
};

// Step 0, or steps 1 to 3, on every record of the source's book.
void TakeCensus(const HeadingsSource& source, KeyCensus& census);
// ... of the phonebook `book` (export/record_source.h throws what its walk
// meets).
// With `skipDamaged`, of its whole records past each damage.
void TakeCensus(FileSystem& files, std::string_view book, KeyCensus& census, bool skipDamaged = false);
