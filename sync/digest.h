// The sync's 64-bit hashes: card digests, record digests and the keys of
// the state's lookups. Not cryptographic: a seed drawn at a book's first
// sync (its identity) keys the lookups, so that names crafted to collide
// elsewhere do not collide in a folder they were not made for.
#pragma once

#include <cstdint>

#include "base/byte_span.h"

// Mixes `bytes` into `hash` (start with a seed); words of 8 bytes at a time.
uint64_t MixBytes(uint64_t hash, ByteSpan bytes);
// The final avalanche, so that every input bit reaches every output bit.
uint64_t FinishHash(uint64_t hash);
inline uint64_t Hash64(ByteSpan bytes, uint64_t seed) { return FinishHash(MixBytes(seed ^ bytes.size(), bytes)); }

// A card's digest when the caller has its bytes and no canonical digest of
// its own: the bytes as they are.
inline uint64_t CardBytesDigest(ByteSpan card) { return Hash64(card, 0x6e62782d63617264ull); }

// The digest of a record's fields, made piece by piece: each piece's length
// goes in first, so that moving a byte from one field to the next changes it.
struct FieldsDigest {
  uint64_t hash = 0x6e62782d72656364ull;
};
void AddField(FieldsDigest& digest, ByteSpan field);
inline uint64_t FinishFields(const FieldsDigest& digest) { return FinishHash(digest.hash); }
