// ASCII letter case: a to z and A to Z alone; every other byte, CP437
// letters included, is kept as it is.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/short_string.h"

// Inline: the export calls them for every byte of its property names.
inline uint8_t UpperByte(uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 32) : byte;
}
inline uint8_t LowerByte(uint8_t byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte + 32) : byte;
}
ShortString UpperString(const ShortString& text);
// The two texts are the same but for the letter case of a to z.
bool SameButAsciiCase(std::string_view a, std::string_view b);
