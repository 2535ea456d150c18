// The lines of a mailing label, as numbrix /L prints them: only a record
// with a last name and a street makes a label; "First Last", the company,
// the street lines, "City, State Zip". With notes, the phone and the note's
// lines follow, for the renderer to place as far as the label holds them.
//
// A line is a few byte pieces of the record's own texts and fixed
// separators, still in the phonebook's code page: nothing is copied.
#pragma once

#include <cstddef>

#include "export/contact.h"

constexpr int kFirstNameField = 2, kLastNameField = 3, kPhoneField = 4, kCompanyField = 6;
constexpr int kStreetField = 10, kZipField = 12, kCityField = 13, kStateField = 14;

constexpr int kMaxLinePieces = 5;
// More lines than the smallest font puts on any sheet's label; the last
// street line takes what is left of a street with more.
constexpr int kMaxLabelLines = 40;

struct LabelLine {
  Bytes pieces[kMaxLinePieces];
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

// The line's bytes one after another into `out`, as far as `capacity`
// allows; returns the line's whole length.
size_t JoinLine(const LabelLine& line, uint8_t* out, size_t capacity);
