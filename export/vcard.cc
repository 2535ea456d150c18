// vCard 3.0 (RFC 2426), 4.0 (RFC 6350) and 2.1, from one writer: the
// versions differ in how parameters are spelled, how a value that is not
// plain ASCII is carried (2.1: quoted-printable UTF-8) and how lines fold.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "export/formats.h"
#include "export/mapping.h"

namespace {

constexpr size_t kFoldAt = 75;  // octets of a line, its CR LF not counted

// A value part: a text of the record, or literal ASCII put in as it is.
struct Part {
  ByteSpan bytes;
  std::string_view literal;
  bool escaped = false;  // the literal is text to escape, like the record's
};
Part Text(ByteSpan b) { return {b, {}}; }
Part Lit(std::string_view s) { return {{}, s}; }
Part LineBreak(bool wanted) { return {{}, wanted ? "\n" : "", true}; }

struct Card {
  ExportSink& sink;
  CardVersion version;
  size_t column = 0;
  bool qp = false;  // the value in progress is quoted-printable
  size_t valueAt = 0;  // where the quoted-printable value began on its first line
  int group = 0;    // the property's group, "item1." ...; 0: none
  // 3.0 and 4.0 fold unless --no-fold; 2.1 only with --qp-fold, as common
  // readers keep a soft break's "=" or fail on it.
  bool Folds() const { return version == CardVersion::k21 ? sink.qpFold : sink.fold; }
  // 2.1 unfolds by taking the line break out alone, so a plain value
  // breaks only before a blank of its own, which then begins the next line.
  bool AtBlanksOnly() const { return version == CardVersion::k21 && !qp; }
};

// A quoted-printable line keeps room for its soft break's '='.
size_t LineRoom(const Card& card) { return card.qp ? kFoldAt - 1 : kFoldAt; }

// A soft break after a head that filled the line alone would only add a
// line: it waits for the value's first byte.
bool HoldsValue(const Card& card) { return !card.qp || card.column > card.valueAt; }

void Fold(Card& card) {
  // A quoted-printable value breaks softly; others continue after a space.
  Put(*card.sink.out, card.qp ? "=\r\n" : "\r\n ");
  card.column = card.qp ? 0 : 1;
  card.valueAt = 0;
}

// A unit (an escape, a quoted-printable byte) that a fold never splits.
void PutUnit(Card& card, const char* bytes, size_t n) {
  if (card.Folds() && !card.AtBlanksOnly() && card.column + n > LineRoom(card) && HoldsValue(card)) Fold(card);
  Put(*card.sink.out, reinterpret_cast<const uint8_t*>(bytes), n);
  card.column += n;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A 2.1 plain run: the break goes before its last blank that keeps the
// line within its room, else before its first blank; a run without one
// runs on.
void PutRunAtBlanks(Card& card, const char* p, size_t n) {
  while (card.column + n > kFoldAt) {
    const size_t room = card.column < kFoldAt ? kFoldAt - card.column : 0;
    size_t at = SIZE_MAX;
    for (size_t i = card.column == 0 ? 1 : 0; i < n; ++i) {  // a line never begins empty
      if (!IsBlank(p[i])) continue;
      if (i <= room || at == SIZE_MAX) at = i;
      if (i >= room) break;
    }
    if (at == SIZE_MAX) break;
    Put(*card.sink.out, reinterpret_cast<const uint8_t*>(p), at);
    Put(*card.sink.out, "\r\n");
    card.column = 0;
    p += at;
    n -= at;
  }
  Put(*card.sink.out, reinterpret_cast<const uint8_t*>(p), n);
  card.column += n;
}

// A run of text that needs no escape, folded where a line is full but
// never inside a UTF-8 sequence: the fold moves back to the sequence's start.
void PutRun(Card& card, const char* p, size_t n) {
  if (card.Folds() && card.AtBlanksOnly()) return PutRunAtBlanks(card, p, n);
  while (card.Folds() && card.column + n > LineRoom(card)) {
    size_t room = LineRoom(card);
    size_t k = card.column < room ? room - card.column : 0;
    while (k > 0 && (static_cast<uint8_t>(p[k]) & 0xC0) == 0x80) --k;
    if (!k && !HoldsValue(card)) k = 1;  // quoted-printable runs are ASCII
    Put(*card.sink.out, reinterpret_cast<const uint8_t*>(p), k);
    p += k;
    n -= k;
    Fold(card);
  }
  Put(*card.sink.out, reinterpret_cast<const uint8_t*>(p), n);
  card.column += n;
}

void PutPlain(Card& card, std::string_view text) { PutRun(card, text.data(), text.size()); }

// The bytes that a value cannot carry as they are: the text escapes (2.1
// has no lists and so no escaped comma), and in a quoted-printable value
// (2.1's) also '=' and all but printable ASCII.
struct SpecialBytes {
  bool text[256] = {};
  bool text21[256] = {};
  bool quoted[256] = {};
  constexpr SpecialBytes() {
    for (int b : {'\\', ';', '\n'}) text[b] = text21[b] = quoted[b] = true;
    text[uint8_t{','}] = true;
    for (int b = 0; b < 256; ++b)
      if (b < 0x20 || b >= 0x80 || b == '=') quoted[b] = true;
  }
};
constexpr SpecialBytes kSpecial;

void PutEscaped(Card& card, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  const bool* special = card.qp                              ? kSpecial.quoted
                        : card.version == CardVersion::k21 ? kSpecial.text21
                                                           : kSpecial.text;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    // A space or TAB that ends a quoted-printable text is encoded, as a
    // decoder strips white space at a line's end.
    while (j < n && !special[static_cast<uint8_t>(text[j])] &&
           !(card.qp && j == n - 1 && (text[j] == ' ' || text[j] == '\t')))
      ++j;
    if (j > i) PutRun(card, text.data() + i, j - i);
    if (j == n) break;
    uint8_t c = static_cast<uint8_t>(text[j]);
    i = j + 1;
    if (c == '\n') {
      PutUnit(card, card.qp ? "=0D=0A" : "\\n", card.qp ? 6 : 2);
    } else if (c == '\\' || c == ';' || c == ',') {
      char escape[2] = {'\\', static_cast<char>(c)};
      PutUnit(card, escape, 2);
    } else {
      char hex[3] = {'=', kHex[c >> 4], kHex[c & 15]};
      PutUnit(card, hex, 3);
    }
  }
}

// A 2.1 value needs quoted-printable when a byte decodes to other than
// printable ASCII. In most code pages bytes 32 to 126 are ASCII; in the
// others (864 has U+066A for '%') every value is quoted to be safe.
bool NeedsQuotedPrintable(const CodePage& page, std::initializer_list<Part> parts) {
  for (const Part& part : parts) {
    if (part.escaped && !part.literal.empty()) return true;
    if (!part.bytes.empty() && !page.asciiSame) return true;
    for (uint8_t b : part.bytes)
      if (b < 0x20 || b >= 0x7F) return true;
  }
  return false;
}

// A URI begins with its scheme: a letter, then letters, digits, '+', '-'
// or '.', then ':' (RFC 3986).
bool IsUri(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == ':') return i > 0;
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return false;
}

// 4.0 takes TEL, RELATED and UID for URIs unless VALUE=text says otherwise.
bool TextValued(std::string_view name, std::initializer_list<Part> parts) {
  if (name == "TEL" || name == "RELATED") return true;
  return name == "UID" && !IsUri(parts.begin()->literal);
}

// NAME, its types, then the value. Types are written as 2.1 wants
// (;WORK;VOICE) or as TYPE=WORK,VOICE.
void Property(Card& card, std::string_view name, std::initializer_list<const char*> types,
              std::initializer_list<Part> parts) {
  card.column = 0;
  card.qp = false;
  if (card.group) {
    char group[16];
    int n = std::snprintf(group, sizeof group, "item%d.", card.group);
    PutPlain(card, std::string_view(group, static_cast<size_t>(n)));
  }
  PutPlain(card, name);
  if (card.version == CardVersion::k40 && TextValued(name, parts)) PutPlain(card, ";VALUE=text");
  bool firstType = true;
  for (const char* type : types) {
    if (card.version == CardVersion::k21) {
      PutPlain(card, ";");
    } else {
      PutPlain(card, firstType ? ";TYPE=" : ",");
    }
    PutPlain(card, type);
    firstType = false;
  }
  if (card.version == CardVersion::k21 && NeedsQuotedPrintable(*card.sink.decoder->page, parts)) {
    PutPlain(card, ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE");
    PutPlain(card, ":");
    card.qp = true;
    card.valueAt = card.column;
  } else {
    PutPlain(card, ":");
  }
  for (const Part& part : parts) {
    if (part.escaped) PutEscaped(card, part.literal);
    else if (!part.literal.empty()) PutPlain(card, part.literal);
    if (!part.bytes.empty()) PutEscaped(card, Decode(*card.sink.decoder, part.bytes));
  }
  Put(*card.sink.out, "\r\n");
}

// A number and its extension as one value, "555-0110 ext. 204".
void Phone(Card& card, std::initializer_list<const char*> types, ByteSpan number, ByteSpan extension) {
  Property(card, "TEL", types, {Text(number), Lit(extension.empty() ? "" : " ext. "), Text(extension)});
}

// A record's own number: WORK on a company's card, else HOME (Evolution
// shows a TEL without a type as another phone, not the contact's home one).
void Voice(Card& card, const Contact& c, ByteSpan number, ByteSpan extension) {
  if (HasCompany(c)) Phone(card, {"WORK", "VOICE"}, number, extension);
  else Phone(card, {"HOME", "VOICE"}, number, extension);
}

// A contact person's number is grouped with a label that names them, as
// address books show it, and typed as an assistant's alone, where
// Evolution shows another person's number (untyped, or with a type of the
// card's own numbers, it passes for one of them); 4.0 also relates the
// person to the card. A number of no person is the record's own.
void ContactPerson(Card& card, const Contact& c, const PhoneMapping& phone, int& groups) {
  ByteSpan person = c.fields[phone.person], number = c.fields[phone.field], extension = c.fields[phone.extension];
  if (!number.empty() && person.empty()) Voice(card, c, number, extension);
  if (!number.empty() && !person.empty()) {
    card.group = ++groups;
    Phone(card, {"X-EVOLUTION-ASSISTANT"}, number, extension);
    Property(card, "X-ABLABEL", {}, {Text(person)});
    card.group = 0;
  }
  if (!person.empty() && card.version == CardVersion::k40)
    Property(card, "RELATED", {"contact"}, {Text(person)});
}

void Phones(Card& card, const Contact& c) {
  int groups = 0;
  for (const PhoneMapping& phone : kPhones) {
    ByteSpan number = c.fields[phone.field];
    switch (phone.kind) {
      case PhoneKind::kVoice:
        if (!number.empty()) Voice(card, c, number, c.fields[phone.extension]);
        break;
      case PhoneKind::kFax:
        if (!number.empty()) Property(card, "TEL", {"FAX"}, {Text(number)});
        break;
      case PhoneKind::kTelex:
        if (!number.empty()) Property(card, "TEL", {"X-TELEX"}, {Text(number)});
        break;
      case PhoneKind::kContact: ContactPerson(card, c, phone, groups); break;
    }
  }
}

void Extras(Card& card, const Contact& c) {
  if (!c.indexHeading.empty()) Property(card, "X-NUMBRIX-INDEX-HEADING", {}, {Text(c.indexHeading)});
  if (!c.nameHeading.empty()) Property(card, "X-NUMBRIX-NAME-HEADING", {}, {Text(c.nameHeading)});
  if (!c.phoneHeading.empty()) Property(card, "X-NUMBRIX-PHONE-HEADING", {}, {Text(c.phoneHeading)});
  for (int f = 1; f <= kFieldCount; ++f) {
    if (kExactField[f] || c.fields[f].empty()) continue;
    char name[40] = "X-NUMBRIX-";
    FieldKey key = PropertyName(f);
    std::string_view tail(key.text);
    tail.copy(name + 10, tail.size());
    Property(card, std::string_view(name, 10 + tail.size()), {}, {Text(c.fields[f])});
  }
}

}  // namespace

void WriteVcard(CardVersion version, ExportSink& sink, const Contact& c) {
  Card card{sink, version};
  ByteOut& out = *sink.out;
  static constexpr std::string_view kVersions[] = {"VERSION:2.1\r\n", "VERSION:3.0\r\n", "VERSION:4.0\r\n"};
  Put(out, "BEGIN:VCARD\r\n");
  Put(out, kVersions[static_cast<int>(version)]);
  Uid uid = MakeUid(c);
  Property(card, "UID", {}, {Lit(std::string_view(uid.text, uid.length))});
  if (IsOrganisation(c)) {
    if (version == CardVersion::k40) Put(out, "KIND:org\r\n");
    else Put(out, "X-ABSHOWAS:COMPANY\r\n");
  }
  ByteSpan first, second;
  ChooseFormattedName(c, first, second);
  if (first.empty()) {
    Property(card, "FN", {}, {Lit("Record "), Lit(std::string_view(uid.text, uid.length))});
  } else {
    Property(card, "FN", {}, {Text(first), Lit(second.empty() ? "" : " "), Text(second)});
  }
  const HeadingName heading = SplitNameHeading(c);
  Property(card, "N", {}, {Text(c.fields[kLastNameField]), Lit(";"), Text(c.fields[kFirstNameField]), Lit(";"),
                            Text(heading.additional), Lit(";"), Text(heading.prefix), Lit(";"),
                            Text(heading.suffix)});
  if (!c.fields[kCompanyField].empty()) Property(card, "ORG", {}, {Text(c.fields[kCompanyField])});
  Phones(card, c);
  // INTERNET is a type of 2.1 and 3.0 that 4.0 dropped.
  if (!c.fields[kEmailField].empty()) {
    if (version == CardVersion::k40) Property(card, "EMAIL", {}, {Text(c.fields[kEmailField])});
    else Property(card, "EMAIL", {"INTERNET"}, {Text(c.fields[kEmailField])});
  }
  const ByteSpan street = c.fields[kStreetField], city = c.fields[kCityField],
              state = c.fields[kStateField], zip = c.fields[kZipField];
  if (!street.empty() || !city.empty() || !state.empty() || !zip.empty()) {
    const std::initializer_list<Part> parts = {Lit(";;"), Text(street), Lit(";"), Text(city), Lit(";"),
                                               Text(state), Lit(";"), Text(zip), Lit(";")};
    // Evolution shows an ADR without a type as the work address.
    if (HasCompany(c)) Property(card, "ADR", {"WORK"}, parts);
    else Property(card, "ADR", {"HOME"}, parts);
  }
  const ByteSpan notes = c.fields[kNotesField];
  if (!notes.empty() || !c.note.empty())
    Property(card, "NOTE", {}, {Text(notes), LineBreak(!notes.empty() && !c.note.empty()), Text(c.note)});
  Extras(card, c);
  Put(out, "END:VCARD\r\n");
}
