// What the command line selected: the job, its limits and switches. The
// parser fills it and the jobs read it.
#pragma once

#include <cstdint>

#include "base/file_name.h"
#include "base/short_string.h"

enum class OutputMode : uint8_t {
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
  kHelp = 10,
};
constexpr int kModeCount = static_cast<int>(OutputMode::kHelp) + 1;

constexpr int kLimitLength = 8;

inline ShortString OpenHighLimit() {
  ShortString high;
  high.len = kLimitLength;
  for (int i = 0; i < kLimitLength; ++i) high.text[i] = 255;
  return high;
}

struct RunOptions {
  OutputMode mode = OutputMode::kListMainFields;
  ShortString rangeLow;                   // upper-cased, at most 8 bytes
  ShortString rangeHigh = OpenHighLimit();  // upper-cased, 8 bytes, 255-filled
  bool withNotes = false;                 // labels are followed by the note
  bool notesOnly = false;                 // only records with a note
  uint16_t labelSpacing = 0;              // empty lines after each label
  int16_t caseField = 0;                  // the text item a case filter changes
  int16_t keyField = 1;                   // address field the limits test
  bool allTextFields = false;             // a case filter changes items 1, 2, 6
};

// What the parser hands the driver: the three names and the options. The
// output is the third name of a merge, or the name a case change writes.
struct ParsedCommand {
  FileName first;
  FileName second;
  FileName output;
  RunOptions options;
  uint8_t unknownSwitches = 0;  // bit n: word n + 1 is a switch the program does not know
};
