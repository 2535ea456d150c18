// A DOS code page as a table of UTF-8 sequences, one per byte value.
//
// The table is built once through iconv(3); decoding then costs a table
// look-up per byte, with no iconv call. What to do with control bytes is
// the caller's choice: a ByteMask names the bytes to replace by U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct CodePage {
  uint8_t length[256];   // bytes of the UTF-8 sequence of each byte value
  uint8_t utf8[256][4];  // a byte iconv cannot convert maps to U+FFFD
  bool asciiSame = false;  // bytes 32 to 126 are themselves, as in most DOS code pages
};

// Bit b set: byte b is replaced when decoded.
struct ByteMask {
  uint64_t bits[4] = {};
  bool Has(uint8_t b) const { return bits[b >> 6] >> (b & 63) & 1; }
  void Set(uint8_t b) { bits[b >> 6] |= uint64_t{1} << (b & 63); }
};

// Builds the table of DOS code page `number` (437, 850, 866 ...); false
// when the C library's iconv does not know it.
bool LoadCodePage(int number, CodePage& page);

// The bytes below 32 but TAB, CR and LF, and any byte above that the code
// page maps to a control character (127 in most of them).
ByteMask ControlBytes(const CodePage& page);

// The UTF-8 text of `bytes` at `out`, which has room for 4 bytes per input
// byte; returns the bytes written. Bytes in `replace` become U+FFFD and
// are added to `replaced`.
size_t DecodeBytes(const CodePage& page, std::span<const uint8_t> bytes, const ByteMask& replace,
                   uint8_t* out, uint64_t& replaced);

// The code page's bytes for the UTF-8 text `utf8`, at `out`, which has room
// for as many bytes as `utf8` holds. A byte that begins no UTF-8 character
// is kept as it is (text typed in the code page itself); a character the
// code page lacks stops the encoding.
struct EncodeResult {
  size_t made = 0;       // bytes written at `out`
  uint32_t missing = 0;  // the code point the code page lacks, or 0: all encoded
};
EncodeResult EncodeUtf8(const CodePage& page, std::span<const uint8_t> utf8, uint8_t* out);
