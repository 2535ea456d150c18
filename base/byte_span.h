// ByteSpan: bytes where they lie (a heading or a field inside the read
// buffer), with the text order and the 255-byte cut of ShortString, so a
// job compares and writes them without copying them first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/short_string.h"

using ByteSpan = std::span<const uint8_t>;

// The first 255 bytes, as a ShortString would keep them.
inline ByteSpan CutText(ByteSpan bytes) { return bytes.first(std::min<size_t>(bytes.size(), kShortStringMax)); }

inline ShortString ToShortString(ByteSpan bytes) { return MakeShortString(bytes.data(), bytes.size()); }

inline bool SameBytes(ByteSpan a, ByteSpan b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The text order of OrderTexts: bytewise, unsigned, a prefix first.
inline int OrderBytes(ByteSpan a, ByteSpan b) {
  size_t common = std::min(a.size(), b.size());
  int c = common ? std::memcmp(a.data(), b.data(), common) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}
