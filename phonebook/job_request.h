// What a job of numbrix is asked to do: the phonebooks the command line
// names, the records it selects and the switches that shape the output.
// The command line fills it; the jobs read it.
#pragma once

#include <cstdint>

#include "base/file_name.h"
#include "phonebook/selection.h"

struct JobOptions {
  Selection selection;
  bool withNotes = false;     // labels are followed by the note
  uint16_t labelSpacing = 0;  // empty lines after each label
  int16_t caseField = 0;      // the text item a case filter changes
  bool allTextFields = false; // a case filter changes items 1, 2, 6
};

// The output is the third name of a merge, or the name a case change writes.
struct JobRequest {
  FileName first;
  FileName second;
  FileName output;
  JobOptions options;
};
