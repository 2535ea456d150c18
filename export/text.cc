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
