// The ordinals of export/uid.h: which records of a book share their
// headings with an earlier one, found in a memory that hardly grows with the
// phonebook. Walk every record of the book (selected or not, in file order):
//
//   0. PlaceInOrder for each, while it returns true: in a book in the
//      merge's order (index heading, then name heading, as bytes) records
//      of equal headings lie side by side, and this one walk numbers them.
//      At the first record out of that order, start again with step 1:
//   1. CountKey for each: the keys are counted in fixed buckets;
//   2. NoteCrowded for each, then FindShared: only keys in a bucket of two or
//      more are kept, and those met twice are the shared ones;
//   3. when HasShared: PlaceShared for each, which numbers the records of a
//      shared key;
//
// then OrdinalAt gives each exported record, in file order, its ordinal.
// Past step 0, equal keys (the 64-bit hashes of the headings) count as
// equal headings.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/byte_span.h"
#include "platform/file_system.h"

struct KeyCensus {
  size_t crowdedCount = 0;        // step 1: records in a crowded bucket
  std::vector<uint64_t> crowded;  // step 2: keys of crowded buckets, then the shared ones, sorted
  std::vector<uint32_t> met;      // step 3: records met so far of each shared key
  struct Place {
    int64_t offset;
    uint32_t ordinal;
  };
  std::vector<Place> places;  // records of ordinal 2 or more, in file order
  size_t cursor = 0;
  std::vector<uint8_t> last;  // step 0: the last record's index and name headings
  size_t lastIndexLength = 0;
  uint32_t run = 0;  // records so far of the last headings
};

// Forgets the last book's census (the buckets are shared by all censuses).
void StartCensus(KeyCensus& census);
// False when the record goes before the last one: the book is out of order.
bool PlaceInOrder(KeyCensus& census, ByteSpan indexHeading, ByteSpan nameHeading, int64_t offset);
void CountKey(KeyCensus& census, uint64_t key);
void NoteCrowded(KeyCensus& census, uint64_t key);
void FindShared(KeyCensus& census);
inline bool HasShared(const KeyCensus& census) { return !census.crowded.empty(); }
void PlaceShared(KeyCensus& census, uint64_t key, int64_t offset);
// The ordinal of the record at `offset`; offsets asked for must ascend.
uint32_t OrdinalAt(KeyCensus& census, int64_t offset);

// Step 0, or steps 1 to 3, on every record of the phonebook `book` (export/record_source.h
// throws what its walk meets).
void TakeCensus(FileSystem& files, std::string_view book, KeyCensus& census);
