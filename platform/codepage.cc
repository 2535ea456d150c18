#include "platform/codepage.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>  // SSSE3, used only where the processor has it
#endif

// A build may hold the decoders to a lower tier, to time each one end to
// end (bench/decoder_tiers.sh); by default every tier is there.
#ifndef NUMBRIX_DECODE_TIER
#define NUMBRIX_DECODE_TIER 3
#endif

namespace {

constexpr DecodeTier kHighestTier = static_cast<DecodeTier>(NUMBRIX_DECODE_TIER);

// Byte `b` through the table at `p`, or U+FFFD when `replace` names it;
// true for a byte replaced. Every entry holds 4 bytes, so a fixed-size
// copy is safe and fast.
inline bool PutDecoded(const CodePage& page, const ByteMask& replace, uint8_t b, uint8_t*& p) {
  if (replace.Has(b)) {
    std::memcpy(p, kUtf8Replacement, 3);
    p += 3;
    return true;
  }
  std::memcpy(p, page.utf8[b], 4);
  p += page.length[b];
  return false;
}

// The code page keeps printable ASCII and the mask spares it.
bool AsciiKept(const CodePage& page, const ByteMask& replace) {
  return page.asciiSame && !(replace.bits[0] >> 32) && !(replace.bits[1] & ~(uint64_t{1} << 63));
}

// The code page keeps LF too, which the 64-byte blocks copy as it is.
bool LineFeedKept(const CodePage& page, const ByteMask& replace) {
  constexpr uint8_t kLf = '\n';
  return !replace.Has(kLf) && page.length[kLf] == 1 && page.utf8[kLf][0] == kLf;
}

// The bytes among the 8 at `in` that are not printable ASCII (32 to 126),
// as their high bits; the lowest bit set marks the first exactly.
inline uint64_t OtherThanPrintable8(const uint8_t* in) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  uint64_t x;
  std::memcpy(&x, in, 8);
  uint64_t below32 = (x - kOnes * 0x20) & ~x;
  uint64_t y = x ^ (kOnes * 0x7F);
  uint64_t is127 = (y - kOnes) & ~y;
  return (x | below32 | is127) & kHigh;
}

// Copies the 8 bytes at `in` and moves both on when all 8 are there and
// printable ASCII.
inline bool CopyPrintable8(const uint8_t*& in, const uint8_t* end, uint8_t*& p) {
  if (end - in < 8 || OtherThanPrintable8(in) != 0) return false;
  std::memcpy(p, in, 8);
  p += 8;
  in += 8;
  return true;
}

#if defined(__SSE2__)
// The 64 bytes at `in` as bit masks (the 65th is read for a CR at the end):
// the CRs an LF follows, which are dropped, and the other bytes, which go
// through the table (all but printable ASCII, LF and those CRs).
struct LineBlock {
  uint64_t crlf = 0, other = 0;
};

inline LineBlock ClassifyLines64(const uint8_t* in) {
  uint64_t printable = 0, lf = 0, cr = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * part));
    // Signed, the bytes from 128 up are below 32.
    __m128i kept = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    const int shift = 16 * part;
    printable |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(kept))} << shift;
    lf |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))))} << shift;
    cr |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))))} << shift;
  }
  LineBlock block;
  block.crlf = cr & (lf >> 1 | uint64_t{in[64] == '\n'} << 63);
  block.other = ~(printable | lf | block.crlf);
  return block;
}

// The 64 bytes at `in` decoded at `p` by their masks: the runs between
// the CRs of CR LF and the other bytes copied 16 bytes at a time, each
// other byte through the table (a lone CR a space); returns the new end of
// the output. Reads 80 bytes and writes up to 79 past the end.
uint8_t* DecodeRuns(const CodePage& page, const ByteMask& replace, const uint8_t* in, LineBlock block, uint8_t* p) {
  const uint8_t* run = in;
  for (uint64_t stops = block.crlf | block.other;; stops &= stops - 1) {
    const size_t at = stops ? static_cast<size_t>(__builtin_ctzll(stops)) : 64;
    for (size_t copied = 0; copied < static_cast<size_t>(in + at - run); copied += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + copied), _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + copied)));
    p += in + at - run;
    if (!stops) return p;
    if (block.other >> at & 1) {
      if (in[at] == '\r') *p++ = ' ';
      else PutDecoded(page, replace, in[at], p);
    }
    run = in + at + 1;
  }
}

// Shuffle controls that gather the bytes of an 8-byte group its mask does
// not name to the group's front (0x80 fills the rest with zeros).
struct GatherTable {
  uint64_t control[256];
  constexpr GatherTable() : control() {
    for (int mask = 0; mask < 256; ++mask) {
      uint64_t c = 0x8080808080808080ull;
      for (int b = 0, kept = 0; b < 8; ++b)
        if (!(mask >> b & 1)) c ^= (uint64_t(b) ^ 0x80) << 8 * kept++;
      control[mask] = c;
    }
  }
};
constexpr GatherTable kGather;

// The 64 bytes at `in` at `p` but the CRs in `crlf`, with SSSE3: each 8
// bytes gathered by one shuffle, whatever the number of CRs among them.
// Writes 64 bytes.
__attribute__((target("ssse3,popcnt"))) uint8_t* DropCrs(const uint8_t* in, uint64_t crlf, uint8_t* p) {
  for (int part = 0; part < 4; ++part, crlf >>= 16) {
    const unsigned low = crlf & 0xFF, high = crlf >> 8 & 0xFF;
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * part));
    // The high group's bytes are 8 to 15 of the 16.
    __m128i control = _mm_set_epi64x(static_cast<long long>(kGather.control[high] + 0x0808080808080808ull),
                                     static_cast<long long>(kGather.control[low]));
    __m128i gathered = _mm_shuffle_epi8(v, control);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), gathered);
    p += 8 - __builtin_popcount(low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_unpackhi_epi64(gathered, gathered));
    p += 8 - __builtin_popcount(high);
  }
  return p;
}

// The whole blocks from `in` on, but the last 80 bytes (or fewer) the byte
// step takes; returns where they end. A block of printable ASCII and CR LFs
// only, the bulk of a report, is gathered where the processor can.
template <bool kGather>
inline const uint8_t* DecodeLineBlocks(const CodePage& page, const ByteMask& replace, const uint8_t* in,
                                       const uint8_t* end, uint8_t*& out) {
  uint8_t* p = out;  // a local the byte stores cannot alias
  for (; end - in >= 80; in += 64) {
    LineBlock block = ClassifyLines64(in);
    if constexpr (kGather) {
      if (!block.other) {
        p = DropCrs(in, block.crlf, p);
        continue;
      }
    }
    p = DecodeRuns(page, replace, in, block, p);
  }
  out = p;
  return in;
}

// The blocks' loop compiled for SSSE3, the shuffle inlined in it; taken
// only where the processor has SSSE3 (kCanGather).
__attribute__((target("ssse3,popcnt"), flatten)) const uint8_t* DecodeLineBlocksGathered(
    const CodePage& page, const ByteMask& replace, const uint8_t* in, const uint8_t* end, uint8_t*& p) {
  return DecodeLineBlocks<true>(page, replace, in, end, p);
}

bool CanGather() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}
const bool kCanGather = CanGather();
#endif

// The length of the well-formed UTF-8 character at `in` and its code point,
// or 0 when the bytes there begin none (a stray, overlong or cut sequence).
size_t Utf8Character(const uint8_t* in, const uint8_t* end, uint32_t& point) {
  uint8_t lead = in[0];
  size_t length = Utf8SequenceLength(lead);
  if (length == 0 || static_cast<size_t>(end - in) < length) return 0;
  point = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((in[i] & 0xC0) != 0x80) return 0;
    point = point << 6 | (in[i] & 0x3F);
  }
  constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) return 0;
  return length;
}

// The byte whose table entry is these UTF-8 bytes, or -1.
int ByteOf(const CodePage& page, const uint8_t* character, size_t length) {
  for (int b = 0; b < 256; ++b)
    if (page.length[b] == length && std::memcmp(page.utf8[b], character, length) == 0) return b;
  return -1;
}

}  // namespace


size_t DecodeBytes(const CodePage& page, std::span<const uint8_t> bytes, const ByteMask& replace,
                   uint8_t* out, uint64_t& replaced, DecodeTier tier) {
  uint8_t* p = out;
  const uint8_t* in = bytes.data();
  const uint8_t* end = in + bytes.size();
  // Printable ASCII, the bulk of a phonebook, goes 8 bytes at a time when
  // the code page keeps it and the mask spares it: the export of the 100 MB
  // bench phonebook 1.09-1.14x a byte at a time (vCard 499 ms against 546).
  const bool fast = AsciiKept(page, replace);
  const bool eight = fast && tier != DecodeTier::kByte && kHighestTier != DecodeTier::kByte;
  while (in < end) {
    if (eight && CopyPrintable8(in, end, p)) continue;
    uint8_t b = *in++;
    if (fast && b >= 0x20 && b < 0x7F) {
      *p++ = b;
      continue;
    }
    replaced += PutDecoded(page, replace, b, p);
  }
  return static_cast<size_t>(p - out);
}

EncodeResult EncodeUtf8(const CodePage& page, std::span<const uint8_t> utf8, uint8_t* out,
                        int substitute) {
  EncodeResult result;
  const uint8_t* in = utf8.data();
  const uint8_t* end = in + utf8.size();
  while (in < end) {
    uint32_t point = 0;
    size_t length = Utf8Character(in, end, point);
    if (length == 0) {
      out[result.made++] = *in++;
      continue;
    }
    // U+FFFD stands for the bytes the table could not convert: never one of them.
    int b = point == 0xFFFD ? -1 : ByteOf(page, in, length);
    if (b < 0) {
      if (result.missing == 0) result.missing = point;
      if (substitute < 0) return result;
      b = substitute;
    }
    out[result.made++] = static_cast<uint8_t>(b);
    in += length;
  }
  return result;
}

bool TierRuns(DecodeTier tier) {
  if (tier > kHighestTier) return false;
  switch (tier) {
    case DecodeTier::kByte:
    case DecodeTier::kEight:
      return true;
#if defined(__SSE2__)
    case DecodeTier::kSse2:
      return true;
    case DecodeTier::kSsse3:
      return kCanGather;
#else
    case DecodeTier::kSse2:
    case DecodeTier::kSsse3:
      return false;
#endif
  }
  return false;
}

DecodeTier FastestTier() {
  static const DecodeTier fastest = [] {
    DecodeTier tier = kHighestTier;
    while (!TierRuns(tier)) tier = static_cast<DecodeTier>(static_cast<int>(tier) - 1);
    return tier;
  }();
  return fastest;
}

size_t DecodeLines(const CodePage& page, std::span<const uint8_t> bytes, const ByteMask& replace,
                   uint8_t* out, bool& heldCr, DecodeTier tier) {
  uint8_t* p = out;
  const uint8_t* in = bytes.data();
  const uint8_t* end = in + bytes.size();
  if (heldCr && in < end) {
    heldCr = false;
    if (*in != '\n') *p++ = ' ';
  }
  if (!TierRuns(tier)) tier = FastestTier();
  const bool fast = AsciiKept(page, replace) && LineFeedKept(page, replace);
  // A report's lines are short (ten bytes in the dump): 64 bytes at a time
  // are classified, then copied but the CRs of their CR LFs, with SSSE3 one
  // shuffle for each 8 bytes; the other bytes go through the table without
  // leaving the block. `out` has room for 4 bytes a byte, so the copy may
  // run past. On the 100 MB bench phonebook in UTF-8 (ms, a byte at a time /
  // 8 at a time / SSE2 / SSSE3): listing 39/32/31/32, /D 100/101/77/66,
  // /DS 180/122/118/118, /LN 74/65/59/57.
#if defined(__SSE2__)
  if (fast && tier == DecodeTier::kSsse3) in = DecodeLineBlocksGathered(page, replace, in, end, p);
  if (fast && tier == DecodeTier::kSse2) in = DecodeLineBlocks<false>(page, replace, in, end, p);
#endif
  const bool eight = fast && tier == DecodeTier::kEight;
  while (in < end) {
    if (eight && CopyPrintable8(in, end, p)) continue;
    uint8_t b = *in++;
    if (fast && b >= 0x20 && b < 0x7F) {
      *p++ = b;
    } else if (b == '\r') {
      if (in == end) {
        heldCr = true;
      } else if (*in == '\n') {
        *p++ = '\n';
        ++in;
      } else {
        *p++ = ' ';
      }
    } else {
      PutDecoded(page, replace, b, p);
    }
  }
  return static_cast<size_t>(p - out);
}

