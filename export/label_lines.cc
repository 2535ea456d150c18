#include "export/label_lines.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

bool MakesLabel(const Contact& contact) {
  return AddressesPerson(contact.fields) || !contact.fields[kCompanyField].empty();
}

bool BuildLabelLines(const Contact& contact, bool withNotes, LabelLines& out) {
  static const uint8_t kCr[] = {'\r'}, kCrLf[] = {'\r', '\n'};
  const ByteSpan* f = contact.fields;
  out.count = out.addressCount = 0;
  if (!MakesLabel(contact)) return false;

  if (AddressesPerson(f)) {
    LabelLine& name = NewLine(out);
    AddPiece(name, f[kFirstNameField]);
    AddPiece(name, kSpace);
    AddPiece(name, f[kLastNameField]);
  }
  if (!f[kCompanyField].empty()) AddPiece(NewLine(out), f[kCompanyField]);
  // One line is kept back for the city.
  AddSplit(out, f[kStreetField], kCr, kMaxLabelLines - out.count - 1, false);
  if (!f[kCityField].empty()) {
    LabelLine& city = NewLine(out);
    AddPiece(city, f[kCityField]);
    AddPiece(city, kCommaSpace);
    AddPiece(city, f[kStateField]);
    AddPiece(city, kSpace);
    AddPiece(city, f[kZipField]);
  }
  out.addressCount = out.count;

  if (withNotes && !contact.note.empty()) {
    if (!f[kPhoneField].empty() && out.count < kMaxLabelLines) AddPiece(NewLine(out), f[kPhoneField]);
    AddSplit(out, contact.note, kCrLf, kMaxLabelLines - out.count, true);
  }
  return true;
}


