// UIDs that survive the program's own jobs. A record's identity in a sync
// state is its headings with their letter case folded (a case change gives
// no contact a new UID), and the UID the state gave it is kept as long as
// the state has its entry (a renamed or moved phonebook keeps its UIDs: the
// book's name in them is the state's, not the file's):
//
//   key    FNV-1a 64 of the folded index heading's length (4 bytes,
//          little-endian), the folded index heading and the folded name
//          heading: public, so the first UID a record is given can be made
//          again from the phonebook alone (for headings in upper case it is
//          the export's headings key of today: those UIDs stay as they are)
//   check  the same texts under the book's keyed hash (sync/digest.h): two
//          headings whose keys collide, made to or by chance, differ here
//
// A new record's UID is "numbrix-BOOK-" and the key in 16 lower-case hex
// digits, then "-N" when its ordinal N is 2 or more. The ordinal is the
// one past every ordinal of the key that the state or the run gave before:
// records of repeated headings, and headings that share a key, get UIDs of
// their own, and no two entries of a state ever hold one UID.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/byte_span.h"
#include "base/uid_text.h"
#include "sync/state_index.h"

// Letter case as the case change job changes it: a to z and A to Z.
uint64_t FoldedHeadingsKey(ByteSpan indexHeading, ByteSpan nameHeading);
uint64_t HeadingsCheck(ByteSpan indexHeading, ByteSpan nameHeading, uint64_t seed);

struct SyncUid {
  char text[kUidTextMax];
  size_t length;
  std::string_view view() const { return {text, length}; }
};
SyncUid MakeSyncUid(std::string_view book, uint64_t key, uint32_t ordinal);

// The ordinal for a new record of `key`: one past the highest that the
// state's entries of that key hold (its last entry, read again from the
// file only when there is one), and `givenThisRun` past that for the run's
// earlier new records of the key (AddFresh, sync/next_state.h, counts them).
uint32_t NextOrdinal(const StateIndex& index, uint64_t key, uint32_t givenThisRun);
