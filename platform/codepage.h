// A DOS code page as a table of UTF-8 sequences, one per byte value.
//
// The table is built once through iconv(3); decoding then costs a table
// look-up per byte, with no iconv call. What to do with control bytes is
// the caller's choice: a ByteMask names the bytes to replace by U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct CodePage {
  uint8_t length[256];   // bytes of the UTF-8 sequence of each byte value
  uint8_t utf8[256][4];  // a byte iconv cannot convert maps to U+FFFD
  bool asciiSame = false;  // bytes 32 to 126 are themselves, as in most DOS code pages
  int number = 0;          // the page's number, for the messages that name it
};

// U+FFFD in UTF-8: what an unassigned or a replaced byte decodes to.
inline constexpr uint8_t kUtf8Replacement[3] = {0xEF, 0xBF, 0xBD};

// The length a UTF-8 lead byte announces; 0 for a byte that leads nothing.
inline size_t Utf8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

// Bit b set: byte b is replaced when decoded.
struct ByteMask {
  uint64_t bits[4] = {};
  bool Has(uint8_t b) const { return bits[b >> 6] >> (b & 63) & 1; }
  void Set(uint8_t b) { bits[b >> 6] |= uint64_t{1} << (b & 63); }
};

// Builds the table of code page `number` (437, 850, 866 ...) through the C
// library's iconv. A page is taken only when every byte converts alone:
// one held back for a combining mark, or the lead byte of a double-byte
// character, would make a table look-up wrong. A byte the page leaves
// unassigned maps to U+FFFD.
enum class CodePageLoad : uint8_t { kLoaded, kUnknown, kNotByteByByte };
CodePageLoad BuildCodePage(int number, CodePage& page);
inline bool LoadCodePage(int number, CodePage& page) {
  return BuildCodePage(number, page) == CodePageLoad::kLoaded;
}

// Calls `accepted` with each code page number from 1 to 99999 that
// BuildCodePage takes, in increasing order.
void ForEachCodePage(void (*accepted)(int number, void* context), void* context);

// --codepage list of the programs: those numbers, one a line.
std::string CodePageList();

// The code page's bytes for UTF-8 text a user typed, at `out`, which has
// room for as many bytes as `utf8` holds (it may be `utf8` itself). A byte
// that begins no UTF-8 character is kept as it is (text typed in the code
// page itself). A character the code page lacks stops the encoding and is
// named, or with a `substitute` byte (0 to 255) becomes that byte.
struct EncodeResult {
  size_t made = 0;       // bytes written at `out`
  uint32_t missing = 0;  // the first code point the code page lacks, or 0: all encoded
};
EncodeResult EncodeUtf8(const CodePage& page, std::span<const uint8_t> utf8, uint8_t* out,
                        int substitute = -1);

// The bytes the code page maps to a control character (C0 but TAB, CR and
// LF, DEL, C1), whatever the byte's own value.
ByteMask ControlBytes(const CodePage& page);

// The ways the decoders can go, plainest first. Each gives the same bytes;
// the program takes the fastest the processor runs, a test or a bench
// names each in turn. The figures: the 100 MB bench phonebook in UTF-8.
enum class DecodeTier : uint8_t {
  kByte,   // a table look-up per byte: what every other tier must give
  kEight,  // printable ASCII 8 bytes at a time: export 1.09-1.14x kByte; without SSE2 listing 1.22x, /DS 1.47x
  kSse2,   // 64-byte blocks classified with SSE2, runs copied 16 at a time: /D 1.31x kEight
  kSsse3,  // a block of printable ASCII and CR LF gathered by shuffles: /D 1.16x kSse2
};
inline constexpr DecodeTier kDecodeTiers[] = {DecodeTier::kByte, DecodeTier::kEight, DecodeTier::kSse2,
                                              DecodeTier::kSsse3};
bool TierRuns(DecodeTier tier);  // built in (see NUMBRIX_DECODE_TIER) and run by this processor
DecodeTier FastestTier();         // of those that run

// The UTF-8 text of `bytes` at `out`, which has room for 4 bytes per input
// byte; returns the bytes written. Bytes in `replace` become U+FFFD and
// are added to `replaced`. A field is too short for blocks: the tiers past
// kEight go as kEight.
size_t DecodeBytes(const CodePage& page, std::span<const uint8_t> bytes, const ByteMask& replace,
                   uint8_t* out, uint64_t& replaced, DecodeTier tier = DecodeTier::kEight);

// The same for text in lines, as a report is shown: CR LF becomes LF and a
// CR that no LF follows a space. A CR that ends `bytes` sets `heldCr` and
// waits for the next call's first byte (or the caller's end) to tell. A
// tier that does not run here goes as the fastest that does.
size_t DecodeLines(const CodePage& page, std::span<const uint8_t> bytes, const ByteMask& replace,
                   uint8_t* out, bool& heldCr, DecodeTier tier = FastestTier());
