// ASCII letter case: a to z and A to Z alone; every other byte, CP437
// letters included, is kept as it is.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/short_string.h"

uint8_t UpperByte(uint8_t byte);
uint8_t LowerByte(uint8_t byte);
ShortString UpperString(const ShortString& text);
// The two texts are the same but for the letter case of a to z.
bool SameButAsciiCase(std::string_view a, std::string_view b);
