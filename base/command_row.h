// A row of the command table: one mode, how the command line selects it,
// the job that runs it and what the job writes. The driver holds the table;
// the parser, the output guard and the help read it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/run_options.h"

// Where a mode's output phonebook is named, if it writes one.
enum class OutputName : uint8_t {
  kNone,       // a report on standard output alone
  kThirdName,  // the third name of the command line (the merge)
  kDerived,    // the second name, or the first with NEW after its point
};

// One line of a help page: its leading spaces and its text, or a run of
// `times` empty lines; or, with a mode, the help lines of that mode's row.
struct HelpLine {
  int spaces;
  std::string_view text;
  int times = 1;
  int mode = -1;
};

struct CommandRow;
using JobFunction = void (*)(const ParsedCommand& command, const CommandRow& row);

struct CommandRow {
  OutputMode mode;
  uint8_t switchLetter;   // the letter after '/', 0 when no switch selects it
  const char* modifiers;  // bytes after the letter that select it; "" for any other
  OutputName output;
  const char* title;      // the title box's text before the names; none for
                          // the help, which ends without the completion box
  JobFunction job;
  std::span<const HelpLine> help;  // what the help pages say of the mode
};

inline bool WritesOutput(const CommandRow& row) { return row.output != OutputName::kNone; }
