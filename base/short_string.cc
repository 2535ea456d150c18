#include "base/short_string.h"

#include <algorithm>
#include <cstring>

ShortString MakeShortString(const uint8_t* bytes, size_t count) {
  ShortString s;
  Assign(s, bytes, count);
  return s;
}

ShortString MakeShortString(std::string_view bytes) {
  return MakeShortString(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void Assign(ShortString& s, const uint8_t* bytes, size_t count) {
  s.len = 0;
  Append(s, bytes, count);
}

void Append(ShortString& s, const uint8_t* bytes, size_t count) {
  size_t room = kShortStringMax - s.len;
  size_t take = std::min(room, count);
  if (take > 0) std::memmove(s.text + s.len, bytes, take);
  s.len = static_cast<uint8_t>(s.len + take);
}

void Append(ShortString& s, std::string_view bytes) {
  Append(s, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void Append(ShortString& s, const ShortString& tail) {
  Append(s, tail.text, tail.len);
}

void AppendByte(ShortString& s, uint8_t byte) { Append(s, &byte, 1); }

void DropFront(ShortString& s, size_t count) {
  if (count >= s.len) {
    s.len = 0;
    return;
  }
  std::memmove(s.text, s.text + count, s.len - count);
  s.len = static_cast<uint8_t>(s.len - count);
}

int FindByte(const ShortString& s, uint8_t byte, int from) {
  for (int i = std::max(from, 0); i < s.len; ++i)
    if (s.text[i] == byte) return i;
  return -1;
}

bool operator==(const ShortString& a, const ShortString& b) {
  return a.len == b.len && std::memcmp(a.text, b.text, a.len) == 0;
}
