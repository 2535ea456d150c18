// The columns of the three CSV layouts by name, and a row of each to a
// record's texts: numbrix-export's own CSV holds every text as it is; the
// address-book layouts show them as the importers do and go through the
// same way back as a card (export/mapping_back.h).
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "export/csv_reader.h"
#include "export/mapping.h"

namespace {

enum Kind : uint8_t {
  kUnread,
  kIgnored,  // says again what other columns say (Google's formatted address)
  kSlot,     // a text of the record as it is; number: the slot
  kUid,
  kGiven, kAdditional, kFamily, kPrefix, kSuffix, kCompany, kNote,
  kEmail,       // number: which
  kPhoneLabel,  // number: which
  kPhoneValue,
  kStreet, kCity, kRegion, kPostalCode,  // number: the address (Outlook: 1 business, 2 home)
  kAddressOther,
  kRelation,
  kCustomLabel, kCustomValue,
  kFax,  // Outlook's, number 1 business, 2 home
  kTelex,
};

bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

struct Named {
  std::string_view name;
  Kind kind;
  uint8_t number = 0;
};

// A text of the record by its column name in numbrix-export's CSV.
CsvColumn OwnColumn(std::string_view name) {
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (Same(name, SlotName(slot))) return {kSlot, static_cast<uint8_t>(slot)};
  if (Same(name, "UID")) return {kUid, 0};
  return {};
}

// "Phone 3 - Value": the word before the number, the number, the part after " - ".
bool Numbered(std::string_view name, std::string_view word, std::string_view part, uint8_t& number) {
  if (name.size() < word.size() + 2 || !Same(name.substr(0, word.size()), word) || name[word.size()] != ' ')
    return false;
  size_t i = word.size() + 1, n = 0;
  unsigned value = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && n < 3) value = value * 10 + unsigned(name[i++] - '0'), ++n;
  if (n == 0 || value == 0 || value > 255) return false;
  number = static_cast<uint8_t>(value);
  return name.substr(i).size() == part.size() + 3 && Same(name.substr(i, 3), " - ") && Same(name.substr(i + 3), part);
}

CsvColumn GoogleColumn(std::string_view name) {
  static constexpr Named kNames[] = {
      {"First Name", kGiven}, {"Given Name", kGiven}, {"Middle Name", kAdditional}, {"Additional Name", kAdditional},
      {"Last Name", kFamily}, {"Family Name", kFamily}, {"Name Prefix", kPrefix}, {"Name Suffix", kSuffix},
      {"Organization Name", kCompany}, {"Organization 1 - Name", kCompany}, {"Notes", kNote}, {"Name", kIgnored},
  };
  for (const Named& n : kNames)
    if (Same(name, n.name)) return {n.kind, n.number};
  static constexpr Named kNumbered[] = {
      {"E-mail", kEmail}, {"Phone", kPhoneLabel}, {"Phone", kPhoneValue}, {"Relation", kRelation},
      {"Custom Field", kCustomLabel}, {"Custom Field", kCustomValue}, {"Address", kStreet}, {"Address", kCity},
      {"Address", kRegion}, {"Address", kPostalCode}, {"Address", kIgnored}, {"Address", kIgnored},
      {"E-mail", kIgnored}, {"Phone", kPhoneLabel}, {"Relation", kIgnored},
  };
  static constexpr std::string_view kParts[] = {"Value", "Label", "Value", "Value", "Label", "Value", "Street", "City",
                                                "Region", "Postal Code", "Formatted", "Label", "Label", "Type", "Label"};
  uint8_t number = 0;
  for (size_t i = 0; i < std::size(kNumbered); ++i)
    if (Numbered(name, kNumbered[i].name, kParts[i], number)) return {kNumbered[i].kind, number};
  for (std::string_view part : {"Country", "PO Box", "Extended Address"})
    if (Numbered(name, "Address", part, number)) return {kAddressOther, number};
  return {};
}

CsvColumn OutlookColumn(std::string_view name) {
  static constexpr Named kNames[] = {
      {"First Name", kGiven}, {"Middle Name", kAdditional}, {"Last Name", kFamily}, {"Title", kPrefix},
      {"Suffix", kSuffix}, {"Company", kCompany}, {"Notes", kNote}, {"E-mail Address", kEmail, 1},
      {"Business Street", kStreet, 1}, {"Business City", kCity, 1}, {"Business State", kRegion, 1},
      {"Business Postal Code", kPostalCode, 1}, {"Home Street", kStreet, 2}, {"Home City", kCity, 2},
      {"Home State", kRegion, 2}, {"Home Postal Code", kPostalCode, 2}, {"Business Phone", kPhoneValue, 1},
      {"Home Phone", kPhoneValue, 2}, {"Business Fax", kFax, 1}, {"Home Fax", kFax, 2}, {"Telex", kTelex},
  };
  for (const Named& n : kNames)
    if (Same(name, n.name)) return {n.kind, n.number};
  return OwnColumn(name);  // the exact texts the export adds (Index, Phone1 ... UID)
}

CsvColumn Classify(CsvLayout layout, std::string_view name) {
  return layout == CsvLayout::kGoogle ? GoogleColumn(name) : layout == CsvLayout::kOutlook ? OutlookColumn(name) : OwnColumn(name);
}

// numbrix-export's guard against formulas, a quote before such a text, taken
// off, in its own CSV and in the importers' (whose importers keep the quote).
std::string_view Unguarded(std::string_view cell) {
  if (cell.size() < 2 || cell[0] != '\'') return cell;
  const char c = cell[1];
  const bool guarded = c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\n' || c == '\r' || c == '\'';
  return guarded ? cell.substr(1) : cell;
}

// Google puts several values in one cell parted by " ::: "; the first is
// the contact's, the others stay.
std::string_view FirstValue(std::string_view cell, MappedContact& m, std::string_view what) {
  const size_t at = cell.find(" ::: ");
  if (at == std::string_view::npos) return cell;
  AddLeftover(m, what, cell.substr(at + 5));
  return cell.substr(0, at);
}

// A row shorter than the header says nothing of the columns it lacks.
int Columns(const CsvReader& r) { return std::min(r.columnCount, r.cellCount); }

void MapOwnRow(const CsvReader& r, MappedContact& m) {
  for (int c = 0; c < Columns(r); ++c) {
    const CsvColumn col = r.columns[c];
    const std::string_view cell = Unguarded(Cell(r, c));
    if (col.kind == kSlot) SetSlot(m, col.number, cell);
    else if (col.kind == kUid) m.uid = cell;
    else if (!cell.empty()) AddLeftover(m, ColumnName(r, c), cell);
  }
}

// A phone label of Google's own, or one the export writes, for a kind of number.
enum class Label : uint8_t { kVoice, kFax, kTelex, kPerson };
Label LabelKind(std::string_view label) {
  if (label.empty()) return Label::kVoice;
  for (std::string_view voice : {"Work", "Home", "Mobile", "Main", "Other", "Pager", "Google Voice"})
    if (Same(label, voice)) return Label::kVoice;
  if (Same(label, "Telex")) return Label::kTelex;
  for (std::string_view fax : {"Fax", "Work Fax", "Home Fax", "Other Fax"})
    if (Same(label, fax)) return Label::kFax;
  return Label::kPerson;
}

// A phone number's cell, by its label: the fax, the telex, a person's, a
// voice number, or past what the record holds, a leftover.
void TakePhone(CsvLayout layout, std::string_view label, std::string_view name, uint8_t n, std::string_view cell,
               ShownContact& shown, MappedContact& m) {
  cell = FirstValue(cell, m, name);
  const Label kind = layout == CsvLayout::kGoogle ? LabelKind(label) : Label::kVoice;
  if (kind == Label::kFax && shown.fax.empty()) shown.fax = cell;
  else if (kind == Label::kTelex && shown.telex.empty()) shown.telex = cell;
  else if (kind == Label::kPerson && shown.personCount < kMaxShownPhones)
    shown.persons[shown.personCount++] = {cell, label, name, n >= 4 && n <= 6 ? n - 3 : 0};
  else if ((kind == Label::kVoice) && shown.voiceCount < kMaxShownPhones) shown.voice[shown.voiceCount++] = {cell, {}, name};
  else AddLeftover(m, name, cell);
}

// Relation `n`'s cell: the export's relation k is contact person k.
void TakeRelation(uint8_t n, std::string_view cell, ShownContact& shown) {
  shown.relatedShown = true;
  if (n >= 1 && n <= 3) {
    const int slot = FieldSlot(16 + 3 * (n - 1));
    shown.extras[slot] = cell;
    shown.extrasGiven |= uint32_t{1} << slot;
  }
  if (!cell.empty() && shown.relatedCount < kMaxShownRelated) shown.related[shown.relatedCount++] = cell;
}

// A custom field's cell: a field of the record by its label, the UID, or a leftover.
void TakeCustom(std::string_view label, std::string_view name, std::string_view cell, ShownContact& shown,
                MappedContact& m) {
  const CsvColumn own = OwnColumn(label);
  if (own.kind == kSlot) {
    shown.extras[own.number] = cell;
    shown.extrasGiven |= uint32_t{1} << own.number;
  } else if (own.kind == kUid) {
    m.uid = cell;
  } else if (!cell.empty()) {
    AddLeftover(m, label.empty() ? name : label, cell);
  }
}

void MapAddressBookRow(const CsvReader& r, MappedContact& m) {
  ShownContact shown;
  shown.personsShown = r.layout == CsvLayout::kGoogle;
  std::string_view phoneLabels[kCsvMaxColumns / 2];
  std::string_view customLabels[kCsvMaxColumns / 2];
  std::string_view street[3], city[3], region[3], postal[3];
  for (int c = 0; c < Columns(r); ++c) {
    const CsvColumn col = r.columns[c];
    const std::string_view cell = Unguarded(Cell(r, c));
    if (col.kind == kPhoneLabel && col.number < std::size(phoneLabels)) phoneLabels[col.number] = cell;
    if (col.kind == kCustomLabel && col.number < std::size(customLabels)) customLabels[col.number] = cell;
  }
  for (int c = 0; c < Columns(r); ++c) {
    const CsvColumn col = r.columns[c];
    const std::string_view name = ColumnName(r, c);
    std::string_view cell = Unguarded(Cell(r, c));
    const uint8_t n = col.number;
    switch (col.kind) {
      case kGiven: shown.given = cell, shown.hasName = true; break;
      case kAdditional: shown.additional = cell, shown.hasName = true; break;
      case kFamily: shown.family = cell, shown.hasName = true; break;
      case kPrefix: shown.prefix = cell, shown.hasName = true; break;
      case kSuffix: shown.suffix = cell, shown.hasName = true; break;
      case kCompany: shown.company = cell; break;
      case kNote: shown.note = cell; break;
      case kEmail:
        if (n == 1) shown.email = FirstValue(cell, m, name);
        else if (!cell.empty()) AddLeftover(m, name, cell);
        break;
      case kStreet: case kCity: case kRegion: case kPostalCode:
        if (n >= 1 && n <= 2) (col.kind == kStreet ? street : col.kind == kCity ? city : col.kind == kRegion ? region : postal)[n] = cell;
        else if (!cell.empty()) AddLeftover(m, name, cell);
        break;
      case kPhoneValue:
        if (!cell.empty())
          TakePhone(r.layout, n < std::size(phoneLabels) ? phoneLabels[n] : std::string_view{}, name, n, cell, shown, m);
        break;
      case kFax:
        if (shown.fax.empty()) shown.fax = cell;
        else if (!cell.empty()) AddLeftover(m, name, cell);
        break;
      case kTelex: shown.telex = cell; break;
      case kRelation: TakeRelation(n, cell, shown); break;
      case kCustomValue:
        TakeCustom(n < std::size(customLabels) ? customLabels[n] : std::string_view{}, name, cell, shown, m);
        break;
      case kSlot:
        shown.extras[n] = cell;
        shown.extrasGiven |= uint32_t{1} << n;
        break;
      case kUid: m.uid = cell; break;
      case kUnread: case kAddressOther:
        if (!cell.empty()) AddLeftover(m, name, cell);
        break;
      default: break;
    }
  }
  // Outlook's business address on a company's contact, else the home one.
  const int a = street[1].empty() && city[1].empty() && region[1].empty() && postal[1].empty() ? 2 : 1;
  shown.street = street[a], shown.city = city[a], shown.state = region[a], shown.zip = postal[a];
  if (a == 1)
    for (std::string_view other : {street[2], city[2], region[2], postal[2]})
      if (!other.empty()) AddLeftover(m, "Home address", other);
  shown.organisation = !shown.company.empty() && shown.given.empty() && shown.family.empty();
  ResolveContact(shown, m);
}

}  // namespace

int ScoreLayout(const CsvReader& r, CsvLayout layout) {
  int score = 0;
  for (int c = 0; c < r.columnCount; ++c) score += Classify(layout, ColumnName(r, c)).kind >= kSlot;
  return score;
}

void NameColumns(CsvReader& r) {
  for (int c = 0; c < r.columnCount; ++c) r.columns[c] = Classify(r.layout, ColumnName(r, c));
}

bool IsGooglePersonLabel(std::string_view label) { return LabelKind(label) == Label::kPerson; }

void MapCsvRow(const CsvReader& r, MappedContact& m) {
  m = {};
  if (r.layout == CsvLayout::kNumbrix) MapOwnRow(r, m);
  else MapAddressBookRow(r, m);
}
