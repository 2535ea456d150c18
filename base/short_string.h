// ShortString: the program's one text type, 0 to 255 bytes with a length.
//
// Every text of the program (headings, address fields, file names, messages)
// has this form, as in the phonebook format itself. Bytes are unsigned CP437
// and 8-bit clean; nothing is ever allocated. A value that would grow past
// 255 bytes, by assignment or by appending, keeps its first 255 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int kShortStringMax = 255;

struct ShortString {
  uint8_t len = 0;
  uint8_t text[kShortStringMax] = {};
};

ShortString MakeShortString(std::string_view bytes);
ShortString MakeShortString(const uint8_t* bytes, size_t count);

void Assign(ShortString& s, const uint8_t* bytes, size_t count);
void Append(ShortString& s, const uint8_t* bytes, size_t count);
void Append(ShortString& s, std::string_view bytes);
void Append(ShortString& s, const ShortString& tail);
void AppendByte(ShortString& s, uint8_t byte);

// Drops the first `count` bytes (all of them when count >= len).
void DropFront(ShortString& s, size_t count);

// Position of the first `byte` at or after `from`, or -1.
int FindByte(const ShortString& s, uint8_t byte, int from = 0);

inline std::string_view View(const ShortString& s) {
  return {reinterpret_cast<const char*>(s.text), s.len};
}

bool operator==(const ShortString& a, const ShortString& b);

