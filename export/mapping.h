// How a record's fields map onto the standard properties of the formats,
// shared by every writer so that all formats carry the same contact.
//
// A field marked exact travels in a standard property that holds its text
// unchanged (N, ORG, EMAIL, ADR components); every other field with text
// also travels in a property of its own (X-NUMBRIX-..., a column, a key, a
// description line), so the phonebook's texts all survive the trip.
#pragma once

#include <cstdint>
#include <string_view>

#include "export/contact.h"
#include "export/uid.h"  // MakeUid, for every writer
#include "phonebook/format.h"

// Whether the field's text is carried unchanged by a standard property.
extern const bool kExactField[kFieldCount + 1];

// A phone the cards list as TEL: its field, its extension field (0: none),
// what kind of number it is and, for a contact's, the person's field.
enum class PhoneKind : uint8_t { kVoice, kFax, kTelex, kContact };
struct PhoneMapping {
  int field;
  int extension;
  PhoneKind kind;
  int person = 0;
};
extern const PhoneMapping kPhones[6];

// The formatted name: the name heading when it holds the first and last
// name with more words around them ("Dr. Alan Hughes"); else first and
// last name; else the company; else the index heading; else the name
// heading; else the Index field. Sets one or two spans (second empty when
// one is enough); all empty when nothing is left.
void ChooseFormattedName(const Contact& contact, ByteSpan& first, ByteSpan& second);

// The name heading split around the first and last name, when it holds
// both (in either order, each word for word) and more: the words before
// them, between them and after them, as spans of the heading; `whole` is
// the heading without its outer blanks. All empty when it does not.
// `familyFirst`: the last name stands before the first ("Hughes, Dr. Alan").
struct HeadingName {
  ByteSpan whole, prefix, additional, suffix;
  bool familyFirst = false;
};
HeadingName SplitNameHeading(const Contact& contact);

// A company and no first or last name: the card is an organisation's.
bool IsOrganisation(const Contact& contact);
// Numbers and addresses are WORK only on the card of a record with a company.
inline bool HasCompany(const Contact& contact) { return !contact.fields[kCompanyField].empty(); }
// Every text of the record, headings and note included, is empty or blank
// (spaces, TABs, line breaks): a card or row of it would show nothing.
bool HasNoText(const Contact& contact);

// The names of the texts in CSV columns, JSON keys and LDIF descriptions:
// the field names but "Notes Field" for the Notes field, so that neither
// it nor "Note Text", the record's note, passes for the other.
constexpr std::string_view kNoteTextName = "Note Text";
std::string_view FieldColumnName(int field);

// A name fit for properties and keys: "Last Name" -> "LAST-NAME".
struct FieldKey {
  char text[16];
};
FieldKey PropertyName(int field);
