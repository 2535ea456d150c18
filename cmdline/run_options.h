// What the command line selected: the mode that chooses the job, and what
// the job is asked to do. The parser fills it and the driver reads it.
#pragma once

#include <cstdint>

#include "base/short_string.h"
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

// A common slip in a command line that still runs as typed, as on DOS; the
// driver words it as a warning on standard error.
enum class SlipKind : uint8_t {
  kStrayLetters,   // a known switch with letters after it, which are ignored
  kUnquotedLimit,  // a name the job does not use: a limit typed without its quotes?
  kDashedSwitch,   // a name the job does not use that is a switch with "-" for "/"
  kOptionWord,     // --help, -h or --version past the first word, taken as a name
  kLongHighLimit,  // a high limit of 8 characters or more: not filled, so longer keys fall outside
};
// What a name word is taken as.
enum class NameRole : uint8_t { kUnused, kSecondInput, kOutput };

struct Slip {
  SlipKind kind = SlipKind::kStrayLetters;
  uint8_t word = 0;  // 1 to 5: the word it is in
  NameRole role = NameRole::kUnused;
  // kStrayLetters: the word as it is read ("/D" of "/DX"); kDashedSwitch:
  // the switch ("/D" of "-D"); kLongHighLimit: the limit as it selects.
  ShortString taken;
  ShortString typed;  // kLongHighLimit: the limit whole, upper-cased, in the code page
};
constexpr int kMaxSlips = 10;  // two a word at most: stray letters and a long high limit

// What the parser hands the driver: the job's request (the three names and
// the options), its mode, the switches it did not know and the slips it saw.
struct ParsedCommand : JobRequest {
  OutputMode mode = OutputMode::kListMainFields;
  uint8_t unknownSwitches = 0;  // bit n: word n + 1 is a switch the program does not know
  uint8_t slipCount = 0;
  Slip slips[kMaxSlips];
};
