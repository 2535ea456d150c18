// The lines of a mailing label, for a record that numbrix /L prints (a
// last name and a street) or one with a company: the person's name (with
// the title the name heading gives it), the company, the street lines and
// "City, ST 12345" of the parts there are ("Paris 75011", "Town"). A
// street is split at every carriage return, where /L splits it at the
// first. With notes, the phone and the note's lines follow, for the
// renderer to place as far as the label holds them.
//
// A line is a few byte pieces of the record's own texts and fixed
// separators, still in the phonebook's code page: nothing is copied.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "export/contact.h"
#include "phonebook/format.h"

constexpr int kMaxLinePieces = 9;  // a name: five parts and the blanks between
// More lines than the smallest font puts on any sheet's label; the last
// street line takes what is left of a street with more.
constexpr int kMaxLabelLines = 40;

struct LabelLine {
  ByteSpan pieces[kMaxLinePieces];
  int count = 0;
};

struct LabelLines {
  LabelLine lines[kMaxLabelLines];
  int count = 0;
  int addressCount = 0;  // lines before the phone and note lines
};

bool MakesLabel(const Contact& contact);

// Fills `out` with the label of `contact`; false (and no lines) when the
// record makes no label.
bool BuildLabelLines(const Contact& contact, bool withNotes, LabelLines& out);

// A label's lines decoded, for the renderer: `text` keeps its capacity
// from label to label.
struct DecodedLabel {
  std::string text;
  std::string_view lines[kMaxLabelLines];
  int count = 0;
  int addressCount = 0;
};

// Decodes every piece with `decode(ByteSpan piece, std::string& out)`, which
// appends the piece's UTF-8 text to `out`. Pieces end at line ends and at
// ASCII separators, so a single-byte code page decodes piece by piece.
template <class Decode>
void DecodeLabel(const LabelLines& label, Decode&& decode, DecodedLabel& out) {
  out.text.clear();
  size_t ends[kMaxLabelLines];
  for (int i = 0; i < label.count; ++i) {
    for (int p = 0; p < label.lines[i].count; ++p) decode(label.lines[i].pieces[p], out.text);
    ends[i] = out.text.size();
  }
  for (int i = 0; i < label.count; ++i) {
    size_t begin = i == 0 ? 0 : ends[i - 1];
    out.lines[i] = std::string_view(out.text).substr(begin, ends[i] - begin);
  }
  out.count = label.count;
  out.addressCount = label.addressCount;
}
