/*
 * Loads a state file into parallel arrays and answers a sync plan's questions from them. Loading
 * is one pass through a single block that checks and hashes as it goes, then sorts the entries by
 * name hint. Card files are afterwards found by hint and records by key, and each match sets marks
 * above the entry's card digest. SlotSides reads the folder's marks, so it comes after the cards
 * are noted. Texts are not kept; where hint or key cannot settle a match, they are read again from
 * the source.
 */
#include "sync/state_index.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "sync/digest.h"

namespace {

// The state's bytes in file order through one block; every byte before
// the checksum is mixed as its block comes in (blocks of a multiple of 8
// bytes, as the writer's).
struct Cursor {
  const StateSource& source;
  uint8_t* block;
  size_t blockSize;
  uint64_t limit;            // where the checksum begins
  uint64_t blockAt = 0;      // the file offset of block[0]
  size_t have = 0, at = 0;   // bytes in the block, and taken of them
  uint64_t hash = kStateSeed;
};

// Mixes the new block only up to `limit`. With 65,540 bytes the limit is 65,532: the first block
// of 65,536 mixes 65,532 bytes, and the second starts past the limit, where the subtraction would
// wrap if it were not skipped. After false the cursor must be given up, since `have` may already
// count bytes that were not read.
bool Refill(Cursor& c) {
  c.blockAt += c.have;
  uint64_t left = c.source.size - c.blockAt;
  c.have = static_cast<size_t>(std::min<uint64_t>(left, c.blockSize));
  c.at = 0;
  if (c.have == 0 || !c.source.readAt(c.blockAt, c.block, c.have, c.source.context)) return false;
  if (c.blockAt < c.limit)
    c.hash = MixBytes(c.hash, ByteSpan(c.block, static_cast<size_t>(std::min<uint64_t>(c.have, c.limit - c.blockAt))));
  return true;
}

// An entry or text may lie across two blocks, so it is copied in pieces. A count of 0 succeeds
// without a read.
bool Take(Cursor& c, uint8_t* into, size_t count) {
  while (count) {
    if (c.at == c.have && !Refill(c)) return false;
    size_t n = std::min(count, c.have - c.at);
    std::memcpy(into, c.block + c.at, n);
    c.at += n;
    into += n;
    count -= n;
  }
  return true;
}

// Returns the caller's buffer, so a non-null result is the message itself. Slots count from 0,
// messages from 1.
const char* Refuse(char* why, const char* rule, size_t entry) {
  if (entry == kNoSlot) std::snprintf(why, 160, "%s", rule);
  else std::snprintf(why, 160, "%s (entry %zu)", rule, entry + 1);
  return why;
}

uint32_t NameHint(const StateIndex& index, ByteSpan name) {
  return static_cast<uint32_t>(Hash64(name, index.seed) >> 32);
}

void MarkMixed(StateIndex& index, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) index.cards[i] |= kMarkMixed;
}

// The fixed parts: keys, digests, and each entry's text lengths for now in
// its name hint.
const char* TakeEntries(Cursor& c, StateIndex& index, uint64_t textBytes, char* why) {
  StateEntry last{}, e{};
  uint64_t running = 0;
  // A run is the entries of one key. Comparing neighbours is enough, since a run with two checks
  // has two neighbours that differ. With checks 5, 5, 6 the third sets `runMixed`, and the whole
  // run is marked once it ends.
  size_t runStart = 0;
  bool runMixed = false;
  for (size_t i = 0; i < index.entries; ++i) {
    uint8_t at[kStateEntryBytes];
    uint64_t offset;
    size_t nameLength, uidLength;
    if (!Take(c, at, sizeof at)) return Refuse(why, "the state could not be read", i);
    if (const char* wrong = CheckStateEntry(at, e, offset, nameLength, uidLength)) return Refuse(why, wrong, i);
    if (i > 0 && !StateEntryBefore(last, e)) return Refuse(why, "the entries are not in ascending order", i);
    // Each entry starts at the sum of the lengths before it, so texts leave no gaps and TakeTexts
    // can read them straight through.
    if (offset != running) return Refuse(why, "an entry's texts are not where the one before ends", i);
    running += nameLength + uidLength;
    if (i > 0 && e.key != last.key) {
      if (runMixed) MarkMixed(index, runStart, i);
      runStart = i;
      runMixed = false;
    } else if (i > 0 && e.check != last.check) {
      runMixed = true;
    }
    index.keys.push_back(e.key);
    index.cards.push_back(e.cardDigest & kDigestBits);
    index.fields.push_back(e.fieldsDigest);
    // A name of 19 bytes and a UID of 13 wait here as 0x0013000D.
    index.nameHints.push_back(static_cast<uint32_t>(nameLength << 16 | uidLength));
    last = e;
  }
  // The last run has no following key to end it.
  if (runMixed) MarkMixed(index, runStart, index.entries);
  if (running != textBytes) return Refuse(why, "the texts are not as long as the header says", kNoSlot);
  return nullptr;
}

const char* TakeTexts(Cursor& c, StateIndex& index, char* why) {
  uint8_t stored[2 * kStateTextMax], texts[2 * kStateTextMax];
  for (size_t i = 0; i < index.entries; ++i) {
    // The lengths must be taken out before the hint overwrites them. A stored name length of 0
    // means that the UID gives the name; the hint is still made from the whole name.
    size_t nameLength = index.nameHints[i] >> 16, count = nameLength + (index.nameHints[i] & 0xFFFF);
    StateEntry e;
    if (!Take(c, stored, count)) return Refuse(why, "the state could not be read", i);
    if (const char* wrong = TakeEntryTexts(ByteSpan(stored, count), nameLength, texts, e)) return Refuse(why, wrong, i);
    index.nameHints[i] = NameHint(index, e.fileName);
  }
  return nullptr;
}

// Runs after TakeTexts, because until then the hints hold lengths.
void SortByName(StateIndex& index) {
  index.byName.resize(index.entries);
  std::iota(index.byName.begin(), index.byName.end(), 0u);
  // Sorted in place (no buffer beside the 32 bytes); equal hints in entry order.
  std::sort(index.byName.begin(), index.byName.end(), [&](uint32_t a, uint32_t b) {
    return index.nameHints[a] != index.nameHints[b] ? index.nameHints[a] < index.nameHints[b] : a < b;
  });
}

// The first position of [0, n) where `below` turns false, in values spread
// evenly (hashes), from a guess made of the value: steps doubling outward
// from it bracket the place, then halving finds it; a few looks where a
// plain halving of 130,000 entries takes 17 far-apart ones.
template <typename Below>
size_t SearchFrom(size_t n, size_t guess, Below below) {
  if (n == 0) return 0;
  size_t lo, hi, step = 1, g = std::min(guess, n - 1);
  if (below(g)) {
    // With guess 40 and answer 45, looks at 41 and 43 pass and 47 fails, which leaves 44 to 47 for
    // the halving below.
    for (lo = g + 1; lo + step - 1 < n && below(lo + step - 1); step *= 2) lo += step;
    hi = std::min(n, lo + step - 1);
  } else {
    // The same walk downward; `hi >= step` keeps the unsigned subtraction from wrapping.
    for (hi = g; hi >= step && !below(hi - step); step *= 2) hi -= step;
    lo = hi >= step ? hi - step + 1 : 0;
  }
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (below(mid)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Where a 32-bit value spread over [0, 2^32) falls among n (below 2^32).
size_t Guess(uint32_t top, size_t n) { return static_cast<size_t>((uint64_t{top} * n) >> 32); }

// Two entries of one card would leave the other's card looking deleted:
// names of equal hints (a few pairs in 130,000) are compared.
const char* CheckNamesDiffer(const StateIndex& index, char* why) {
  for (size_t i = 1; i < index.byName.size(); ++i) {
    const uint32_t a = index.byName[i - 1], b = index.byName[i];
    if (index.nameHints[a] != index.nameHints[b]) continue;
    StateEntry ea, eb;
    uint8_t ta[2 * kStateTextMax], tb[2 * kStateTextMax];
    if (!ReadSlot(index, a, ea, ta) || !ReadSlot(index, b, eb, tb))
      return Refuse(why, "the state could not be read", b);
    if (SameBytes(ea.fileName, eb.fileName)) return Refuse(why, "two entries name one card", std::max(a, b));
  }
  return nullptr;
}

bool SameChecks(const StateIndex& index, size_t slot, uint64_t check) {
  StateEntry entry;
  uint8_t texts[2 * kStateTextMax];
  return ReadSlot(index, slot, entry, texts) && entry.check == check;
}

const char* ReadWhole(const StateSource& source, StateIndex& index, StateReadBuffer& buffer, char* why) {
  index = StateIndex{};
  if (source.size > kStateBytesMax)
    return Refuse(why, "the state is larger than the 1 GiB a sync state may be; it was not read", kNoSlot);
  // Also keeps `source.size - 8` below from wrapping.
  if (source.size < kStateHeadBytes + 8) return Refuse(why, "the state is too short to be one", kNoSlot);
  Cursor c{source, buffer.block, sizeof buffer.block, source.size - 8};
  uint8_t head[kStateHeadBytes];
  uint64_t textBytes = 0;
  if (!Take(c, head, sizeof head)) return Refuse(why, "the state could not be read", kNoSlot);
  if (const char* wrong = CheckStateHead(head, index.head, index.entries, textBytes)) return Refuse(why, wrong, kNoSlot);
  // Comes before the reserves, so the memory asked for is in proportion to the file's real size.
  if (source.size != kStateHeadBytes + uint64_t{index.entries} * kStateEntryBytes + textBytes + 8)
    return Refuse(why, "the state's size is not what its header says", kNoSlot);
  index.seed = StateHashSeed(index.head);
  // Exact reserves keep push_back from growing the arrays past 32 bytes a contact.
  index.keys.reserve(index.entries);
  index.cards.reserve(index.entries);
  index.fields.reserve(index.entries);
  index.nameHints.reserve(index.entries);
  if (const char* wrong = TakeEntries(c, index, textBytes, why)) return wrong;
  if (const char* wrong = TakeTexts(c, index, why)) return wrong;
  uint8_t sum[8];
  if (!Take(c, sum, 8)) return Refuse(why, "the state could not be read", kNoSlot);
  if (StateGet(sum, 8) != FinishHash(c.hash)) return Refuse(why, "the state's checksum does not match", kNoSlot);
  // ReadSlot fails without a source, so it is set before CheckNamesDiffer reads names again.
  index.source = source;
  SortByName(index);
  if (const char* wrong = CheckNamesDiffer(index, why)) return wrong;
  return nullptr;
}

}  // namespace

const char* LoadState(const StateSource& source, StateIndex& index, StateReadBuffer& buffer, char* why) {
  const char* wrong = ReadWhole(source, index, buffer, why);
  // A late refusal would otherwise leave arrays filled from a refused file.
  if (wrong) index = StateIndex{};
  return wrong;
}

void StartState(StateIndex& index, const StateHead& head) {
  index = StateIndex{};
  index.head = head;
  index.seed = StateHashSeed(head);
}

bool ReadSlot(const StateIndex& index, size_t slot, StateEntry& entry, uint8_t* texts) {
  return index.source.readAt && ReadStateEntry(index.source, index.entries, slot, entry, texts);
}

size_t NoteCard(StateIndex& index, ByteSpan fileName, uint64_t digest) {
  const uint32_t hint = NameHint(index, fileName);
  const size_t n = index.byName.size();
  size_t at = SearchFrom(n, Guess(hint, n), [&](size_t i) { return index.nameHints[index.byName[i]] < hint; });
  // Goes through the entries sharing the hint. One already listed is passed over, so noting the
  // same name twice gives kNoSlot the second time.
  for (; at < n && index.nameHints[index.byName[at]] == hint; ++at) {
    size_t slot = index.byName[at];
    uint64_t& card = index.cards[slot];
    if (card & kMarkListed) continue;
    // Marks share the word with the digest, so both sides are cut to 59 bits.
    bool same = (card & kDigestBits) == (digest & kDigestBits);
    // A name hint shared by chance is told apart by the name itself; a card
    // with the entry's very digest needs no such look.
    if (!same) {
      StateEntry entry;
      uint8_t texts[2 * kStateTextMax];
      if (!ReadSlot(index, slot, entry, texts) || !SameBytes(entry.fileName, fileName)) continue;
    }
    card |= kMarkListed | (same ? 0 : kMarkCardChanged);
    return slot;
  }
  return kNoSlot;
}

// Reads nothing from the file. False is certain, as each entry's hint is in the index; true may be
// chance.
bool MayHoldName(const StateIndex& index, ByteSpan fileName) {
  const uint32_t hint = NameHint(index, fileName);
  const size_t n = index.byName.size();
  size_t at = SearchFrom(n, Guess(hint, n), [&](size_t i) { return index.nameHints[index.byName[i]] < hint; });
  return at < n && index.nameHints[index.byName[at]] == hint;
}

bool HoldsName(const StateIndex& index, ByteSpan fileName) {
  const uint32_t hint = NameHint(index, fileName);
  const size_t n = index.byName.size();
  size_t at = SearchFrom(n, Guess(hint, n), [&](size_t i) { return index.nameHints[index.byName[i]] < hint; });
  for (; at < n && index.nameHints[index.byName[at]] == hint; ++at) {
    StateEntry entry;
    uint8_t texts[2 * kStateTextMax];
    if (ReadSlot(index, index.byName[at], entry, texts) && SameBytes(entry.fileName, fileName)) return true;
  }
  return false;
}

size_t ClaimRecord(StateIndex& index, uint64_t key, uint64_t check) {
  const size_t n = index.keys.size();
  const size_t lo = SearchFrom(n, Guess(static_cast<uint32_t>(key >> 32), n), [&](size_t i) { return index.keys[i] < key; });
  if (lo == n || index.keys[lo] != key) return kNoSlot;
  // If the next key differs, the run is one entry and needs no second search.
  const size_t hi = lo + 1 == n || index.keys[lo + 1] != key
                        ? lo + 1
                        : SearchFrom(n, lo + 1, [&](size_t i) { return index.keys[i] <= key; });
  // The loader marks a whole run or none of it, so the first entry speaks for the rest.
  if (!(index.cards[lo] & kMarkMixed)) {
    // One headings' entries: those claimed are always the first of them.
    auto first = std::partition_point(index.cards.begin() + static_cast<ptrdiff_t>(lo),
                                      index.cards.begin() + static_cast<ptrdiff_t>(hi),
                                      [](uint64_t card) { return (card & kMarkClaimed) != 0; });
    // Claims fill the run from its front: with two of five taken, `first` is at lo + 2. At `hi`
    // none is left.
    if (first == index.cards.begin() + static_cast<ptrdiff_t>(hi)) return kNoSlot;
    *first |= kMarkClaimed;
    return static_cast<size_t>(first - index.cards.begin());
  }
  // Headings whose keys collide: each entry's check, read again, tells them apart.
  for (size_t slot = lo; slot < hi; ++slot) {
    if (index.cards[slot] & kMarkClaimed || !SameChecks(index, slot, check)) continue;
    index.cards[slot] |= kMarkClaimed;
    return slot;
  }
  return kNoSlot;
}

// `slot` must be below the entry count; it is not checked here. A null `fieldsNow` means not in
// the book, and then not changed either. Fields are compared on 64 bits, cards by NoteCard's
// marks.
ContactSides SlotSides(const StateIndex& index, size_t slot, const uint64_t* fieldsNow) {
  const uint64_t card = index.cards[slot];
  ContactSides sides;
  sides.known = true;
  sides.inBook = fieldsNow != nullptr;
  sides.bookChanged = fieldsNow && *fieldsNow != index.fields[slot];
  sides.cardPresent = (card & kMarkListed) != 0;
  sides.cardChanged = (card & kMarkCardChanged) != 0;
  return sides;
}
