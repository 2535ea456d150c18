/*
 * Derives a synced record's identity from its headings: a public key and a seeded check, both
 * blind to ASCII letter case, then a UID spelled from book, key and ordinal. The check tells apart
 * headings that share a key, and the ordinal keeps the UIDs of one key distinct.
 */
#include "sync/record_uid.h"

#include <algorithm>

#include "base/text_case.h"
#include "base/uid_text.h"
#include "sync/digest.h"

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

uint64_t FnvFolded(uint64_t hash, ByteSpan bytes) {
  for (uint8_t b : bytes) hash = (hash ^ UpperByte(b)) * kFnvPrime;
  return hash;
}

// The folded headings in pieces of at most 64 bytes, each mixed whole.
uint64_t MixFolded(uint64_t hash, ByteSpan bytes) {
  // Folding keeps the length, so two spellings of one text are cut into pieces at the same places.
  uint8_t piece[64];
  while (!bytes.empty()) {
    size_t n = std::min(bytes.size(), sizeof piece);
    for (size_t i = 0; i < n; ++i) piece[i] = UpperByte(bytes[i]);
    hash = MixBytes(hash, ByteSpan(piece, n));
    bytes = bytes.subspan(n);
  }
  return hash;
}

}  // namespace

uint64_t FoldedHeadingsKey(ByteSpan indexHeading, ByteSpan nameHeading) {
  const uint32_t n = static_cast<uint32_t>(indexHeading.size());
  const uint8_t length[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 24)};
  uint64_t hash = kFnvOffset;
  // Mixed in ahead of the texts, the length keeps "AB"+"C" apart from "A"+"BC": 2 against 1 before
  // the same three letters.
  for (uint8_t b : length) hash = (hash ^ b) * kFnvPrime;
  return FnvFolded(FnvFolded(hash, indexHeading), nameHeading);
}

uint64_t HeadingsCheck(ByteSpan indexHeading, ByteSpan nameHeading, uint64_t seed) {
  // The index heading's length first keeps "AB"+"C" apart from "A"+"BC".
  uint64_t hash = MixBytes(seed, ByteSpan());
  const uint8_t length[8] = {static_cast<uint8_t>(indexHeading.size()), static_cast<uint8_t>(indexHeading.size() >> 8)};
  hash = MixBytes(hash, ByteSpan(length, 8));
  return FinishHash(MixFolded(MixFolded(hash, indexHeading), nameHeading));
}

SyncUid MakeSyncUid(std::string_view book, uint64_t key, uint32_t ordinal) {
  SyncUid uid{};
  uid.length = SpellUid(uid.text, book, key, ordinal);
  return uid;
}

uint32_t NextOrdinal(const StateIndex& index, uint64_t key, uint32_t givenThisRun) {
  // The entries of a key stand in ascending ordinals: the last holds the highest.
  auto end = std::upper_bound(index.keys.begin(), index.keys.end(), key);
  StateEntry entry{};
  uint8_t texts[2 * kStateTextMax];
  // Only the key just before the end needs a look: with keys 10, 20, 20, 20 and key 20, slot 3 is
  // read. A key without an entry counts from 0, so its first ordinal is 1.
  if (end == index.keys.begin() || end[-1] != key ||
      !ReadSlot(index, static_cast<size_t>(end - index.keys.begin()) - 1, entry, texts))
    entry.ordinal = 0;
  return entry.ordinal + 1 + givenThisRun;
}
