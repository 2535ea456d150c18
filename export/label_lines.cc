#include "export/label_lines.h"

#include <algorithm>
#include <cstring>

namespace {

const uint8_t kSpace[] = {' '};
const uint8_t kCommaSpace[] = {',', ' '};

void AddPiece(LabelLine& line, Bytes piece) {
  if (!piece.empty()) line.pieces[line.count++] = piece;
}

LabelLine& NewLine(LabelLines& out) { return out.lines[out.count++] = LabelLine{}; }

// Piece after piece, with `separator` only between pieces that hold text.
void AddJoined(LabelLine& line, Bytes first, Bytes separator, Bytes second) {
  AddPiece(line, first);
  if (!first.empty() && !second.empty()) AddPiece(line, separator);
  AddPiece(line, second);
}

// Lines split at `end` (a carriage return, or CR LF for the note), up to
// `room` lines; the last line keeps whatever is left. Trailing empty lines
// are left out: they would only push the label's text apart.
void AddSplit(LabelLines& out, Bytes text, Bytes end, int room) {
  while (!text.empty() && room > 0) {
    size_t cut = text.size();
    if (room > 1)
      for (size_t i = 0; i + end.size() <= text.size(); ++i)
        if (std::memcmp(text.data() + i, end.data(), end.size()) == 0) {
          cut = i;
          break;
        }
    AddPiece(NewLine(out), text.first(cut));
    text = text.subspan(cut == text.size() ? cut : cut + end.size());
    --room;
  }
  while (out.count > 0 && out.lines[out.count - 1].count == 0) --out.count;
}

}  // namespace

bool MakesLabel(const Contact& contact) {
  return !contact.fields[kLastNameField].empty() && !contact.fields[kStreetField].empty();
}

bool BuildLabelLines(const Contact& contact, bool withNotes, LabelLines& out) {
  static const uint8_t kCr[] = {'\r'}, kCrLf[] = {'\r', '\n'};
  const Bytes* f = contact.fields;
  out.count = out.addressCount = 0;
  if (!MakesLabel(contact)) return false;

  AddJoined(NewLine(out), f[kFirstNameField], kSpace, f[kLastNameField]);
  if (!f[kCompanyField].empty()) AddPiece(NewLine(out), f[kCompanyField]);
  // One line is kept back for the city.
  AddSplit(out, f[kStreetField], kCr, kMaxLabelLines - out.count - 1);
  if (!f[kCityField].empty()) {
    LabelLine& city = NewLine(out);
    AddPiece(city, f[kCityField]);
    Bytes stateZip[] = {f[kStateField], f[kZipField]};
    if (!stateZip[0].empty() || !stateZip[1].empty()) {
      AddPiece(city, stateZip[0].empty() ? Bytes(kSpace) : Bytes(kCommaSpace));
      AddJoined(city, stateZip[0], kSpace, stateZip[1]);
    }
  }
  out.addressCount = out.count;

  if (withNotes && !contact.note.empty()) {
    if (!f[kPhoneField].empty() && out.count < kMaxLabelLines) AddPiece(NewLine(out), f[kPhoneField]);
    AddSplit(out, contact.note, kCrLf, kMaxLabelLines - out.count);
  }
  return true;
}

size_t JoinLine(const LabelLine& line, uint8_t* out, size_t capacity) {
  size_t length = 0;
  for (int i = 0; i < line.count; ++i) {
    Bytes piece = line.pieces[i];
    if (length < capacity) std::memcpy(out + length, piece.data(), std::min(piece.size(), capacity - length));
    length += piece.size();
  }
  return length;
}
