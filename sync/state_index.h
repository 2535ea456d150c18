// One book's sync state in memory while a sync plans: 32 bytes a contact,
// whatever its texts, which stay in the state file and are read again only
// when a step needs them (a card to rewrite or remove, a name whose short
// hash matches but whose digest does not).
//
//   key           8  the record's key; the array's order is the file's
//   card digest   8  its low 59 bits, and five marks above them
//   fields digest 8
//   name hint     4  the top 32 bits of the keyed hash of its file name
//   by name       4  the entries in ascending name hint
//
// 130,000 contacts take 4.2 MB; kStateEntriesMax of them 134 MB. The
// reader takes the file in one pass through a 64 KiB block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sync/state_file.h"
#include "sync/three_way.h"

// The marks a plan sets in the card digest's top bits.
constexpr uint64_t kMarkListed = uint64_t{1} << 63;       // the folder has its card
constexpr uint64_t kMarkCardChanged = uint64_t{1} << 62;  // ... whose digest is not the state's
constexpr uint64_t kMarkClaimed = uint64_t{1} << 61;      // a record of the book took it
constexpr uint64_t kMarkMixed = uint64_t{1} << 60;        // its key is shared by other headings
constexpr uint64_t kMarkDropped = uint64_t{1} << 59;      // the next state leaves it out
constexpr uint64_t kDigestBits = (uint64_t{1} << 59) - 1;  // digests are compared on these
constexpr size_t kNoSlot = ~size_t{0};

struct StateIndex {
  StateHead head{};
  uint64_t seed = 0;
  StateSource source{};  // where the texts are read again; empty for a new state
  uint32_t entries = 0;
  std::vector<uint64_t> keys, cards, fields;
  std::vector<uint32_t> nameHints, byName;
};

struct StateReadBuffer {
  uint8_t block[1 << 16];
};

// Reads a state whole: nullptr, or why it was refused ("... (entry 12)"
// in `why`, which must hold 160 bytes).
const char* LoadState(const StateSource& source, StateIndex& index, StateReadBuffer& buffer, char* why);
// The state of a book's first sync: no entries.
void StartState(StateIndex& index, const StateHead& head);

// The card file `fileName` of the folder, whose digest is now `digest`:
// the entry whose card it is, marked listed (and changed), or kNoSlot.
size_t NoteCard(StateIndex& index, ByteSpan fileName, uint64_t digest);
// Whether an entry's file name may be `fileName` (its name hint matches), so
// that a card of another program need not be read to be noted.
bool MayHoldName(const StateIndex& index, ByteSpan fileName);
// Whether an entry's card is the file `fileName` (its texts read again
// where name hints match): a card of the folder no state holds is new.
bool HoldsName(const StateIndex& index, ByteSpan fileName);
// A record of the book with its key and check (sync/record_uid.h): the
// first entry of these headings that no record took yet, marked claimed, or
// kNoSlot for a record the state does not know. Records of equal headings
// take their entries in the state's order; headings of one key but another
// check never take each other's. Where the state holds one headings under
// the key, the key alone decides; the checks are read again from the file
// only where it holds several.
size_t ClaimRecord(StateIndex& index, uint64_t key, uint64_t check);

// The three states of entry `slot` once the folder is listed and the
// records walked: `fieldsNow` is the fields digest of the record that took
// it (nullptr when none did).
ContactSides SlotSides(const StateIndex& index, size_t slot, const uint64_t* fieldsNow);

// Entry `slot`'s texts and checks, read again from the state file.
bool ReadSlot(const StateIndex& index, size_t slot, StateEntry& entry, uint8_t* texts);
