/*
 * Turns one unfolded line into a property of the card, and finds properties and their parts again
 * for callers. ParseProperty moves a single Line cursor over group, name, parameters and value;
 * Encoding carries what the parameters say about decoding on to Value. Text goes into card.store,
 * which fills up to card.used, while parameters and values are appended to the card's arrays, so
 * that a property holds one unbroken run of each. Decoding overwrites the line's own bytes, so the
 * line must lie in writable memory and its raw form must be stored beforehand.
 */
#include "export/vcard_property.h"

#include <cstring>

#include "export/vcard_value.h"

namespace {

// ASCII letters only; bytes from 0x80 up stay as they are, so UTF-8 text is not damaged.
uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

// What the parameters say about the value's encoding.
struct Encoding {
  bool quotedPrintable = false, base64 = false;
  char charset[32] = {};
  size_t charsetLength = 0;
};

// A cursor over the line. Byte() may be called only while More() is true.
struct Line {
  const uint8_t* p;
  size_t n, at = 0;
  bool More() const { return at < n; }
  uint8_t Byte() const { return p[at]; }
};

// Bytes into the store, upper-cased if asked; false without room.
bool Store(VcardCard& card, ByteSpan bytes, bool upper, VcardText& text) {
  // Without room nothing is changed. With used at 100, four bytes give the text {100, 4} and leave
  // used at 104.
  if (card.used + bytes.size() > sizeof card.store) return false;
  uint8_t* out = card.store + card.used;
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = upper ? Upper(bytes[i]) : bytes[i];
  text = {static_cast<uint32_t>(card.used), static_cast<uint32_t>(bytes.size())};
  card.used += bytes.size();
  return true;
}

// The bytes that end a name: a group's or property's (".;:"), a property's
// after its group (";:"), a parameter's ("=;:").
struct Stops {
  bool table[256] = {};
  constexpr explicit Stops(const char* stops) {
    for (; *stops; ++stops) table[static_cast<uint8_t>(*stops)] = true;
  }
};
// kName has no '.', so only the first dot parts a group: "item1.X.Y:" has the group "item1" and
// the name "X.Y".
constexpr Stops kFirstName(".;:"), kName(";:"), kParamName("=;:");

// Leaves the cursor on the stop byte, for the caller to see which one it was; the token may be
// empty.
ByteSpan Token(Line& line, const Stops& stops) {
  size_t start = line.at;
  while (line.More() && !stops.table[line.Byte()]) ++line.at;
  return {line.p + start, line.at - start};
}

bool Is(ByteSpan upperBytes, std::string_view word) {
  return upperBytes.size() == word.size() && std::memcmp(upperBytes.data(), word.data(), word.size()) == 0;
}

// One parameter value, its quotes and (4.0) its ^ escapes undone.
size_t ParamValue(Line& line, bool carets, uint8_t* out, size_t room) {
  // `out` may be the very bytes being read, since n never gets ahead of the cursor.
  size_t n = 0;
  bool quoted = line.More() && line.Byte() == '"';
  if (quoted) ++line.at;
  while (line.More()) {
    uint8_t c = line.Byte();
    // Inside quotes ',' ';' and ':' are text, and a quote that is not closed runs to the end of
    // the line.
    if (quoted ? c == '"' : (c == ',' || c == ';' || c == ':')) break;
    ++line.at;
    if (carets && c == '^' && line.More()) {
      uint8_t e = line.Byte();
      // "^n" becomes a line feed, "^'" a double quote and "^^" one '^'; before any other byte the
      // '^' stays and that byte is read next.
      if (e == 'n' || e == '^' || e == '\'') {
        c = e == 'n' ? '\n' : e == '\'' ? '"' : '^';
        ++line.at;
      }
    }
    if (n < room) out[n++] = c;
  }
  if (quoted && line.More()) ++line.at;  // the closing quote
  return n;
}

bool AddParam(VcardCard& card, VcardProperty& prop, ByteSpan name, ByteSpan value, bool upperValue) {
  if (card.paramCount == kVcardMaxParams) return false;
  VcardParam param;
  if (!Store(card, name, true, param.name) || !Store(card, value, upperValue, param.value)) return false;
  // TYPE=WORK;TYPE=work says it once.
  for (uint32_t i = prop.firstParam; i < card.paramCount; ++i)
    if (View(card, card.params[i].name) == View(card, param.name) &&
        View(card, card.params[i].value) == View(card, param.value)) {
      // The name was stored first, so going back to its offset frees both name and value.
      card.used = param.name.offset;
      return true;
    }
  card.params[card.paramCount++] = param;
  ++prop.paramCount;
  return true;
}

// A TYPE value, or a 2.1 bare parameter: QUOTED-PRINTABLE, BASE64 and the
// like name the encoding, PREF the preference, the rest are types.
bool TypeValue(VcardCard& card, VcardProperty& prop, Encoding& enc, ByteSpan value, bool bare) {
  uint8_t upper[64];
  // The cut copy serves only the comparisons; AddParam gets the whole value.
  size_t n = std::min(value.size(), sizeof upper);
  for (size_t i = 0; i < n; ++i) upper[i] = Upper(value[i]);
  ByteSpan word(upper, n);
  if (Is(word, "PREF")) {
    // PREF as a type has no number, so it counts as the strongest preference.
    prop.pref = 1;
    return true;
  }
  if (bare) {
    if (Is(word, "QUOTED-PRINTABLE")) enc.quotedPrintable = true;
    if (Is(word, "BASE64")) enc.base64 = true;
    // 8BIT and 7BIT need no decoding and are dropped, so that they do not end up as types. A bare
    // WORK goes on and is stored as TYPE=WORK.
    if (Is(word, "QUOTED-PRINTABLE") || Is(word, "BASE64") || Is(word, "8BIT") || Is(word, "7BIT")) return true;
  }
  static const uint8_t kType[] = {'T', 'Y', 'P', 'E'};
  return AddParam(card, prop, kType, value, true);
}

// Every parameter value of one parameter `name`.
bool Param(VcardCard& card, VcardProperty& prop, Encoding& enc, Line& line, ByteSpan name, bool carets) {
  uint8_t upperName[32];
  size_t k = std::min(name.size(), sizeof upperName);
  for (size_t i = 0; i < k; ++i) upperName[i] = Upper(name[i]);
  ByteSpan upper(upperName, k);
  if (!line.More() || line.Byte() != '=') return TypeValue(card, prop, enc, name, true);
  ++line.at;
  // One round for each value parted by a comma. `name` stays intact throughout, as decoding writes
  // only at or after the cursor.
  for (;;) {
    // Decoded over its own bytes in the line: it is never longer.
    uint8_t* value = const_cast<uint8_t*>(line.p) + line.at;
    size_t n = ParamValue(line, carets, value, line.n - line.at);
    ByteSpan v(value, n);
    bool ok = true;
    if (Is(upper, "TYPE")) {
      // A quoted list, TYPE="work,voice", is a list too.
      for (size_t start = 0, i = 0; ok && i <= n; ++i)
        if (i == n || value[i] == ',') {
          // Empty pieces add nothing: "work,,voice" gives two types.
          if (i > start) ok = TypeValue(card, prop, enc, v.subspan(start, i - start), false);
          start = i + 1;
        }
    } else if (Is(upper, "PREF")) {
      int pref = 0;
      // Other bytes than digits are skipped, and no digit is added once pref has reached 1000, so
      // it cannot overflow. The result is held to 1 to 100: "0" gives 1, "250" gives 100.
      for (uint8_t c : v) pref = c >= '0' && c <= '9' && pref < 1000 ? pref * 10 + (c - '0') : pref;
      prop.pref = static_cast<uint8_t>(pref < 1 ? 1 : pref > 100 ? 100 : pref);
    } else if (Is(upper, "ENCODING")) {
      // The first letter is enough, so "b" and "BASE64" mean the same.
      uint8_t e = n ? Upper(v[0]) : 0;
      if (e == 'Q') enc.quotedPrintable = true;
      if (e == 'B') enc.base64 = true;
    } else if (Is(upper, "CHARSET")) {
      enc.charsetLength = std::min(n, sizeof enc.charset - 1);
      std::memcpy(enc.charset, value, enc.charsetLength);
    } else {
      // Only VALUE has its value upper-cased; other parameters keep their case.
      ok = AddParam(card, prop, name, v, Is(upper, "VALUE"));
    }
    if (!ok) return false;
    if (!line.More() || line.Byte() != ',') return true;
    ++line.at;
  }
}

// The value after ':', decoded into the store and split into its parts.
bool Value(VcardReader& reader, VcardCard& card, VcardProperty& prop, Encoding& enc, Line& line) {
  uint8_t* v = const_cast<uint8_t*>(line.p) + line.at;
  size_t n = line.n - line.at;
  // Comes before the charset conversion, because the charset describes the decoded bytes.
  if (enc.quotedPrintable) n = DecodeQuotedPrintable(v, n);
  VcardText text;
  if (enc.base64) {
    // Kept as written, without the white space of its folds.
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
      if (v[i] != ' ' && v[i] != '\t' && v[i] != '\r' && v[i] != '\n') v[k++] = v[i];
    if (!Store(card, ByteSpan(v, k), false, text)) return false;
    // The value stays in base64 and, being binary, is not split below.
    prop.binary = true;
  } else {
    if (!ConvertToUtf8(reader, card, ByteSpan(v, n), std::string_view(enc.charset, enc.charsetLength), text))
      return false;
    MakeLineBreaksLf(card, text);
    // The text is the last in the store, so the store can end right behind it at whatever length
    // it now has.
    card.used = text.offset + text.length;
  }
  ValueShape shape = prop.binary ? ValueShape{false, false, false} : ShapeOf(View(card, prop.name));
  prop.firstValue = card.valueCount;
  if (!shape.text) {
    if (card.valueCount == kVcardMaxValues) return false;
    // An unsplit value is component 0, item 0, which is where ValuePart(card, p, 0) looks.
    card.values[card.valueCount++] = {0, 0, text};
    prop.valueCount = 1;
    return true;
  }
  return SplitValue(card, text, shape, prop.valueCount);
}

}  // namespace

bool ParseProperty(VcardReader& reader, VcardCard& card, ByteSpan bytes, VcardText raw) {
  if (card.propertyCount == kVcardMaxProperties) return false;
  // Taken before anything is stored, so that a line given up later can be undone.
  const size_t mark = card.used;
  const uint32_t params = card.paramCount, values = card.valueCount;
  VcardProperty prop;
  prop.raw = raw;
  prop.firstParam = card.paramCount;
  Line line{bytes.data(), bytes.size()};
  ByteSpan name = Token(line, kFirstName);
  if (line.More() && line.Byte() == '.') {
    // The group keeps its case; FindInGroup ignores case when it compares.
    if (!Store(card, name, false, prop.group)) return false;
    ++line.at;
    name = Token(line, kName);
  }
  if (!Store(card, name, true, prop.name)) return false;
  Encoding enc;
  bool ok = true;
  while (ok && line.More() && line.Byte() == ';') {
    ++line.at;
    ByteSpan paramName = Token(line, kParamName);
    // An empty parameter, as in "TEL;;WORK:", is skipped.
    if (!paramName.empty()) ok = Param(card, prop, enc, line, paramName, card.version == 40);
  }
  if (ok && line.More() && line.Byte() == ':' && !name.empty()) {
    ++line.at;
    ok = Value(reader, card, prop, enc, line);
    if (ok) {
      if (View(card, prop.name) == "VERSION") {
        // The version holds from the next line on: '^' escapes are undone only in lines after
        // VERSION:4.0. An unknown version gives 0.
        std::string_view v = ValuePart(card, prop, 0);
        card.version = v == "2.1" ? 21 : v == "3.0" ? 30 : v == "4.0" ? 40 : 0;
      }
      card.properties[card.propertyCount++] = prop;
      return true;
    }
  }
  // A line that is no property, or one the card has no room for, leaves
  // nothing behind but its raw bytes.
  card.used = mark;
  card.paramCount = params;
  card.valueCount = values;
  // Still true for a line without ':', which is no failure; false means there was no room, and
  // ReadVcard then reports the card as too large.
  return ok;
}

uint32_t FindProperty(const VcardCard& card, std::string_view name, uint32_t from) {
  // `name` must be upper-case. To go on after a hit, pass its index + 1 as `from`; propertyCount
  // means none.
  for (uint32_t i = from; i < card.propertyCount; ++i)
    if (View(card, card.properties[i].name) == name) return i;
  return card.propertyCount;
}

std::string_view ValuePart(const VcardCard& card, const VcardProperty& property, uint16_t component,
                           uint16_t item) {
  for (uint32_t i = 0; i < property.valueCount; ++i) {
    const VcardValue& v = card.values[property.firstValue + i];
    if (v.component == component && v.item == item) return View(card, v.text);
  }
  // A missing part looks the same as an empty one.
  return {};
}

uint32_t FindInGroup(const VcardCard& card, const VcardProperty& property, std::string_view name) {
  std::string_view group = View(card, property.group);
  // Without this, properties that have no group would count as one group.
  if (group.empty()) return card.propertyCount;
  for (uint32_t i = 0; i < card.propertyCount; ++i) {
    const VcardProperty& p = card.properties[i];
    std::string_view other = View(card, p.group);
    if (&p == &property || other.size() != group.size() || View(card, p.name) != name) continue;
    bool same = true;
    for (size_t k = 0; same && k < group.size(); ++k)
      same = Upper(static_cast<uint8_t>(group[k])) == Upper(static_cast<uint8_t>(other[k]));
    if (same) return i;
  }
  return card.propertyCount;
}

bool HasType(const VcardCard& card, const VcardProperty& property, std::string_view type) {
  // `type` must be given in upper case, as AddParam stored it.
  for (uint32_t i = 0; i < property.paramCount; ++i) {
    const VcardParam& p = card.params[property.firstParam + i];
    if (View(card, p.name) == "TYPE" && View(card, p.value) == type) return true;
  }
  return false;
}
