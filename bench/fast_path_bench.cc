// Each hand-made fast path of the program beside the plain loop it stands
// in for, on the generated records' bytes: a fast path stays only while it
// shows its gain here (its figure is in a one-line comment beside it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/record_maker.h"
#include "export/formats.h"
#include "phonebook/format.h"
#include "phonebook/reader.h"
#include "phonebook/selection.h"
#include "platform/codepage.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The address items and the texts of their fields, of 4000 generated records.
struct Texts {
  std::vector<std::string> addressItems;  // lead byte onwards
  std::vector<std::string> fields;
  size_t bytes = 0;
};

const Texts& TheTexts() {
  static const Texts texts = [] {
    Texts t;
    RecordMaker maker;
    std::string record;
    for (int i = 0; i < 4000; ++i) {
      NextRecordBytes(maker, record);
      size_t at = ItemOffset(record, 0, 6);
      size_t length = static_cast<uint8_t>(record[at]) | static_cast<size_t>(static_cast<uint8_t>(record[at + 1])) << 8;
      std::string item = record.substr(at + 2, length - 2);
      ByteSpan fields[kFieldCount + 1];
      DecodeAddressContent(ByteSpan{reinterpret_cast<const uint8_t*>(item.data()), item.size()}, fields);
      for (int n = 1; n <= kFieldCount; ++n)
        t.fields.emplace_back(reinterpret_cast<const char*>(fields[n].data()), fields[n].size());
      t.bytes += item.size();
      t.addressItems.push_back(std::move(item));
    }
    return t;
  }();
  return texts;
}

ByteSpan AsBytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// The address item's zero bytes found 64 at a time with SSE2 (or byte by
// byte), one mask serving every entry ending in it: the contender of the
// reader's memchr.
uint64_t ZeroMask(const uint8_t* content, size_t base, size_t size) {
  uint64_t mask = 0;
#ifdef __SSE2__
  if (base + 64 <= size) {
    const __m128i zero = _mm_setzero_si128();
    for (int part = 0; part < 4; ++part) {
      __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(content + base + 16 * part));
      uint64_t bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)));
      mask |= bits << (16 * part);
    }
    return mask;
  }
#endif
  for (size_t i = base; i < size && i < base + 64; ++i)
    if (content[i] == 0) mask |= uint64_t{1} << (i - base);
  return mask;
}

void DecodeWithZeroMask(ByteSpan bytes, ByteSpan (&fields)[kFieldCount + 1]) {
  for (ByteSpan& field : fields) field = {};
  const uint8_t* content = bytes.data();
  const size_t size = bytes.size();
  if (size < 2) return;
  unsigned tag = content[1];
  size_t text = 2, maskBase = 1;
  uint64_t mask = 0;
  while (text < size) {
    size_t zero = size;
    for (size_t search = text; search < size;) {
      size_t base = search & ~size_t{63};
      if (base != maskBase) {
        mask = ZeroMask(content, base, size);
        maskBase = base;
      }
      if (uint64_t ahead = mask >> (search - base)) {
        zero = search + static_cast<size_t>(__builtin_ctzll(ahead));
        break;
      }
      search = base + 64;
    }
    if (tag >= 1 && tag <= kFieldCount) fields[tag] = ByteSpan{content + text, zero - text};
    if (size - zero <= 1) break;
    tag = content[zero + 1];
    text = zero + 2;
  }
}

template <void (*decode)(ByteSpan, ByteSpan (&)[kFieldCount + 1])>
void BM_DecodeAddress(benchmark::State& state) {
  const Texts& t = TheTexts();
  ByteSpan fields[kFieldCount + 1];
  size_t i = 0;
  for (auto _ : state) {
    decode(AsBytes(t.addressItems[i]), fields);
    benchmark::DoNotOptimize(fields);
    if (++i == t.addressItems.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAddress<DecodeAddressContent>)->Name("BM_DecodeAddress/memchr");
BENCHMARK(BM_DecodeAddress<DecodeWithZeroMask>)->Name("BM_DecodeAddress/zero_mask");

// Field by field, as the export decodes, or a record's whole address item,
// as long as a report line.
template <DecodeTier kTier, bool kWholeItems>
void BM_DecodeText(benchmark::State& state) {
  const Texts& t = TheTexts();
  const std::vector<std::string>& texts = kWholeItems ? t.addressItems : t.fields;
  static CodePage page;
  static const bool loaded = LoadCodePage(437, page);
  if (!loaded) return state.SkipWithError("no code page 437");
  const ByteMask replace = ControlBytes(page);
  std::vector<uint8_t> out(4 * 65536 + 4);
  uint64_t replaced = 0;
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    const std::string& text = texts[i];
    benchmark::DoNotOptimize(DecodeBytes(page, AsBytes(text), replace, out.data(), replaced, kTier));
    bytes += text.size();
    if (++i == texts.size()) i = 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_DecodeText<DecodeTier::kEight, false>)->Name("BM_DecodeText/fields/eight_at_a_time");
BENCHMARK(BM_DecodeText<DecodeTier::kByte, false>)->Name("BM_DecodeText/fields/byte_by_byte");
BENCHMARK(BM_DecodeText<DecodeTier::kEight, true>)->Name("BM_DecodeText/items/eight_at_a_time");
BENCHMARK(BM_DecodeText<DecodeTier::kByte, true>)->Name("BM_DecodeText/items/byte_by_byte");

// A report's text as the UTF-8 locale shows it: the dump's lines ("NN: text"
// and CR LF, ten bytes on average), decoded by each tier of the report
// stream's decoder.
// The dump's text, or with every 'e' an accented one (byte 130 in code page
// 437), as a phonebook in French might be: one byte in ten or so not ASCII.
template <bool kAccented>
const std::string& DumpText() {
  static const std::string text = [] {
    std::string t;
    const Texts& texts = TheTexts();
    for (size_t i = 0; i < texts.fields.size() && t.size() < (1u << 20); ++i) {
      int n = static_cast<int>(i % kFieldCount) + 1;
      t.append(n < 10 ? " " : "").append(std::to_string(n)).append(": ").append(texts.fields[i]).append("\r\n");
    }
    if (kAccented) std::replace(t.begin(), t.end(), 'e', '\x82');
    return t;
  }();
  return text;
}

template <DecodeTier kTier, bool kAccented>
void BM_DecodeReport(benchmark::State& state) {
  if (!TierRuns(kTier)) return state.SkipWithError("the processor lacks the tier");
  static CodePage page;
  static const bool loaded = LoadCodePage(437, page);
  if (!loaded) return state.SkipWithError("no code page 437");
  const ByteMask replace = ControlBytes(page);
  const std::string& text = DumpText<kAccented>();
  constexpr size_t kBlock = 64 * 1024;
  std::vector<uint8_t> out(4 * kBlock + 64);
  bool heldCr = false;
  size_t at = 0, bytes = 0;
  for (auto _ : state) {
    size_t n = std::min(kBlock, text.size() - at);
    benchmark::DoNotOptimize(DecodeLines(page, AsBytes(text).subspan(at, n), replace, out.data(), heldCr, kTier));
    bytes += n;
    at = at + n == text.size() ? 0 : at + n;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_DecodeReport<DecodeTier::kByte, false>)->Name("BM_DecodeReport/byte");
BENCHMARK(BM_DecodeReport<DecodeTier::kEight, false>)->Name("BM_DecodeReport/eight");
BENCHMARK(BM_DecodeReport<DecodeTier::kSse2, false>)->Name("BM_DecodeReport/sse2");
BENCHMARK(BM_DecodeReport<DecodeTier::kSsse3, false>)->Name("BM_DecodeReport/ssse3");
BENCHMARK(BM_DecodeReport<DecodeTier::kByte, true>)->Name("BM_DecodeReport/accented/byte");
BENCHMARK(BM_DecodeReport<DecodeTier::kEight, true>)->Name("BM_DecodeReport/accented/eight");
BENCHMARK(BM_DecodeReport<DecodeTier::kSse2, true>)->Name("BM_DecodeReport/accented/sse2");
BENCHMARK(BM_DecodeReport<DecodeTier::kSsse3, true>)->Name("BM_DecodeReport/accented/ssse3");

// A CSV cell's scan for commas, quotes and line breaks: 8 bytes at a time,
// as the table formats do, or through the standard library.
int CellKindFind(std::string_view text) {
  if (text.find_first_of("\"\n") != std::string_view::npos) return 2;
  return text.find(',') != std::string_view::npos ? 1 : 0;
}

template <int (*kind)(std::string_view)>
void BM_CellKind(benchmark::State& state) {
  const Texts& t = TheTexts();
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kind(t.fields[i]));
    bytes += t.fields[i].size();
    if (++i == t.fields.size()) i = 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CellKind<CsvCellKind>)->Name("BM_CellKind/eight_at_a_time");
BENCHMARK(BM_CellKind<CellKindFind>)->Name("BM_CellKind/find_first_of");

// The range test with open limits, as the listing and the labels run it
// when no limits are typed: the selection's look for a run of eight 255
// bytes, or the key decoded and compared as with any limits.
int OrderUpperKeyPlain(ByteSpan key, const ShortString& limit) {
  size_t common = std::min<size_t>(key.size(), limit.len);
  for (size_t i = 0; i < common; ++i) {
    uint8_t a = key[i] >= 'a' && key[i] <= 'z' ? static_cast<uint8_t>(key[i] - 32) : key[i];
    if (a != limit.text[i]) return a < limit.text[i] ? -1 : 1;
  }
  if (key.size() == limit.len) return 0;
  return key.size() < limit.len ? -1 : 1;
}

bool KeyInRangeDecoded(const PhoneRecord& record, const Selection& options) {
  ByteSpan key = Field(record, options.keyField);
  return OrderUpperKeyPlain(key, options.low) >= 0 && OrderUpperKeyPlain(key, options.high) <= 0;
}

template <bool (*inRange)(const PhoneRecord&, const Selection&)>
void BM_OpenLimits(benchmark::State& state) {
  const Texts& t = TheTexts();
  const Selection options;
  PhoneRecord record;
  size_t i = 0, taken = 0;
  for (auto _ : state) {
    record.addressItem = AsBytes(t.addressItems[i]);
    record.fieldsDecoded = false;
    taken += inRange(record, options);
    if (++i == t.addressItems.size()) i = 0;
  }
  benchmark::DoNotOptimize(taken);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenLimits<KeyInRange>)->Name("BM_OpenLimits/look_for_255s");
BENCHMARK(BM_OpenLimits<KeyInRangeDecoded>)->Name("BM_OpenLimits/decode_key");

}  // namespace
