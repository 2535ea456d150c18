#include "export/label_lines.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "export/mapping.h"

namespace {

const uint8_t kSpace[] = {' '};
const uint8_t kCommaSpace[] = {',', ' '};

void AddPiece(LabelLine& line, ByteSpan piece) {
  if (!piece.empty()) line.pieces[line.count++] = piece;
}

LabelLine& NewLine(LabelLines& out) { return out.lines[out.count++] = LabelLine{}; }

// Lines split at `end` (a carriage return, or CR LF for the note), up to
// `room` lines; the last line keeps whatever is left. A street keeps its
// empty lines, as /L prints them; a note's trailing empty lines are left
// out, as they would only take the place of the lines after them.
void AddSplit(LabelLines& out, ByteSpan text, ByteSpan end, int room, bool dropTrailingEmpty) {
  while (!text.empty() && room > 0) {
    size_t cut = text.size();
    if (room > 1)
      for (size_t i = 0; i + end.size() <= text.size(); ++i)
        if (std::memcmp(text.data() + i, end.data(), end.size()) == 0) {
          cut = i;
          break;
        }
    bool last = cut == text.size();
    AddPiece(NewLine(out), text.first(cut));
    text = text.subspan(last ? cut : cut + end.size());
    --room;
    if (!last && text.empty() && room > 0 && !dropTrailingEmpty) NewLine(out);  // "A\r": "A" and ""
  }
  if (dropTrailingEmpty)
    while (out.count > 0 && out.lines[out.count - 1].count == 0) --out.count;
}

}  // namespace

namespace {

// The label of /L: a last name and a street.
bool AddressesPerson(const ByteSpan* f) { return !f[kLastNameField].empty() && !f[kStreetField].empty(); }

// Pieces with one blank between those that are not empty.
void AddWords(LabelLine& line, std::initializer_list<ByteSpan> words) {
  for (ByteSpan word : words) {
    if (word.empty()) continue;
    if (line.count > 0) AddPiece(line, kSpace);
    AddPiece(line, word);
  }
}

// The person's name as the envelope shows it: the name heading where it
// holds the first and last name with a title or more around them ("Dr.
// Alan Hughes"), given name first; else the first and last name.
void AddName(const Contact& contact, LabelLine& line) {
  const ByteSpan first = contact.fields[kFirstNameField], last = contact.fields[kLastNameField];
  HeadingName heading = SplitNameHeading(contact);
  if (heading.whole.empty())
    AddWords(line, {first, last});
  else if (!heading.familyFirst)
    AddWords(line, {heading.whole});
  else
    AddWords(line, {heading.prefix, heading.additional, first, last, heading.suffix});
}

// "City, ST 12345", "Paris 75011", "Town": the parts there are, the comma
// only between a city and a state.
void AddCityLine(const ByteSpan* f, LabelLines& out) {
  const ByteSpan city = f[kCityField], state = f[kStateField], zip = f[kZipField];
  if (city.empty() && state.empty() && zip.empty()) return;
  LabelLine& line = NewLine(out);
  AddPiece(line, city);
  if (!city.empty() && !state.empty()) AddPiece(line, kCommaSpace);
  AddPiece(line, state);
  AddWords(line, {zip});
}

}  // namespace

bool MakesLabel(const Contact& contact) {
  return AddressesPerson(contact.fields) || !contact.fields[kCompanyField].empty();
}

bool BuildLabelLines(const Contact& contact, bool withNotes, LabelLines& out) {
  static const uint8_t kCr[] = {'\r'}, kCrLf[] = {'\r', '\n'};
  const ByteSpan* f = contact.fields;
  out.count = out.addressCount = 0;
  if (!MakesLabel(contact)) return false;

  // The person above the firm, whether or not the record has a street.
  if (!f[kFirstNameField].empty() || !f[kLastNameField].empty()) AddName(contact, NewLine(out));
  if (!f[kCompanyField].empty()) AddPiece(NewLine(out), f[kCompanyField]);
  // One line is kept back for the city.
  AddSplit(out, f[kStreetField], kCr, kMaxLabelLines - out.count - 1, false);
  AddCityLine(f, out);
  out.addressCount = out.count;

  if (withNotes && !contact.note.empty()) {
    if (!f[kPhoneField].empty() && out.count < kMaxLabelLines) AddPiece(NewLine(out), f[kPhoneField]);
    AddSplit(out, contact.note, kCrLf, kMaxLabelLines - out.count, true);
  }
  return true;
}
