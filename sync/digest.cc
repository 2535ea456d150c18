#include "sync/digest.h"

#include <cstring>

namespace {

constexpr uint64_t kMultiplier = 0x9fb21c651e98df25ull;

uint64_t Rotate(uint64_t x, int bits) { return x << bits | x >> (64 - bits); }

uint64_t Word(const uint8_t* at) {
  uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = w << 8 | at[i];  // little-endian on every machine
  return w;
}

uint64_t Step(uint64_t hash, uint64_t word) { return Rotate((hash ^ word) * kMultiplier, 31) * kMultiplier; }

}  // namespace

uint64_t MixBytes(uint64_t hash, ByteSpan bytes) {
  const uint8_t* at = bytes.data();
  size_t left = bytes.size();
  for (; left >= 8; at += 8, left -= 8) hash = Step(hash, Word(at));
  if (left) {
    uint8_t tail[8] = {};
    std::memcpy(tail, at, left);
    hash = Step(hash, Word(tail) ^ uint64_t{left} << 59);
  }
  return hash;
}

uint64_t FinishHash(uint64_t hash) {
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ull;
  return hash ^ hash >> 33;
}

void AddField(FieldsDigest& digest, ByteSpan field) {
  digest.hash = MixBytes(Step(digest.hash, field.size()), field);
}
