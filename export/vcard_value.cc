/*
 * Turns the bytes of a property's value into UTF-8 in the card's store and cuts that text into
 * value parts. ConvertToUtf8 appends at card.used, because a converted text can be longer than its
 * bytes; undoing quoted-printable, escapes and CR LF never lengthens a text, so those functions
 * work in place. Quoted-printable yields bytes still in the property's charset, so it has to be
 * decoded before the conversion. One iconv descriptor stays in the reader from value to value,
 * until another charset or CloseConverter ends it.
 */
#include "export/vcard_value.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "export/text.h"

namespace {

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// The length of the run of ASCII bytes at the start, 8 bytes at a time.
size_t AsciiRun(const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    // A set high bit marks a byte that is not ASCII. The loop below then finds which of the eight
    // it is, and also takes a tail shorter than 8.
    if (w & 0x8080808080808080ull) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// UTF-8 as it is; a byte that begins no UTF-8 character becomes the
// ISO-8859-1 letter of that byte. Returns the bytes written, or SIZE_MAX
// without room.
size_t KeepUtf8(ByteSpan value, uint8_t* out, size_t room) {
  std::string_view text(reinterpret_cast<const char*>(value.data()), value.size());
  size_t n = 0;
  for (size_t i = 0; i < value.size();) {
    size_t run = AsciiRun(value.data() + i, value.size() - i);
    if (n + run > room) return SIZE_MAX;
    if (run) std::memcpy(out + n, value.data() + i, run);
    n += run;
    i += run;
    if (i == value.size()) break;
    size_t k = Utf8Sequence(text, i);
    if (n + (k ? k : 2) > room) return SIZE_MAX;
    if (k) {
      std::memcpy(out + n, value.data() + i, k);
      n += k;
      i += k;
    } else {
      // 0xE9 becomes 0xC3 0xA9, the letter é. Only this one byte is passed, so the next is tried
      // as the start of a character again.
      out[n++] = static_cast<uint8_t>(0xC0 | value[i] >> 6);
      out[n++] = static_cast<uint8_t>(0x80 | (value[i] & 0x3F));
      ++i;
    }
  }
  return n;
}

// The descriptor for `charset`, kept open while the cards use the same one.
iconv_t Converter(VcardReader& reader, std::string_view charset) {
  // Compared letter for letter: another spelling of the same charset only costs a new iconv_open.
  if (reader.converter && charset == reader.converterCharset) return static_cast<iconv_t>(reader.converter);
  CloseConverter(reader);
  // A charset's name only: iconv is given no suffix or path of the card's.
  bool name = charset.size() < sizeof reader.converterCharset;
  for (char c : charset)
    name = name && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == ':');
  if (!name) return reinterpret_cast<iconv_t>(-1);
  charset.copy(reader.converterCharset, charset.size());
  reader.converterCharset[charset.size()] = 0;
  iconv_t cd = iconv_open("UTF-8", reader.converterCharset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
  reader.converter = cd;
  return cd;
}

}  // namespace

size_t DecodeQuotedPrintable(uint8_t* bytes, size_t n) {
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    int hi, lo;
    // Both digits must lie inside the value, so "=4" at its end stays as text. `out` cannot pass
    // `i`, so no unread byte is overwritten.
    if (bytes[i] == '=' && i + 2 < n && (hi = HexDigit(bytes[i + 1])) >= 0 &&
        (lo = HexDigit(bytes[i + 2])) >= 0) {
      bytes[out++] = static_cast<uint8_t>(hi << 4 | lo);
      i += 2;
    } else {
      bytes[out++] = bytes[i];
    }
  }
  return out;
}

bool ConvertToUtf8(VcardReader& reader, VcardCard& card, ByteSpan value, std::string_view charset,
                   VcardText& text) {
  uint8_t* out = card.store + card.used;
  size_t room = sizeof card.store - card.used;
  text.offset = static_cast<uint32_t>(card.used);
  bool plain = charset.empty() || SameLetters(charset, "UTF-8") || SameLetters(charset, "US-ASCII") ||
               SameLetters(charset, "UTF8") || SameLetters(charset, "ISO-8859-1");
  // SIZE_MAX means not converted yet; an unknown charset or a failed conversion leaves it so and
  // falls through to the ways below.
  size_t n = SIZE_MAX;
  if (!plain) {
    iconv_t cd = Converter(reader, charset);
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      // The kept descriptor may hold a shift state from the value before; this puts it back to its
      // start.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char* in = const_cast<char*>(reinterpret_cast<const char*>(value.data()));
      size_t inLeft = value.size();
      char* at = reinterpret_cast<char*>(out);
      size_t outLeft = room;
      // A byte the charset does not have ends the conversion; the value is
      // then taken byte by byte as below.
      if (iconv(cd, &in, &inLeft, &at, &outLeft) != static_cast<size_t>(-1) &&
          iconv(cd, nullptr, nullptr, &at, &outLeft) != static_cast<size_t>(-1))
        n = room - outLeft;
      else if (errno == E2BIG)
        return false;
    }
  }
  if (n == SIZE_MAX && SameLetters(charset, "ISO-8859-1")) {
    // Every byte its own letter: no UTF-8 sequence is taken as one.
    if (value.size() * 2 > room) return false;
    n = 0;
    for (uint8_t b : value) {
      if (b < 0x80) {
        out[n++] = b;
      } else {
        out[n++] = static_cast<uint8_t>(0xC0 | b >> 6);
        out[n++] = static_cast<uint8_t>(0x80 | (b & 0x3F));
      }
    }
  }
  if (n == SIZE_MAX) n = KeepUtf8(value, out, room);
  if (n == SIZE_MAX) return false;
  text.length = static_cast<uint32_t>(n);
  // Moved only on success, so whatever a failed iconv wrote is overwritten by the next text.
  card.used += n;
  return true;
}

ValueShape ShapeOf(std::string_view name) {
  if (name == "N" || name == "ADR") return {true, true, true};
  // A comma is plain text in these: "Acme, Ltd." stays one component.
  if (name == "ORG" || name == "GENDER" || name == "CLIENTPIDMAP") return {true, false, true};
  if (name == "CATEGORIES" || name == "NICKNAME") return {false, true, true};
  return {};
}

namespace {

// The bytes SplitValue stops at, by whether ';' and ',' part the value.
struct SpecialBytes {
  bool table[2][2][256] = {};
  constexpr SpecialBytes() {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 2; ++i) {
        // Stops the scan in all four tables, as escapes are undone in a text property too.
        table[c][i][uint8_t{'\\'}] = true;
        table[c][i][uint8_t{';'}] = c;
        table[c][i][uint8_t{','}] = i;
      }
  }
};
constexpr SpecialBytes kSpecial;

}  // namespace

bool SplitValue(VcardCard& card, VcardText text, ValueShape shape, uint32_t& count) {
  uint8_t* p = card.store + text.offset;
  const size_t n = text.length;
  uint16_t component = 0, item = 0;
  size_t out = 0, partStart = 0;
  count = 0;
  auto endPart = [&]() {
    if (card.valueCount == kVcardMaxValues) return false;
    VcardValue& v = card.values[card.valueCount++];
    // The part is what was written since the last separator, and separators are not copied. For N,
    // "a\,b;c" becomes "a,bc" with the parts (0, length 3) and (3, length 1).
    v = {component, item, {static_cast<uint32_t>(text.offset + partStart), static_cast<uint32_t>(out - partStart)}};
    ++count;
    partStart = out;
    return true;
  };
  const bool* special = kSpecial.table[shape.components][shape.items];
  for (size_t i = 0; i < n;) {
    // A run without a special byte moves only once an escape has shrunk the text.
    size_t j = i;
    while (j < n && !special[p[j]]) ++j;
    if (out != i) std::memmove(p + out, p + i, j - i);
    out += j - i;
    i = j;
    if (i == n) break;
    uint8_t c = p[i++];
    if (c == '\\') {
      uint8_t e = i < n ? p[i] : 0;
      if (e == 'n' || e == 'N') c = '\n';
      else if (e == '\\' || e == ';' || e == ',' || e == ':') c = e;
      else e = 0;  // not an escape: the backslash stays
      if (e) ++i;
      p[out++] = c;
    } else if (c == ';') {
      if (!endPart()) return false;
      // Cannot wrap at 16 bits: endPart fails at kVcardMaxValues, 8192, long before.
      ++component;
      item = 0;
    } else {
      if (!endPart()) return false;
      ++item;
    }
  }
  // The last part has no separator after it. An empty value thus gives one empty part.
  return endPart();
}

void MakeLineBreaksLf(VcardCard& card, VcardText& text) {
  uint8_t* p = card.store + text.offset;
  const void* cr = text.length ? std::memchr(p, '\r', text.length) : nullptr;
  if (!cr) return;
  // All before the first CR is in place already. From there "a\r\nb\rc" shrinks from 6 bytes to
  // the 5 of "a\nb\nc".
  size_t out = static_cast<size_t>(static_cast<uint8_t*>(const_cast<void*>(cr)) - p);
  for (size_t i = out; i < text.length; ++i) {
    if (p[i] == '\r') {
      p[out++] = '\n';
      if (i + 1 < text.length && p[i + 1] == '\n') ++i;
    } else {
      p[out++] = p[i];
    }
  }
  text.length = static_cast<uint32_t>(out);
}

void CloseConverter(VcardReader& reader) {
  if (reader.converter) iconv_close(static_cast<iconv_t>(reader.converter));
  // Cleared so that a second call closes nothing twice and Converter opens anew.
  reader.converter = nullptr;
  reader.converterCharset[0] = 0;
}
