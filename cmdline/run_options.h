// What the command line selected: the mode that chooses the job, and what
// the job is asked to do. The parser fills it and the driver reads it.
#pragma once

#include <cstdint>

#include "phonebook/job_request.h"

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

// What the parser hands the driver: the job's request (the three names and
// the options), its mode, and the switches it did not know.
struct ParsedCommand : JobRequest {
  OutputMode mode = OutputMode::kListMainFields;
  uint8_t unknownSwitches = 0;  // bit n: word n + 1 is a switch the program does not know
};
