#include "export/book_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

ByteSpan OldText(const Contact& c, int slot) {
  if (slot < 3) return slot == 0 ? c.indexHeading : slot == 1 ? c.nameHeading : c.phoneHeading;
  if (slot == kNoteSlot) return c.note;
  return c.fields[slot - 2];
}

// The code point of the UTF-8 sequence at `p`.
uint32_t CodePoint(const uint8_t* p, size_t left) {
  size_t n = Utf8Sequence({reinterpret_cast<const char*>(p), left}, 0);
  if (n <= 1) return p[0];
  uint32_t c = p[0] & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) c = c << 6 | (p[k] & 0x3F);
  return c;
}

// Line breaks as the record holds them, at `out`: CR LF in the note, a
// lone CR in a field (a street's two lines).
size_t WithRecordBreaks(std::string_view text, bool note, uint8_t* out) {
  size_t n = 0;
  for (char c : text) {
    if (c == '\n') {
      out[n++] = '\r';
      if (!note) continue;
    }
    out[n++] = static_cast<uint8_t>(c);
  }
  return n;
}

// iconv's transliteration of `n` UTF-8 bytes at `in` to `out`; the bytes
// made, or -1 with the character it could not take in `missing`.
long Transliterate(void* converter, uint8_t* in, size_t n, uint8_t* out, size_t room, uint32_t& missing) {
  iconv_t cd = static_cast<iconv_t>(converter);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* from = reinterpret_cast<char*>(in);
  char* to = reinterpret_cast<char*>(out);
  size_t left = n, space = room;
  if (iconv(cd, &from, &left, &to, &space) == static_cast<size_t>(-1)) {
    missing = errno == E2BIG ? 0 : CodePoint(reinterpret_cast<uint8_t*>(from), left);
    return -1;
  }
  return static_cast<long>(room - space);
}

// The first character the page lacks that iconv only makes a '?' of (it
// does so for what it cannot transliterate); 0 when there is none.
uint32_t FirstUntransliterable(BookTextEncoder& e, uint8_t* utf8, size_t n, uint8_t* scratch) {
  for (size_t i = 0; i < n;) {
    size_t k = std::max<size_t>(1, Utf8Sequence({reinterpret_cast<const char*>(utf8), n}, i));
    uint8_t one[8];
    uint32_t missing = 0;
    if (k > 1 && EncodeUtf8(*e.page, {utf8 + i, k}, one).missing &&
        (Transliterate(e.converter, utf8 + i, k, scratch, 16, missing) == 1 && scratch[0] == '?'))
      return CodePoint(utf8 + i, k);
    if (missing) return missing;
    i += k;
  }
  return 0;
}

// The slot's text in the code page into the store; false with the reason.
bool Encode(BookTextEncoder& e, int slot, std::string_view text, ByteSpan& bytes, BookTextRefusal& refusal) {
  const size_t limit = slot == kNoteSlot ? kMaxBookNote : kMaxBookText;
  refusal.slot = slot;
  if (slot != kNoteSlot && text.find('\0') != std::string_view::npos) {
    refusal.problem = BookTextProblem::kZeroByte;
    return false;
  }
  // Every character takes a byte at least: past 4 bytes of UTF-8 a byte of
  // room the text cannot fit.
  if (text.size() > 4 * limit) {
    refusal.problem = BookTextProblem::kTooLong, refusal.limit = limit;
    return false;
  }
  uint8_t* utf8 = e.work;
  const size_t n = WithRecordBreaks(text, slot == kNoteSlot, utf8);
  uint8_t* out = e.work + n;
  EncodeResult result = EncodeUtf8(*e.page, {utf8, n}, out);
  size_t made = result.made;
  if (result.missing) {
    if (!e.converter) {
      refusal.problem = BookTextProblem::kMissingCharacter, refusal.character = result.missing;
      return false;
    }
    uint32_t missing = FirstUntransliterable(e, utf8, n, out);
    long got = missing ? -1 : Transliterate(e.converter, utf8, n, out, sizeof e.work - n, missing);
    if (got < 0) {
      refusal.problem = missing ? BookTextProblem::kMissingCharacter : BookTextProblem::kTooLong;
      refusal.character = missing, refusal.limit = limit;
      return false;
    }
    made = static_cast<size_t>(got);
    e.transliterated |= uint32_t{1} << slot;
  }
  if (made > limit) {
    refusal.problem = BookTextProblem::kTooLong, refusal.limit = limit;
    return false;
  }
  std::memcpy(e.store + e.used, out, made);
  bytes = {e.store + e.used, made};
  e.used += made;
  return true;
}

void Set(RecordEdit& edit, int slot, ByteSpan bytes) {
  if (slot < 3) SetText(edit.headings[slot], bytes);
  else if (slot == kNoteSlot) SetText(edit.note, bytes);
  else SetText(edit.fields[slot - 2], bytes);
}

}  // namespace

bool StartBookTextEncoder(BookTextEncoder& e, const CodePage& page, int number, bool transliterate) {
  e.page = &page;
  e.transliterate = transliterate;
  e.converter = nullptr;
  if (!transliterate) return true;
  for (const char* form : {"CP%d//TRANSLIT", "IBM%d//TRANSLIT"}) {
    char name[32];
    std::snprintf(name, sizeof name, form, number);
    iconv_t cd = iconv_open(name, "UTF-8");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      e.converter = cd;
      return true;
    }
  }
  return false;
}

void CloseBookTextEncoder(BookTextEncoder& e) {
  if (e.converter) iconv_close(static_cast<iconv_t>(e.converter));
  e.converter = nullptr;
}

bool MakeBookEdit(BookTextEncoder& e, TextDecoder& decoder, const Contact* before, const MappedContact& mapped,
                  BookTextRefusal& refusal) {
  e.edit = {};
  e.used = 0;
  e.transliterated = 0;
  refusal = {};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!IsGiven(mapped, slot)) continue;
    const std::string_view text = mapped.texts[slot];
    if (before && Decode(decoder, OldText(*before, slot)) == text) continue;
    if (!before && text.empty()) continue;
    ByteSpan bytes;
    if (!Encode(e, slot, text, bytes, refusal)) return false;
    Set(e.edit, slot, bytes);
  }
  return true;
}

RefusalWords DescribeRefusal(const BookTextRefusal& r) {
  RefusalWords words{};
  const std::string_view name = SlotName(r.slot);
  const int n = static_cast<int>(name.size());
  switch (r.problem) {
    case BookTextProblem::kNone: std::snprintf(words.text, sizeof words.text, "%.*s: no problem", n, name.data()); break;
    case BookTextProblem::kMissingCharacter:
      std::snprintf(words.text, sizeof words.text, "%.*s: U+%04X is not in the code page", n, name.data(), r.character);
      break;
    case BookTextProblem::kTooLong:
      std::snprintf(words.text, sizeof words.text, "%.*s: over %zu bytes in the code page", n, name.data(), r.limit);
      break;
    case BookTextProblem::kZeroByte:
      std::snprintf(words.text, sizeof words.text, "%.*s: holds U+0000, which a field cannot", n, name.data());
      break;
  }
  return words;
}
