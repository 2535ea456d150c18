// The reader's lines and properties: physical lines from the buffer,
// unfolded into one property's line, then split into group, name,
// parameters and value.
#include "export/vcard_reader.h"

#include <cstring>

#include "export/vcard_property.h"
#include "export/vcard_value.h"

namespace {

uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

bool SameLetters(ByteSpan bytes, std::string_view upper) {
  if (bytes.size() != upper.size()) return false;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (Upper(bytes[i]) != static_cast<uint8_t>(upper[i])) return false;
  return true;
}

// A line with no blanks at its end, nor at its start a UTF-8 byte order mark
// (Windows' programs put one before the first card).
ByteSpan Trim(ByteSpan line) {
  if (line.size() >= 3 && line[0] == 0xEF && line[1] == 0xBB && line[2] == 0xBF) line = line.subspan(3);
  size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  line = line.subspan(start);
  size_t n = line.size();
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
  return line.first(n);
}

ByteSpan TrimEnd(ByteSpan line) {
  size_t n = line.size();
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
  return line.first(n);
}

const uint8_t* Data(const VcardReader& r) { return r.source.fill ? r.buffer : r.whole.data(); }

// Makes the next physical line whole in the buffer, if the source has it;
// returns its length with the LF, 0 at the end. A line the buffer cannot
// hold is dropped up to its LF and `overlong` set.
size_t EnsureLine(VcardReader& r, bool& overlong) {
  for (;;) {
    const uint8_t* data = Data(r);
    const void* lf = r.begin < r.end ? std::memchr(data + r.begin, '\n', r.end - r.begin) : nullptr;
    if (lf) return static_cast<size_t>(static_cast<const uint8_t*>(lf) - (data + r.begin)) + 1;
    if (r.finished || !r.source.fill) {
      r.finished = true;
      return r.end - r.begin;
    }
    if (r.begin == 0 && r.end == sizeof r.buffer) {
      // A line the buffer cannot hold is dropped whole, up to its LF.
      overlong = true;
      r.begin = r.end = 0;
      for (;;) {
        size_t got = r.source.fill(r.source.target, r.buffer, sizeof r.buffer);
        if (got == 0) {
          r.finished = true;
          return 0;
        }
        const void* end = std::memchr(r.buffer, '\n', got);
        if (end) {
          r.begin = static_cast<size_t>(static_cast<const uint8_t*>(end) - r.buffer) + 1;
          r.end = got;
          ++r.line;
          break;
        }
      }
      continue;
    }
    std::memmove(r.buffer, r.buffer + r.begin, r.end - r.begin);
    r.end -= r.begin;
    r.begin = 0;
    size_t got = r.source.fill(r.source.target, r.buffer + r.end, sizeof r.buffer - r.end);
    if (got == 0) r.finished = true;
    r.end += got;
  }
}

// The next physical line: `raw` with its line end, `line` without.
bool PeekLine(VcardReader& r, ByteSpan& raw, ByteSpan& line, bool& overlong) {
  size_t n = EnsureLine(r, overlong);
  if (n == 0) return false;
  raw = {Data(r) + r.begin, n};
  size_t k = n;
  if (k > 0 && raw[k - 1] == '\n') --k;
  if (k > 0 && raw[k - 1] == '\r') --k;
  line = raw.first(k);
  return true;
}

void TakeLine(VcardReader& r, ByteSpan raw) {
  r.begin += raw.size();
  ++r.line;
}

// The card being read and what is known of its current property.
struct Reading {
  VcardReader& r;
  VcardCard& card;
  size_t rawBytes = 0;   // the card's lines so far
  size_t length = 0;     // bytes in r.logical
  bool tooLarge = false;
};

// Appends a physical line to the property's raw bytes; false past the limit.
bool KeepRaw(Reading& g, ByteSpan raw) {
  g.rawBytes += raw.size();
  if (g.rawBytes > kVcardMaxBytes || g.card.used + raw.size() > sizeof g.card.store) return false;
  std::memcpy(g.card.store + g.card.used, raw.data(), raw.size());
  g.card.used += raw.size();
  return true;
}

void Append(Reading& g, ByteSpan bytes) {
  size_t n = std::min(bytes.size(), sizeof g.r.logical - g.length);
  if (n) std::memcpy(g.r.logical + g.length, bytes.data(), n);
  g.length += n;
}

// What the text before the value (up to the first ':' outside quotes)
// names, read once as the property's lines come in, so that a long line
// of many soft breaks is scanned once, not again at each.
struct Head {
  size_t scanned = 0;
  bool quoted = false, done = false;
  bool quotedPrintable = false, base64 = false;
};

bool EndsWith(const uint8_t* p, size_t end, std::string_view word) {
  return end >= word.size() && SameLetters(ByteSpan(p + end - word.size(), word.size()), word);
}

void ScanHead(const Reading& g, Head& head) {
  const uint8_t* p = g.r.logical;
  for (; !head.done && head.scanned < g.length; ++head.scanned) {
    uint8_t c = p[head.scanned];
    if (c == '"') head.quoted = !head.quoted;
    if (c == ':' && !head.quoted) head.done = true;
    head.quotedPrintable = head.quotedPrintable || EndsWith(p, head.scanned + 1, "QUOTED-PRINTABLE");
    head.base64 = head.base64 || EndsWith(p, head.scanned + 1, "BASE64");
  }
}

bool HasColon(ByteSpan line) { return std::memchr(line.data(), ':', line.size()) != nullptr; }

// One property's lines, unfolded into r.logical: a line that begins with a
// space or TAB goes on the one before; so does the line after a
// quoted-printable line that ends in '=' (a soft break), and in 2.1 a
// base64 value's lines up to the empty line that ends it.
void ReadLogicalLine(Reading& g, ByteSpan raw, ByteSpan line, bool& overlong) {
  g.length = 0;
  if (!KeepRaw(g, raw)) g.tooLarge = true;
  Append(g, line);
  TakeLine(g.r, raw);
  Head head;
  for (;;) {
    ScanHead(g, head);
    const bool base64 = g.card.version == 21 && head.base64;
    ByteSpan nextRaw, next;
    if (!PeekLine(g.r, nextRaw, next, overlong)) return;
    // A soft break's next line is all value, even when it begins with a space.
    bool soft = g.length > 0 && g.r.logical[g.length - 1] == '=' && head.quotedPrintable;
    bool fold = !soft && !next.empty() && (next[0] == ' ' || next[0] == '\t');
    bool more = !fold && !soft && base64 && !next.empty() && !HasColon(next);
    if (!fold && !soft && !more) return;
    if (soft) --g.length;
    if (!KeepRaw(g, nextRaw)) g.tooLarge = true;
    // A base64 line of a 2.1 value may be indented by more than one space.
    size_t skip = fold ? 1 : 0;
    while (base64 && skip < next.size() && (next[skip] == ' ' || next[skip] == '\t')) ++skip;
    Append(g, next.subspan(skip));
    TakeLine(g.r, nextRaw);
  }
}

}  // namespace

void StartVcardReader(VcardReader& reader, ByteSpan bytes) {
  CloseVcardReader(reader);
  reader.source = {};
  reader.whole = bytes;
  reader.line = reader.cards = 0;
  reader.begin = 0;
  reader.end = bytes.size();
  reader.finished = true;
}

void StartVcardReader(VcardReader& reader, VcardSource source) {
  CloseVcardReader(reader);
  reader.source = source;
  reader.whole = {};
  reader.line = reader.cards = 0;
  reader.begin = reader.end = 0;
  reader.finished = false;
}

void CloseVcardReader(VcardReader& reader) { CloseConverter(reader); }

VcardStatus ReadVcard(VcardReader& r, VcardCard& card) {
  ByteSpan raw, line;
  bool overlong = false;
  // Up to BEGIN:VCARD; what stands before it is no card's.
  for (;;) {
    if (!PeekLine(r, raw, line, overlong)) return VcardStatus::kEnd;
    TakeLine(r, raw);
    if (SameLetters(Trim(line), "BEGIN:VCARD")) break;
  }
  card.version = 0;
  card.line = r.line;
  card.propertyCount = card.paramCount = card.valueCount = 0;
  card.used = 0;
  Reading g{r, card};
  overlong = false;
  int nested = 0;  // a card inside the card (a 2.1 AGENT): passed over
  for (;;) {
    if (!PeekLine(r, raw, line, overlong)) return VcardStatus::kUnfinished;
    if (line.empty()) {
      TakeLine(r, raw);
      continue;
    }
    // A card that begins before this one ended: this one is unfinished,
    // but for the card a 2.1 AGENT holds.
    if (nested == 0 && SameLetters(Trim(line), "BEGIN:VCARD")) {
      const VcardProperty* last = card.propertyCount ? &card.properties[card.propertyCount - 1] : nullptr;
      if (!last || View(card, last->name) != "AGENT" || !ValuePart(card, *last, 0).empty())
        return VcardStatus::kUnfinished;
    }
    const size_t mark = card.used;
    ReadLogicalLine(g, raw, line, overlong);
    ByteSpan logical(r.logical, g.length);
    ByteSpan trimmed = TrimEnd(logical);
    if (SameLetters(trimmed, "END:VCARD")) {
      card.used = mark;
      if (nested-- > 0) continue;
      break;
    }
    if (SameLetters(trimmed, "BEGIN:VCARD")) ++nested;
    if (nested > 0 || g.tooLarge) {
      card.used = mark;
      continue;
    }
    VcardText rawText{static_cast<uint32_t>(mark), static_cast<uint32_t>(card.used - mark)};
    if (!ParseProperty(r, card, logical, rawText)) g.tooLarge = true;
  }
  if (g.tooLarge || overlong) return VcardStatus::kTooLarge;
  ++r.cards;
  return VcardStatus::kCard;
}

std::string_view VcardStatusText(VcardStatus status) {
  switch (status) {
    case VcardStatus::kCard: return "read";
    case VcardStatus::kEnd: return "no further card";
    case VcardStatus::kTooLarge: return "larger than the reader takes (1 MiB of lines, 1024 properties)";
    case VcardStatus::kUnfinished: return "not finished: no END:VCARD";
  }
  return "";
}
