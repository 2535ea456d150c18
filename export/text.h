// The texts of a record as the formats write them: decoded from the code
// page to UTF-8, with every line break (CR LF, a lone CR or LF) made one LF
// and the control bytes replaced by U+FFFD and counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/contact.h"
#include "platform/codepage.h"

// The largest text of a record: an item's content, 4 UTF-8 bytes a byte.
constexpr size_t kMaxTextBytes = 65536;

struct TextDecoder {
  const CodePage* page = nullptr;
  ByteMask replace;
  uint64_t replaced = 0;  // control bytes replaced so far
  uint8_t raw[kMaxTextBytes * 4];
  uint8_t text[kMaxTextBytes * 4];
  char joined[kMaxTextBytes * 8 + 16];  // two texts and a separator, DecodeJoined's
};

// The decoded text of `bytes`, valid until the next call.
std::string_view Decode(TextDecoder& decoder, ByteSpan bytes);

// Two texts in one, `a`, `separator`, `b` (the separator only when `b` is
// not empty), valid until the next call.
std::string_view DecodeJoined(TextDecoder& decoder, ByteSpan a, std::string_view separator, ByteSpan b);

// The bytes of the contact's texts that Decode replaces: what one record
// holds, however often a format decodes a text.
uint64_t ControlBytesIn(const TextDecoder& decoder, const Contact& contact);

// A --from or --to limit as the code page's bytes: its UTF-8 characters
// converted, other bytes taken as typed.
// Returns the first character the code page lacks, or 0 when it has all.
uint32_t LimitInCodePage(const CodePage& page, std::string_view typed, std::string& bytes);

// The length of the well-formed UTF-8 sequence at `at` (no overlong form,
// no surrogate), or 0.
size_t Utf8Sequence(std::string_view text, size_t at);
