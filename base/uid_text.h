// The text of a contact's UID, which the export writes and the sync state
// keeps: "numbrix-" BOOK "-" KEY as 16 hex digits, and "-" ORDINAL for a
// record after the first of equal headings. Spelt here once for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr size_t kUidBookMax = 48;
// "numbrix-", the book, "-", 16 hex digits, "-" and up to 10 digits.
constexpr size_t kUidTextMax = 8 + kUidBookMax + 1 + 16 + 1 + 10;

// Writes the UID into `out`, which has room for kUidTextMax bytes; returns
// its length. A book longer than kUidBookMax gives its first bytes.
inline size_t SpellUid(char* out, std::string_view book, uint64_t key, uint32_t ordinal) {
  size_t n = 0;
  for (char c : std::string_view("numbrix-")) out[n++] = c;
  for (char c : book.substr(0, kUidBookMax)) out[n++] = c;
  out[n++] = '-';
  for (int shift = 60; shift >= 0; shift -= 4) out[n++] = "0123456789abcdef"[(key >> shift) & 15];
  if (ordinal > 1) {
    char digits[10];
    size_t d = 0;
    for (uint32_t v = ordinal; v; v /= 10) digits[d++] = static_cast<char>('0' + v % 10);
    out[n++] = '-';
    while (d) out[n++] = digits[--d];
  }
  return n;
}
