#include "export/text.h"

#include <cstring>

std::string_view Decode(TextDecoder& decoder, ByteSpan bytes) {
  size_t n = DecodeBytes(*decoder.page, bytes, decoder.replace, decoder.raw, decoder.replaced);
  // Line breaks are single bytes in every code page's ASCII half; the pass
  // copies runs between CRs whole.
  const uint8_t* in = decoder.raw;
  const uint8_t* end = in + n;
  uint8_t* out = decoder.text;
  while (in < end) {
    const void* cr = std::memchr(in, '\r', static_cast<size_t>(end - in));
    const uint8_t* stop = cr ? static_cast<const uint8_t*>(cr) : end;
    std::memmove(out, in, static_cast<size_t>(stop - in));
    out += stop - in;
    if (!cr) break;
    *out++ = '\n';
    in = stop + 1;
    if (in < end && *in == '\n') ++in;
  }
  return {reinterpret_cast<const char*>(decoder.text), static_cast<size_t>(out - decoder.text)};
}

size_t Utf8Sequence(std::string_view text, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data()) + at;
  const size_t left = text.size() - at;
  if (p[0] < 0x80) return 1;
  size_t n = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 && p[0] < 0xE0 ? 2 : 0;
  if (n == 0 || n > left) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0;
  if (n == 3 && ((p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] >= 0xA0))) return 0;
  if (n == 4 && ((p[0] == 0xF0 && p[1] < 0x90) || (p[0] == 0xF4 && p[1] >= 0x90))) return 0;
  return n;
}

std::string_view DecodeJoined(TextDecoder& decoder, ByteSpan a, std::string_view separator, ByteSpan b) {
  char* joined = decoder.joined;
  constexpr size_t kRoom = sizeof decoder.joined;
  std::string_view first = Decode(decoder, a);
  size_t n = first.copy(joined, kRoom);
  if (b.empty()) return {joined, n};
  n += separator.copy(joined + n, separator.size());
  std::string_view second = Decode(decoder, b);
  n += second.copy(joined + n, second.size());
  return {joined, n};
}

namespace {

// The mask's bytes in `bytes`. Only a record whose texts held a masked byte
// is counted, so a plain loop serves.
uint64_t CountMasked(const ByteMask& mask, ByteSpan bytes) {
  uint64_t count = 0;
  for (uint8_t b : bytes) count += mask.Has(b);
  return count;
}

}  // namespace

uint64_t ControlBytesIn(const TextDecoder& decoder, const Contact& c) {
  const ByteMask& mask = decoder.replace;
  uint64_t count = CountMasked(mask, c.indexHeading) + CountMasked(mask, c.nameHeading) +
                   CountMasked(mask, c.phoneHeading) + CountMasked(mask, c.note);
  for (int f = 1; f <= kFieldCount; ++f) count += CountMasked(mask, c.fields[f]);
  return count;
}

uint32_t LimitInCodePage(const CodePage& page, std::string_view typed, std::string& bytes) {
  bytes.assign(typed);
  auto* out = reinterpret_cast<uint8_t*>(bytes.data());
  EncodeResult result = EncodeUtf8(page, {reinterpret_cast<const uint8_t*>(typed.data()), typed.size()}, out);
  bytes.resize(result.made);
  return result.missing;
}
