// What the command line selected: the job, its limits and switches.
#pragma once

#include <cstdint>

#include "app/short_string.h"

enum OutputMode : uint8_t {
  kListMainFields = 0,
  kMerge = 1,
  kLabels = 2,
  kDumpVertical = 3,
  kDumpComma = 4,
  kDumpSpace = 5,
  kUpperCase = 6,
  kLowerCase = 7,
  kFirstWordCase = 8,
  kInitialCaps = 9,
};

constexpr int kLimitLength = 8;

inline ShortString OpenHighLimit() {
  ShortString high;
  high.len = kLimitLength;
  for (int i = 0; i < kLimitLength; ++i) high.text[i] = 255;
  return high;
}

struct RunOptions {
  uint8_t mode = kListMainFields;
  ShortString rangeLow;                   // upper-cased, at most 8 bytes
  ShortString rangeHigh = OpenHighLimit();  // upper-cased, 8 bytes, 255-filled
  bool withNotes = false;                 // labels are followed by the note
  bool notesOnly = false;                 // only records with a note
  uint16_t labelSpacing = 0;              // empty lines after each label
  int16_t caseField = 0;                  // the text item a case filter changes
  int16_t keyField = 1;                   // address field the limits test
  bool allTextFields = false;             // a case filter changes items 1, 2, 6
};

// A file name from the command line. Titles show it upper-cased and the name
// check compares it so; the disk is asked for it as the user typed it.
struct FileName {
  ShortString shown;
  ShortString typed;
};
