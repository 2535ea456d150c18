// The state a run leaves behind: the old state's entries that it keeps,
// with the digests the run left them, and an entry for each record new in
// this run, merged in the state's order. The old file is read again in two
// sweeps (fixed parts, then texts) through a block each; the output set
// writes the bytes beside the cards and commits them last (the folder lock
// held from the old state's reading until then).
#pragma once

#include <cstdint>
#include <vector>

#include "sync/state_index.h"

// A record new in this run: 40 bytes until the state is written. Its UID
// is MakeSyncUid(the state's book, key, ordinal) and its card that UID with
// ".vcf", unless `adopted`: a card of another program that the import tied
// to the record, whose texts the caller gives.
struct FreshEntry {
  uint64_t key, check, cardDigest, fieldsDigest;
  uint32_t ordinal;
  uint32_t adopted;
};

// The records new in this run, as the walk meets them: the entry of each,
// and for each key the latest of them, in a table of at most twice as many
// cells as entries (8 to 16 bytes a new record beside its 40).
struct FreshLedger {
  std::vector<FreshEntry> entries;
  std::vector<uint32_t> latest;  // 0: an empty cell, else an entry's place + 1
};
// Adds a new record's entry (its `ordinal` is ignored) and returns the
// ordinal of its UID: one past the latest new record of its key in this
// run, else NextOrdinal of the old state's entries.
uint32_t AddFresh(FreshLedger& ledger, const StateIndex& old, FreshEntry entry);

// Leaves entry `slot` out of the next state (its contact is gone).
inline void DropSlot(StateIndex& index, size_t slot) { index.cards[slot] |= kMarkDropped; }
// The digests the run left entry `slot` with (a card written again, a
// record updated from its card).
inline void SetSlotDigests(StateIndex& index, size_t slot, uint64_t card, uint64_t fields) {
  index.cards[slot] = (index.cards[slot] & ~kDigestBits) | (card & kDigestBits);
  index.fields[slot] = fields;
}

// The texts of an adopted entry, which must outlive the call.
struct AdoptedTexts {
  bool (*texts)(const FreshEntry& entry, ByteSpan& fileName, ByteSpan& uid, void* context);
  void* context;
};

struct NextStateBuffers {
  uint8_t fixed[1 << 16], texts[1 << 16];
};

// Sorts `fresh` (a ledger's entries, whose table is then spent) and writes
// the next state: nullptr or why not (as
// WriteState: two entries of one key and ordinal, a text it refuses).
const char* WriteNextState(const StateIndex& old, std::vector<FreshEntry>& fresh, AdoptedTexts adopted,
                           StateSink sink, NextStateBuffers& buffers);
