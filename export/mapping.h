// How a record's fields map onto the standard properties of the formats,
// shared by every writer so that all formats carry the same contact.
//
// A field marked exact travels in a standard property that holds its text
// unchanged (N, ORG, EMAIL, ADR components); every other field with text
// also travels in a property of its own (X-NUMBRIX-..., a column, a key, a
// description line), so the phonebook's texts all survive the trip.
#pragma once

#include <cstdint>

#include "export/contact.h"
#include "export/uid.h"  // MakeUid, for every writer
#include "phonebook/format.h"

// Whether the field's text is carried unchanged by a standard property.
extern const bool kExactField[kFieldCount + 1];

// A phone the cards list as TEL: its field, its extension field (0: none)
// and what kind of number it is.
enum class PhoneKind : uint8_t { kVoice, kFax, kTelex, kContact };
struct PhoneMapping {
  int field;
  int extension;
  PhoneKind kind;
};
extern const PhoneMapping kPhones[6];

// The formatted name: first and last name; else the company; else the index
// heading; else the name heading; else the Index field. Sets one or two
// spans (second empty when one is enough); all empty when nothing is left.
void ChooseFormattedName(const Contact& contact, Bytes& first, Bytes& second);

// A name fit for properties and keys: "Last Name" -> "LAST-NAME".
struct FieldKey {
  char text[16];
};
FieldKey PropertyName(int field);
