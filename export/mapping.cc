#include "export/mapping.h"

#include <cstdio>
#include <cstring>

const bool kExactField[kFieldCount + 1] = {
    false,
    false,  // Index
    true,   // First Name: N given
    true,   // Last Name: N family
    false,  // Phone (TEL joins it with Extn)
    false,  // Extn
    true,   // Company: ORG
    false,  // Telex
    false,  // Fax
    true,   // EMail: EMAIL
    true,   // Street: ADR street
    false,  // Num
    true,   // Zip: ADR postal code
    true,   // City: ADR locality
    true,   // State: ADR region
    false,  // Notes (NOTE joins it with the note text)
    false, false, false, false, false, false, false, false, false,  // the three contacts
};

const PhoneMapping kPhones[6] = {
    {kPhoneField, kExtnField, PhoneKind::kVoice}, {kFaxField, 0, PhoneKind::kFax},
    {kTelexField, 0, PhoneKind::kTelex},           {17, 18, PhoneKind::kContact},
    {20, 21, PhoneKind::kContact},       {23, 24, PhoneKind::kContact},
};

void ChooseFormattedName(const Contact& c, Bytes& first, Bytes& second) {
  first = c.fields[kFirstNameField];
  second = c.fields[kLastNameField];
  if (!first.empty() || !second.empty()) {
    if (first.empty()) std::swap(first, second);
    return;
  }
  for (Bytes candidate : {c.fields[kCompanyField], c.indexHeading, c.nameHeading, c.fields[kIndexField]}) {
    if (!candidate.empty()) {
      first = candidate;
      return;
    }
  }
}

FieldKey PropertyName(int field) {
  FieldKey key{};
  const char* name = FieldNames[field];
  size_t i = 0;
  for (; name[i] && i + 1 < sizeof key.text; ++i) {
    char c = name[i];
    key.text[i] = c == ' ' ? '-' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  key.text[i] = 0;
  return key;
}
