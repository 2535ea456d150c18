// LDIF (RFC 2849): one inetOrgPerson entry per record. Texts with no
// attribute of their own are description values "Field Name: text".
#include <algorithm>

#include "export/formats.h"
#include "export/mapping.h"

namespace {

constexpr size_t kLdifLine = 76;

// A value as RFC 2849 has it: a SAFE-STRING goes as it is, anything else
// (non-ASCII, a line break, a leading space, ':' or '<', a trailing space)
// as base64 after "::"; so does one that begins or ends with a TAB, which
// parsers strip with the blank after the colon. The value is `a` then `b`.
bool SafeString(std::string_view a, std::string_view b) {
  std::string_view head = a.empty() ? b : a;
  std::string_view tail = b.empty() ? a : b;
  if (head.empty()) return true;
  if (head[0] == ' ' || head[0] == '\t' || head[0] == ':' || head[0] == '<' || tail.back() == ' ' ||
      tail.back() == '\t')
    return false;
  for (std::string_view part : {a, b})
    for (char c : part) {
      uint8_t byte = static_cast<uint8_t>(c);
      if (byte == 0 || byte == '\n' || byte == '\r' || byte >= 0x80) return false;
    }
  return true;
}

struct Line {
  ByteOut& out;
  size_t column = 0;
};

void PutFolded(Line& line, std::string_view ascii) {
  while (!ascii.empty()) {
    if (line.column == kLdifLine) {
      Put(line.out, "\n ");
      line.column = 1;
    }
    size_t n = std::min(ascii.size(), kLdifLine - line.column);
    Put(line.out, ascii.substr(0, n));
    line.column += n;
    ascii.remove_prefix(n);
  }
}

// Base64 of `a` followed by `b`, made in blocks so folding copies runs.
void PutBase64(Line& line, std::string_view a, std::string_view b) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t n = a.size() + b.size();
  auto at = [&](size_t i) -> uint32_t {
    return static_cast<uint8_t>(i < a.size() ? a[i] : b[i - a.size()]);
  };
  char block[1024];
  size_t used = 0;
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = at(i) << 16 | (i + 1 < n ? at(i + 1) << 8 : 0) | (i + 2 < n ? at(i + 2) : 0);
    block[used++] = kAlphabet[v >> 18 & 63];
    block[used++] = kAlphabet[v >> 12 & 63];
    block[used++] = i + 1 < n ? kAlphabet[v >> 6 & 63] : '=';
    block[used++] = i + 2 < n ? kAlphabet[v & 63] : '=';
    if (used == sizeof block) {
      PutFolded(line, std::string_view(block, used));
      used = 0;
    }
  }
  PutFolded(line, std::string_view(block, used));
}

// "attr: value" or "attr:: base64", where the value is `prefix` + `text`.
void Attribute(ByteOut& out, std::string_view name, std::string_view prefix, std::string_view text) {
  Line line{out};
  PutFolded(line, name);
  if (SafeString(prefix, text)) {
    PutFolded(line, ": ");
    PutFolded(line, prefix);
    PutFolded(line, text);
  } else {
    PutFolded(line, ":: ");
    PutBase64(line, prefix, text);
  }
  PutByte(out, '\n');
}

void TextAttribute(ExportSink& sink, std::string_view name, ByteSpan bytes) {
  if (!bytes.empty()) Attribute(*sink.out, name, "", Decode(*sink.decoder, bytes));
}

void Description(ExportSink& sink, std::string_view label, ByteSpan bytes) {
  if (bytes.empty()) return;
  char prefix[32];
  size_t n = label.copy(prefix, sizeof prefix - 2);
  prefix[n++] = ':';
  prefix[n++] = ' ';
  Attribute(*sink.out, "description", std::string_view(prefix, n), Decode(*sink.decoder, bytes));
}

void Phone(ExportSink& sink, std::string_view name, ByteSpan number, ByteSpan extension) {
  if (!number.empty()) Attribute(*sink.out, name, "", DecodeJoined(*sink.decoder, number, " ext. ", extension));
}

}  // namespace

void WriteLdifHead(ExportSink& sink) { Put(*sink.out, "version: 1\n"); }

void WriteLdif(ExportSink& sink, const Contact& c) {
  ByteOut& out = *sink.out;
  Uid uid = MakeUid(c);
  std::string_view id(uid.text, uid.length);
  Put(out, "\n");
  Attribute(out, "dn", "uid=", id);
  Put(out, "objectclass: top\nobjectclass: person\nobjectclass: organizationalPerson\n"
           "objectclass: inetOrgPerson\n");
  Attribute(out, "uid", "", id);
  ByteSpan first, second;
  ChooseFormattedName(c, first, second);
  // person requires a surname: with no Last Name the formatted name stands
  // in, so the Last Name itself always travels in a description too.
  for (std::string_view attribute : {"cn", "sn"}) {
    if (attribute == "sn" && !c.fields[kLastNameField].empty()) {
      TextAttribute(sink, "sn", c.fields[kLastNameField]);
    } else if (first.empty()) {
      Attribute(out, attribute, "Record ", id);
    } else {
      Attribute(out, attribute, "", DecodeJoined(*sink.decoder, first, " ", second));
    }
  }
  TextAttribute(sink, "givenName", c.fields[kFirstNameField]);
  TextAttribute(sink, "o", c.fields[kCompanyField]);
  TextAttribute(sink, "mail", c.fields[kEmailField]);
  Phone(sink, "telephoneNumber", c.fields[kPhoneField], c.fields[kExtnField]);
  Phone(sink, "facsimileTelephoneNumber", c.fields[kFaxField], {});
  TextAttribute(sink, "street", c.fields[kStreetField]);
  TextAttribute(sink, "l", c.fields[kCityField]);
  TextAttribute(sink, "st", c.fields[kStateField]);
  TextAttribute(sink, "postalCode", c.fields[kZipField]);
  // The notes first: address books that keep one description take it.
  Description(sink, FieldColumnName(kNotesField), c.fields[kNotesField]);
  Description(sink, kNoteTextName, c.note);
  Description(sink, "Index Heading", c.indexHeading);
  Description(sink, "Name Heading", c.nameHeading);
  Description(sink, "Phone Heading", c.phoneHeading);
  for (int f = 1; f <= kFieldCount; ++f)
    if ((!kExactField[f] || f == kLastNameField) && f != kNotesField) Description(sink, FieldColumnName(f), c.fields[f]);
}
