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

// Sorts `fresh` and writes the next state: nullptr or why not (as
// WriteState: two entries of one key and ordinal, a text it refuses).
const char* WriteNextState(const StateIndex& old, std::vector<FreshEntry>& fresh, AdoptedTexts adopted,
                           StateSink sink, NextStateBuffers& buffers);
