// The command table: one row for every mode, read by the parser (each row's
// grammar), the output guard, the driver and the help. Adding a mode is one
// row here and its job.
#pragma once

#include <array>
#include <iterator>
#include <span>

#include "casefix/rewrite.h"
#include "driver/command_row.h"
#include "driver/help.h"
#include "merge/merge.h"
#include "reports/dump.h"
#include "reports/labels.h"
#include "reports/listing.h"

namespace command_table {

inline constexpr std::string_view kCaseTitle = "Changing case of text fields for ";
inline constexpr std::string_view kDumpTitle = "Listing all fields of ";
// What a warning calls the job, in "which a dump does not use".
inline constexpr std::string_view kCaseNoun = "a case change";
inline constexpr std::string_view kDumpNoun = "a dump";

using enum SwitchTail;

// /N keeps the mode: with no other switch it lists the records with a note.
// A summary is what the shell completions show beside the switch.
inline constexpr Switch kListSwitches[] = {{.letters = "N", .withNotes = true, .notesOnly = true, .keepsMode = true,
                                            .summary = "only the records with a note"}};
inline constexpr Switch kLabelSwitches[] = {
    {.letters = "L", .tail = kSpacingLimits, .summary = "labels (a digit: empty lines between them)"},
    {.letters = "LN", .tail = kSpacingLimits, .withNotes = true, .summary = "labels, each with its phone and note"},
    {.letters = "NL", .tail = kSpacing, .withNotes = true, .notesOnly = true,
     .summary = "labels of the records with a note"}};
inline constexpr Switch kVerticalSwitches[] = {
    {.letters = "D", .tail = kLimits, .summary = "dump all fields, one a line"}};
inline constexpr Switch kCommaSwitches[] = {
    {.letters = "DC", .tail = kLimits, .summary = "dump, comma-delimited"}, {.letters = "D,", .tail = kLimits}};
inline constexpr Switch kSpaceSwitches[] = {{.letters = "DS", .tail = kLimits, .summary = "dump, in fixed columns"}};
inline constexpr Switch kUpperSwitches[] = {
    {.letters = "CU", .tail = kCaseField, .summary = "upper-case the text fields"}};
inline constexpr Switch kLowerSwitches[] = {
    {.letters = "CL", .tail = kCaseField, .summary = "lower-case the text fields"}};
inline constexpr Switch kFirstWordSwitches[] = {{.letters = "CF", .tail = kCaseField, .summary = "capital first word"}};
inline constexpr Switch kInitialsSwitches[] = {
    {.letters = "CI", .tail = kCaseField, .summary = "capital initials of every word"}};

// What the help pages say of each mode, where the pages name the mode.
inline constexpr std::string_view kListHelp = R"(            LISTING:    NUMBRIX phone.adr
)";
inline constexpr std::string_view kMergeHelp = R"(            MERGING:    NUMBRIX phone1.adr  phone2.adr  new.adr
)";
inline constexpr std::string_view kLabelsHelp = R"(            LABELS:     NUMBRIX phone.adr /L#
                          (where # is an optional number of lines
                          between labels; the default is 5)
)";
inline constexpr std::string_view kVerticalHelp = R"(            DUMPING:    NUMBRIX phone.adr /D  -- vertical list
)";
inline constexpr std::string_view kCommaHelp = R"(                                          /DC -- comma delimited list
)";
inline constexpr std::string_view kSpaceHelp = R"(                                          /DS -- space delimited list
)";
inline constexpr std::string_view kUpperHelp = R"(                        NUMBRIX phone.adr /CU  -- Uppercases all text fields
)";
inline constexpr std::string_view kLowerHelp = R"(                        NUMBRIX phone.adr /CL  -- Lowercases all text fields
)";
inline constexpr std::string_view kFirstWordHelp = R"(                        NUMBRIX phone.adr /CF  -- caps First word in all
                                                  text fields
)";
inline constexpr std::string_view kInitialsHelp = R"(                        NUMBRIX phone.adr /CI  -- Initial caps all words in
                                                  all text fields
)";

using enum OutputName;

// Row N is the row of OutputMode N; the first is the mode of a command line
// that names no other.
inline constexpr CommandRow kRows[] = {
    {{OutputMode::kListMainFields, kNone, kListSwitches}, "Listing main fields of ", ListMainFields, kListHelp,
     "a listing"},
    {{OutputMode::kMerge, kThirdName}, "Merging ", MergePhonebooks, kMergeHelp, "a merge"},
    {{OutputMode::kLabels, kNone, kLabelSwitches}, "Output labels for ", PrintLabels, kLabelsHelp, "a run of labels"},
    {{OutputMode::kDumpVertical, kNone, kVerticalSwitches}, kDumpTitle, DumpVertical, kVerticalHelp, "a dump"},
    {{OutputMode::kDumpComma, kNone, kCommaSwitches}, kDumpTitle, DumpCommaDelimited, kCommaHelp, "a dump"},
    {{OutputMode::kDumpSpace, kNone, kSpaceSwitches}, kDumpTitle, DumpSpaceDelimited, kSpaceHelp, "a dump"},
    {{OutputMode::kUpperCase, kDerived, kUpperSwitches}, kCaseTitle, ChangeToUpperCase, kUpperHelp, kCaseNoun},
    {{OutputMode::kLowerCase, kDerived, kLowerSwitches}, kCaseTitle, ChangeToLowerCase, kLowerHelp, kCaseNoun},
    {{OutputMode::kFirstWordCase, kDerived, kFirstWordSwitches}, kCaseTitle, CapitalizeFirstWords, kFirstWordHelp,
     kCaseNoun},
    {{OutputMode::kInitialCaps, kDerived, kInitialsSwitches}, kCaseTitle, CapitalizeInitials, kInitialsHelp, kCaseNoun},
    {{OutputMode::kHelp}, {}, ShowHelp, {}, {}},
};
static_assert(std::size(kRows) == kModeCount, "one row for every mode");

constexpr bool RowsInModeOrder() {
  for (int i = 0; i < kModeCount; ++i)
    if (static_cast<int>(kRows[i].grammar.mode) != i) return false;
  return true;
}
static_assert(RowsInModeOrder(), "row N is the row of mode N");

// The grammar of every row, in row order: what the parser is given.
inline constexpr std::array<ModeGrammar, kModeCount> kGrammars = [] {
  std::array<ModeGrammar, kModeCount> grammars{};
  for (int i = 0; i < kModeCount; ++i) grammars[i] = kRows[i].grammar;
  return grammars;
}();

}  // namespace command_table

constexpr std::span<const ModeGrammar> CommandGrammar() { return command_table::kGrammars; }
// The row of a mode the parser gave.
constexpr const CommandRow& RowOf(OutputMode mode) { return command_table::kRows[static_cast<size_t>(mode)]; }
