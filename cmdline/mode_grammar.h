// How the command line names a mode: the switches that select it, what each
// reads after its letters, and where the mode's output phonebook is named.
// Each row of the command table holds its mode's grammar; the parser reads
// nothing else of the table, so a new mode is a new row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "cmdline/run_options.h"

// Where a mode's output phonebook is named, if it writes one.
enum class OutputName : uint8_t {
  kNone,       // a report on standard output alone
  kThirdName,  // the third name of the command line (the merge)
  kDerived,    // the second name, or the first with NEW after its point
};

// What a switch reads after its letters; the rest of the word is ignored.
enum class SwitchTail : uint8_t {
  kNothing,
  kLimits,         // quoted limits and a #n key field attached to the word
  kSpacing,        // the label spacing: the digits, 2 when there are none
  kSpacingLimits,  // the label spacing, then attached limits
  kCaseField,      // digits: the one text item changed (1, 2 or 6); none: every text item
};

// One spelling of a switch: the letters after the "/", upper-case. A word
// takes the switch whose letters are the longest that begin it.
struct Switch {
  std::string_view letters;
  SwitchTail tail = SwitchTail::kNothing;
  bool withNotes = false;  // labels are followed by the note
  bool notesOnly = false;  // only records that carry a note
  bool keepsMode = false;  // sets its options alone, whatever mode is chosen
  // What the shell completions say of it; none for a second spelling, which
  // they do not offer.
  std::string_view summary = {};
};

struct ModeGrammar {
  OutputMode mode;
  OutputName output = OutputName::kNone;
  std::span<const Switch> switches = {};
};

inline bool WritesOutput(const ModeGrammar& grammar) { return grammar.output != OutputName::kNone; }
