// CSV for two address-book importers that map columns by their own names.
//
// The names are those the importers' own exports use, which their import
// pages tell users to follow:
//   Google Contacts: "Import contacts", support.google.com/contacts/answer/1069522
//     (a CSV laid out as the file of "Export > Google CSV": First Name,
//     Middle Name, Last Name, Name Prefix, Name Suffix, Organization Name,
//     Notes, E-mail 1 - Label/Value, Phone 1 - Label/Value, Address 1 -
//     Label/Street/City/Region/Postal Code, Relation 1 - Label/Value,
//     Custom Field 1 - Label/Value ...);
//   Outlook: "Create or edit .csv files to import into Outlook",
//     support.microsoft.com/office/4518d70d-8fe9-46ad-94fa-1494247193c7
//     (its sample file: First Name, Middle Name, Last Name, Title, Suffix,
//     Company, Business Street/City/State/Postal Code, Home Street ...,
//     Business Phone, Home Phone, Business Fax, Home Fax, Telex, E-mail
//     Address, Notes).
// Notes is the record's note. A text the importer has no place for goes in
// a column of its own (Google: a custom field labelled by the field's
// name, only when the other columns do not give it back; Outlook: a column
// of that name, to map by hand), so nothing is lost. A cell a spreadsheet would run as a formula is guarded as in csv:
// the file is often opened in one on its way to the importer.
#include "export/csv_reader.h"
#include "export/formats.h"
#include "export/mapping.h"

namespace {

// Where a cell's text comes from: a field 1 to 24, or one of these.
enum Source : uint8_t {
  kNone = 0,
  kNote = kFieldCount + 1, kIndexHeading, kNameHeading, kPhoneHeading,  // the record's note, headings
  kPrefix, kAdditional, kSuffix,                              // the name heading's extra words
  kUidText,
};

enum class Cell : uint8_t {
  kText,       // the source's text; with `other`, "text ext. other"
  kWorkText,   // ... only in a record with a company
  kHomeText,   // ... only in one without
  kLabel,      // when the source has text: `work` with a company, else `home`
  kOtherText,  // when the source has text: the text of `other` (a person's name)
  kCustomLabel,  // a custom field's: `work` when its text is not held (below)
  kCustomText,   // ... and the text
};

struct Column {
  std::string_view name;
  Cell cell;
  uint8_t source;
  uint8_t other = 0;
  std::string_view work = {}, home = {};
};

// Google custom fields: a label cell naming the text, then its value.
#define NUMBRIX_CUSTOM(n, label, source)                                           \
  {"Custom Field " #n " - Label", Cell::kCustomLabel, source, 0, label, label}, \
  {"Custom Field " #n " - Value", Cell::kCustomText, source}

constexpr Column kGoogle[] = {
    {"First Name", Cell::kText, kFirstNameField},
    {"Middle Name", Cell::kText, kAdditional},
    {"Last Name", Cell::kText, kLastNameField},
    {"Name Prefix", Cell::kText, kPrefix},
    {"Name Suffix", Cell::kText, kSuffix},
    {"Organization Name", Cell::kText, kCompanyField},
    {"Notes", Cell::kText, kNote},
    {"E-mail 1 - Label", Cell::kLabel, kEmailField, 0, "Work", ""},
    {"E-mail 1 - Value", Cell::kText, kEmailField},
    {"Phone 1 - Label", Cell::kLabel, kPhoneField, 0, "Work", ""},
    {"Phone 1 - Value", Cell::kText, kPhoneField, kExtnField},
    {"Phone 2 - Label", Cell::kLabel, kFaxField, 0, "Work Fax", "Fax"},
    {"Phone 2 - Value", Cell::kText, kFaxField},
    {"Phone 3 - Label", Cell::kLabel, kTelexField, 0, "Telex", "Telex"},
    {"Phone 3 - Value", Cell::kText, kTelexField},
    {"Phone 4 - Label", Cell::kOtherText, kPhone1Field, kContact1Field},
    {"Phone 4 - Value", Cell::kText, kPhone1Field, kExtn1Field},
    {"Phone 5 - Label", Cell::kOtherText, kPhone2Field, kContact2Field},
    {"Phone 5 - Value", Cell::kText, kPhone2Field, kExtn2Field},
    {"Phone 6 - Label", Cell::kOtherText, kPhone3Field, kContact3Field},
    {"Phone 6 - Value", Cell::kText, kPhone3Field, kExtn3Field},
    {"Address 1 - Label", Cell::kLabel, kStreetField, 0, "Work", ""},
    {"Address 1 - Street", Cell::kText, kStreetField},
    {"Address 1 - City", Cell::kText, kCityField},
    {"Address 1 - Region", Cell::kText, kStateField},
    {"Address 1 - Postal Code", Cell::kText, kZipField},
    {"Relation 1 - Label", Cell::kLabel, kContact1Field, 0, "Contact", "Contact"},
    {"Relation 1 - Value", Cell::kText, kContact1Field},
    {"Relation 2 - Label", Cell::kLabel, kContact2Field, 0, "Contact", "Contact"},
    {"Relation 2 - Value", Cell::kText, kContact2Field},
    {"Relation 3 - Label", Cell::kLabel, kContact3Field, 0, "Contact", "Contact"},
    {"Relation 3 - Value", Cell::kText, kContact3Field},
    NUMBRIX_CUSTOM(1, "Index", kIndexField),
    NUMBRIX_CUSTOM(2, "Phone", kPhoneField),
    NUMBRIX_CUSTOM(3, "Extn", kExtnField),
    NUMBRIX_CUSTOM(4, "Num", kNumField),
    NUMBRIX_CUSTOM(5, "Notes Field", kNotesField),
    NUMBRIX_CUSTOM(6, "Phone1", kPhone1Field),
    NUMBRIX_CUSTOM(7, "Extn1", kExtn1Field),
    NUMBRIX_CUSTOM(8, "Phone2", kPhone2Field),
    NUMBRIX_CUSTOM(9, "Extn2", kExtn2Field),
    NUMBRIX_CUSTOM(10, "Phone3", kPhone3Field),
    NUMBRIX_CUSTOM(11, "Extn3", kExtn3Field),
    NUMBRIX_CUSTOM(12, "Index Heading", kIndexHeading),
    NUMBRIX_CUSTOM(13, "Name Heading", kNameHeading),
    NUMBRIX_CUSTOM(14, "Phone Heading", kPhoneHeading),
    NUMBRIX_CUSTOM(15, "UID", kUidText),
};
#undef NUMBRIX_CUSTOM

constexpr Column kOutlook[] = {
    {"First Name", Cell::kText, kFirstNameField},
    {"Middle Name", Cell::kText, kAdditional},
    {"Last Name", Cell::kText, kLastNameField},
    {"Title", Cell::kText, kPrefix},
    {"Suffix", Cell::kText, kSuffix},
    {"Company", Cell::kText, kCompanyField},
    {"Business Street", Cell::kWorkText, kStreetField},
    {"Business City", Cell::kWorkText, kCityField},
    {"Business State", Cell::kWorkText, kStateField},
    {"Business Postal Code", Cell::kWorkText, kZipField},
    {"Home Street", Cell::kHomeText, kStreetField},
    {"Home City", Cell::kHomeText, kCityField},
    {"Home State", Cell::kHomeText, kStateField},
    {"Home Postal Code", Cell::kHomeText, kZipField},
    {"Business Phone", Cell::kWorkText, kPhoneField, kExtnField},
    {"Home Phone", Cell::kHomeText, kPhoneField, kExtnField},
    {"Business Fax", Cell::kWorkText, kFaxField},
    {"Home Fax", Cell::kHomeText, kFaxField},
    {"Telex", Cell::kText, kTelexField},
    {"E-mail Address", Cell::kText, kEmailField},
    {"Notes", Cell::kText, kNote},
    {"Index", Cell::kText, kIndexField},
    {"Phone", Cell::kText, kPhoneField},
    {"Extn", Cell::kText, kExtnField},
    {"Num", Cell::kText, kNumField},
    {"Notes Field", Cell::kText, kNotesField},
    {"Contact1", Cell::kText, kContact1Field},
    {"Phone1", Cell::kText, kPhone1Field},
    {"Extn1", Cell::kText, kExtn1Field},
    {"Contact2", Cell::kText, kContact2Field},
    {"Phone2", Cell::kText, kPhone2Field},
    {"Extn2", Cell::kText, kExtn2Field},
    {"Contact3", Cell::kText, kContact3Field},
    {"Phone3", Cell::kText, kPhone3Field},
    {"Extn3", Cell::kText, kExtn3Field},
    {"Index Heading", Cell::kText, kIndexHeading},
    {"Name Heading", Cell::kText, kNameHeading},
    {"Phone Heading", Cell::kText, kPhoneHeading},
    {"UID", Cell::kText, kUidText},
};

std::span<const Column> Columns(Importer importer) {
  if (importer == Importer::kGoogle) return kGoogle;
  return kOutlook;
}

struct Row {
  const Contact& contact;
  HeadingName heading;
  Uid uid;
};

ByteSpan SourceBytes(const Row& row, uint8_t source) {
  const Contact& c = row.contact;
  if (source >= 1 && source <= kFieldCount) return c.fields[source];
  switch (source) {
    case kNote: return c.note;
    case kIndexHeading: return c.indexHeading;
    case kNameHeading: return c.nameHeading;
    case kPhoneHeading: return c.phoneHeading;
    case kPrefix: return row.heading.prefix;
    case kAdditional: return row.heading.additional;
    case kSuffix: return row.heading.suffix;
    case kUidText: return {reinterpret_cast<const uint8_t*>(row.uid.text), row.uid.length};
    default: return {};
  }
}

// Whether `text` decodes to `a`, `separator`, `b` as DecodeJoined joins
// them; with `upper`, their ASCII letters in capitals.
bool DecodesTo(TextDecoder& d, ByteSpan text, ByteSpan a, std::string_view separator, ByteSpan b, bool upper) {
  const std::string_view want = DecodeJoined(d, a, separator, b);  // d.joined, which Decode leaves
  const std::string_view got = Decode(d, text);
  if (got.size() != want.size()) return false;
  for (size_t i = 0; i < got.size(); ++i) {
    const char w = upper && want[i] >= 'a' && want[i] <= 'z' ? static_cast<char>(want[i] - 32) : want[i];
    if (got[i] != w) return false;
  }
  return true;
}

// Whether "number ext. extension", split at its last " ext. " as the way
// back splits it, gives both again.
bool SplitsBack(TextDecoder& d, ByteSpan number, ByteSpan extension) {
  const size_t n = Decode(d, number).size();
  const size_t at = DecodeJoined(d, number, " ext. ", extension).rfind(" ext. ");
  return extension.empty() ? at == std::string_view::npos : at == n;
}

// Whether the other columns give the source's text back as numbrix-import
// reads a row, and a new contact's headings are made when no custom field
// says them: the number and extension from their phone (a contact
// person's when it is labelled with their name), the index heading the
// last name (else the company) in capitals, the name heading the first
// and last name (else the company), the phone heading the phone.
bool Held(TextDecoder& d, const Contact& c, uint8_t source) {
  const ByteSpan first = c.fields[kFirstNameField], last = c.fields[kLastNameField],
                 company = c.fields[kCompanyField];
  switch (source) {
    case kIndexHeading: return DecodesTo(d, c.indexHeading, last.empty() ? company : last, "", {}, true);
    case kNameHeading:
      if (first.empty() || last.empty()) return DecodesTo(d, c.nameHeading, first.empty() && last.empty() ? company : first.empty() ? last : first, "", {}, false);
      return DecodesTo(d, c.nameHeading, first, " ", last, false);
    case kPhoneHeading: return DecodesTo(d, c.phoneHeading, c.fields[kPhoneField], "", {}, false);
    default: break;
  }
  for (const PhoneMapping& phone : kPhones) {
    if (source != phone.field && (source != phone.extension || !phone.extension)) continue;
    // A contact person's phone is labelled with their name when it has a number.
    const bool shown = phone.kind == PhoneKind::kVoice ||
                       (phone.kind == PhoneKind::kContact && !c.fields[phone.field].empty() &&
                        IsGooglePersonLabel(Decode(d, c.fields[phone.person])));
    return shown && SplitsBack(d, c.fields[phone.field], c.fields[phone.extension]);
  }
  return false;
}

// The cell's text; the UID is ASCII and goes out as it is.
std::string_view CellText(ExportSink& sink, const Row& row, const Column& column) {
  const ByteSpan text = SourceBytes(row, column.source);
  const bool company = HasCompany(row.contact);
  switch (column.cell) {
    case Cell::kWorkText:
      if (!company) return {};
      break;
    case Cell::kHomeText:
      if (company) return {};
      break;
    case Cell::kLabel: return text.empty() ? std::string_view{} : company ? column.work : column.home;
    case Cell::kOtherText: return text.empty() ? std::string_view{} : Decode(*sink.decoder, SourceBytes(row, column.other));
    case Cell::kCustomLabel:
      return text.empty() || Held(*sink.decoder, row.contact, column.source) ? std::string_view{} : column.work;
    case Cell::kCustomText:
      if (Held(*sink.decoder, row.contact, column.source)) return {};
      break;
    case Cell::kText: break;
  }
  if (column.source == kUidText) return {row.uid.text, row.uid.length};
  if (column.other) return DecodeJoined(*sink.decoder, text, " ext. ", SourceBytes(row, column.other));
  return Decode(*sink.decoder, text);
}

}  // namespace

void WriteImporterCsvHead(Importer importer, ExportSink& sink) {
  ByteOut& out = *sink.out;
  if (sink.bom) Put(out, "\xEF\xBB\xBF");
  bool first = true;
  for (const Column& column : Columns(importer)) {
    if (!first) PutByte(out, ',');
    Put(out, column.name);
    first = false;
  }
  Put(out, "\r\n");
}

void WriteImporterCsv(Importer importer, ExportSink& sink, const Contact& c) {
  ByteOut& out = *sink.out;
  const Row row{c, SplitNameHeading(c), MakeUid(c)};
  bool first = true;
  for (const Column& column : Columns(importer)) {
    if (!first) PutByte(out, ',');
    PutCsvCell(out, CellText(sink, row, column), true);
    first = false;
  }
  Put(out, "\r\n");
}
