// The ordinals of export/uid.h: a record's ordinal is 1 and the number of
// earlier records (in file order) whose headings have its key, found in a
// fixed memory whatever the size of the phonebook. The census walks every
// record of the book (selected or not, in file order) before the export:
//
//   0. PlaceInOrder for each, while it returns true: in a book in the
//      merge's order (index heading, then name heading, as bytes) records
//      of equal headings lie side by side, and are numbered as they come.
//      The key of each run's first record is counted (CountKey), so that
//      two headings of one key (a collision of the 64-bit hashes) are
//      found and numbered as one key, never given one UID.
//      At the first record out of that order, start again with step 1:
//   1. CountKey for each: the keys are counted in fixed buckets;
//   2. PlanRound: when the crowded buckets (two or more keys) hold at most
//      about kRoundKeys keys, one round: NoteCrowded for each record (each
//      run's first, in order) keeps those keys, then FindShared finds the
//      keys met twice, which are shared. Past that, step 2 is instead one
//      walk that sorts (key, offset) of each record in a crowded bucket
//      and then (offset, ordinal) of each record met before, through
//      SpillSort (export/spill_sort.h), whose runs a scratch file holds;
//
// then NoteRecord, for each record in file order as the export walks the
// book, gives its ordinal: by the run it is in, or by the records of its
// key met so far when the key is shared, or by the sorted ordinals.
// Nothing is kept in memory per record or per key.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/byte_span.h"
#include "export/record_source.h"
#include "export/spill_sort.h"
#include "platform/file_system.h"

// The crowded keys one round keeps (8 bytes each); more go to the spill.
constexpr size_t kRoundKeys = 65536;

struct KeyCensus {
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // The count of the keys in 2^20 buckets of 2 bits (0, 1, 2 or more):
  // 256 KiB, taken once, at the census's first CountKey.
  std::unique_ptr<uint8_t[], Free> buckets;
  bool bucketsUsed = false;       // cleared only when used, so a run of small books stays small
  bool inOrder = true;            // step 0 went through: records are numbered by their runs
  size_t crowdedCount = 0;        // keys counted in a crowded bucket
  std::vector<uint64_t> crowded;  // step 2: the round's keys of crowded buckets
  uint64_t rowKey = 0;            // a walk's last key, and how often in a row
  uint32_t rowKeys = 0;
  std::vector<uint64_t> shared;   // keys met more than once (in order: heading more than one run), sorted
  std::vector<uint32_t> met;      // records met so far of each shared key
  std::vector<uint8_t> last;      // the last record's index and name headings
  size_t lastIndexLength = 0;
  uint32_t run = 0;  // records so far of the last headings
  int64_t lastOffset = -1;  // NoteRecord's last record, and its ordinal
  uint32_t lastOrdinal = 1;
  // Step 2 spilled: the ordinals past 1 of the records in crowded buckets,
  // (offset, ordinal) in file order, and the next of them.
  bool spilled = false;
  SpillSort ordinals;
  SpillEntry nextOrdinal;
  bool ordinalsLeft = false;
};

// Forgets the last book's census (its buckets are kept for the next book).
void StartCensus(KeyCensus& census);
// False when the record goes before the last one: the book is out of order.
bool PlaceInOrder(KeyCensus& census, ByteSpan indexHeading, ByteSpan nameHeading);
void CountKey(KeyCensus& census, uint64_t key);
// After the count: starts step 2's round, or false when its crowded keys
// need more than one round holds, and step 2 goes through the spill.
bool PlanRound(KeyCensus& census);
void NoteCrowded(KeyCensus& census, uint64_t key);
// Ends the round: its keys met twice are shared.
void FindShared(KeyCensus& census);
inline bool HasShared(const KeyCensus& census) { return !census.shared.empty(); }
// Once the census is taken, each record of the book in file order: its
// ordinal, which OrdinalAt gives again for its offset.
uint32_t NoteRecord(KeyCensus& census, ByteSpan indexHeading, ByteSpan nameHeading, int64_t offset);
// The ordinal NoteRecord gave the record at `offset`, the last one noted.
uint32_t OrdinalAt(const KeyCensus& census, int64_t offset);

// What the census walks, once for each step: every record of one book,
// selected or not, in file order, as `walk` hands them to `visit` (their
// headings and offsets), until `visit` gives false.
struct HeadingsSource {
  void (*walk)(void* source, HeadingsVisitor visit, void* context);
  void* source;
};

// Steps 0 to 2 on every record of the source's book.
void TakeCensus(const HeadingsSource& source, KeyCensus& census);
// ... of the phonebook `book` (export/record_source.h throws what its walk
// meets).
// With `skipDamaged`, of its whole records past each damage.
void TakeCensus(FileSystem& files, std::string_view book, KeyCensus& census, bool skipDamaged = false);
