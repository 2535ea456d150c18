// The sync state of a vdir: what the last sync of one book agreed with its
// folder, per contact. It replaces the marker file that named the book's
// phonebook, and is the commit point of a sync: the output set writes it
// atomically after the cards. This file makes and reads its bytes only.
//
// All numbers are unsigned and little-endian. The file is:
//
//   header, 96 bytes
//      0  8  "NBXSTATE"
//      8  4  version, 1
//     12  4  entries, at most kStateEntriesMax
//     16  8  bytes of the text section
//     24 16  the book's identity: 16 bytes drawn at its first sync; the
//            first 8 (a number) seed the keyed hashes of sync/digest.h
//     40  1  length of the book's name, 1 to 48
//     41 48  the book's name (A-Z 0-9 . _), then zeros; 7 zeros
//   entries, 48 bytes each, in strictly ascending (key, ordinal):
//      0  8  key: the record's headings, case folded (sync/record_uid.h)
//      8  8  check: the same headings under the book's keyed hash
//     16  8  digest of the card as last written (a wider one folded to 64 bits)
//     24  8  digest of the record's fields it was made from
//     32  4  ordinal among the book's records of this key, from 1
//     36  4  where its texts start in the text section: the sum of the
//            earlier entries' text lengths
//     40  2  length of its card's file name, 0 to 255; 0 when the name is
//            the UID and ".vcf", as the program names its own cards
//     42  2  length of its UID, 1 to 255 (to 251 when it names the card)
//     44  4  zeros
//   texts: each entry's file name (unless 0 long), then its UID, in order
//   8 bytes: FinishHash(MixBytes(kStateSeed, every byte before))
//
// A file name is one plain name: no '/', no control byte, not beginning
// with '.' (so never "..", the state itself or a staging folder), stored
// only when the UID does not give it, and no two entries have one. A UID
// has no control byte. A file that breaks any rule, or whose size is not
// what its header says, is refused whole with the first rule it breaks: a
// state is never half believed. The caller opens the file as a regular file (a
// FIFO or a device is refused before a byte is read) and gives its size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_span.h"

constexpr size_t kStateHeadBytes = 96, kStateEntryBytes = 48, kStateTextMax = 255;
constexpr uint32_t kStateEntriesMax = 1u << 22;        // 4,194,304 contacts
constexpr uint64_t kStateBytesMax = uint64_t{1} << 30;  // refused unread beyond 1 GiB
constexpr uint64_t kStateSeed = 0x6e62782d73746174ull;
constexpr size_t kStateBookMax = 48;

struct StateHead {
  uint8_t identity[16];
  char book[kStateBookMax];
  size_t bookLength;
};
// The seed of the book's keyed hashes, from its identity.
uint64_t StateHashSeed(const StateHead& head);

struct StateEntry {
  uint64_t key, check, cardDigest, fieldsDigest;
  uint32_t ordinal;
  ByteSpan fileName, uid;
};

// nullptr when the text may stand in a state, else the rule it breaks.
const char* CheckFileName(ByteSpan name);
const char* CheckUid(ByteSpan uid);

// Where the state's bytes go: `write` takes each piece in order.
struct StateSink {
  void (*write)(const uint8_t* bytes, size_t count, void* context);
  void* context;
};
// The entries, asked for by number; false ends the writing (nothing more
// is written and WriteState says so). Each is asked for twice: for its
// fixed part, then for its texts, which must outlive the call.
using StateEntryAt = bool (*)(size_t i, StateEntry& entry, void* context);

// Writes the state of `count` entries: nullptr, or why it wrote nothing
// sound (entries out of order, a text the reader would refuse); the sink
// must then be thrown away.
const char* WriteState(const StateHead& head, size_t count, StateEntryAt entryAt, void* context, StateSink sink);

// The bytes of a state, read where they lie: `readAt` fills `count` bytes
// from `offset` and says whether it could.
struct StateSource {
  bool (*readAt)(uint64_t offset, uint8_t* into, size_t count, void* context);
  void* context;
  uint64_t size;
};

// The pieces the reader (sync/state_index.h) checks as it goes: each
// returns nullptr or the rule broken.
uint64_t StateGet(const uint8_t* at, int bytes);
const char* CheckStateHead(const uint8_t* at, StateHead& head, uint32_t& entries, uint64_t& textBytes);
const char* CheckStateEntry(const uint8_t* at, StateEntry& entry, uint64_t& textOffset, size_t& nameLength,
                            size_t& uidLength);
bool StateEntryBefore(const StateEntry& a, const StateEntry& b);
// Whether `name` is `uid` and ".vcf" (then the file leaves it out).
bool NameFollowsUid(ByteSpan name, ByteSpan uid);
// An entry's texts as the file stores them (its name, unless 0 long, then
// its UID) made whole in `texts`: the name at 0, the UID at kStateTextMax.
const char* TakeEntryTexts(ByteSpan stored, size_t nameLength, uint8_t* texts, StateEntry& entry);

// Reads the fixed part and texts of entry `i` again (the texts into
// `texts`, which must hold 2 * kStateTextMax bytes); false when it cannot
// or they break a rule.
bool ReadStateEntry(const StateSource& source, uint32_t entries, size_t i, StateEntry& entry, uint8_t* texts);
