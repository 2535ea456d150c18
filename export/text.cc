#include "export/text.h"

#include <cstring>

std::string_view Decode(TextDecoder& decoder, Bytes bytes) {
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

std::string_view DecodeJoined(TextDecoder& decoder, Bytes a, std::string_view separator, Bytes b) {
  static char joined[kMaxTextBytes * 8 + 16];
  std::string_view first = Decode(decoder, a);
  size_t n = first.copy(joined, sizeof joined);
  if (b.empty()) return {joined, n};
  n += separator.copy(joined + n, separator.size());
  std::string_view second = Decode(decoder, b);
  n += second.copy(joined + n, second.size());
  return {joined, n};
}

uint64_t ControlBytesIn(const TextDecoder& decoder, const Contact& c) {
  uint64_t count = 0;
  auto add = [&](Bytes bytes) {
    for (uint8_t b : bytes) count += decoder.replace.Has(b);
  };
  add(c.indexHeading);
  add(c.nameHeading);
  add(c.phoneHeading);
  for (int f = 1; f < 25; ++f) add(c.fields[f]);
  add(c.note);
  return count;
}

namespace {

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<uint8_t>(text[i]);
    size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
             : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

bool LimitInCodePage(const CodePage& page, std::string_view typed, std::string& bytes) {
  bytes.assign(typed);
  if (!IsUtf8(typed)) return true;
  auto* out = reinterpret_cast<uint8_t*>(bytes.data());
  size_t n = EncodeUtf8(page, {reinterpret_cast<const uint8_t*>(typed.data()), typed.size()}, out, bytes.size());
  if (n == kNotInCodePage) return false;
  bytes.resize(n);
  return true;
}
