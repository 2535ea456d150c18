// ByteSpan: bytes where they lie (a heading or a field inside the read
// buffer), with the text order and the 255-byte cut of ShortString, so a
// job compares and writes them without copying them first.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/short_string.h"

using ByteSpan = std::span<const uint8_t>;

// The first 255 bytes, as a ShortString would keep them.
inline ByteSpan CutText(ByteSpan bytes) { return bytes.first(std::min<size_t>(bytes.size(), kShortStringMax)); }

// Copies `bytes` to `at` and returns the end: a field of a few bytes goes
// as two overlapping fixed-size moves, with no call into the C library.
inline uint8_t* PutBytes(uint8_t* at, ByteSpan bytes) {
  const uint8_t* from = bytes.data();
  const size_t n = bytes.size();
  if (n > 16) {
    std::memcpy(at, from, n);
  } else if (n >= 8) {
    std::memcpy(at, from, 8);
    std::memcpy(at + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(at, from, 4);
    std::memcpy(at + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    at[0] = from[0];
    at[n / 2] = from[n / 2];
    at[n - 1] = from[n - 1];
  }
  return at + n;
}

inline ShortString ToShortString(ByteSpan bytes) { return MakeShortString(bytes.data(), bytes.size()); }

inline bool SameBytes(ByteSpan a, ByteSpan b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

inline ByteSpan Span(const ShortString& s) { return {s.text, s.len}; }

// The text order: bytewise, unsigned, a prefix before the longer text; no
// letter case is folded. Returns -1, 0 or 1.
inline int OrderBytes(ByteSpan a, ByteSpan b) {
  auto order = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}
