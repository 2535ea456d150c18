#include "base/text_case.h"

#include <algorithm>

ShortString UpperString(const ShortString& text) {
  ShortString upper = text;
  for (int i = 0; i < upper.len; ++i) upper.text[i] = UpperByte(upper.text[i]);
  return upper;
}

bool SameButAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return UpperByte(static_cast<uint8_t>(x)) == UpperByte(static_cast<uint8_t>(y));
  });
}
