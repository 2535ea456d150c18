// A whole word read as a decimal number: digits only, no sign, no spaces,
// within [low, high]. Anything else is no number.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

inline std::optional<long> WholeNumber(std::string_view word, long low, long high) {
  long value = 0;
  if (word.empty() || word[0] < '0' || word[0] > '9') return std::nullopt;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc{} || end != word.data() + word.size() || value < low || value > high) return std::nullopt;
  return value;
}
