// The command table: one row for every mode, read by the parser, the output
// guard, the driver and the help. Adding a mode is one row here and one job.
#pragma once

#include <iterator>
#include <span>

#include "base/command_row.h"
#include "casefix/rewrite.h"
#include "driver/help.h"
#include "merge/merge.h"
#include "reports/dump.h"
#include "reports/labels.h"
#include "reports/listing.h"

namespace command_table {

inline constexpr char kCaseTitle[] = "Changing case of text fields for ";
inline constexpr char kDumpTitle[] = "Listing all fields of ";

// What the help pages say of each mode, where the pages name the mode.
inline constexpr HelpLine kListHelp[] = {{12, "LISTING:    NUMBRIX phone.adr"}};
inline constexpr HelpLine kMergeHelp[] = {{12, "MERGING:    NUMBRIX phone1.adr  phone2.adr  new.adr"}};
inline constexpr HelpLine kLabelsHelp[] = {{12, "LABELS:     NUMBRIX phone.adr /L#"},
                                    {26, "(where # is an optional number of lines"},
                                    {26, "between labels; the default is 5)"}};
inline constexpr HelpLine kVerticalHelp[] = {{12, "DUMPING:    NUMBRIX phone.adr /D  -- vertical list"}};
inline constexpr HelpLine kCommaHelp[] = {{42, "/DC -- comma delimited list"}};
inline constexpr HelpLine kSpaceHelp[] = {{42, "/DS -- space delimited list"}};
inline constexpr HelpLine kUpperHelp[] = {{24, "NUMBRIX phone.adr /CU  -- Uppercases all text fields"}};
inline constexpr HelpLine kLowerHelp[] = {{24, "NUMBRIX phone.adr /CL  -- Lowercases all text fields"}};
inline constexpr HelpLine kFirstWordHelp[] = {{24, "NUMBRIX phone.adr /CF  -- caps First word in all"},
                                       {50, "text fields"}};
inline constexpr HelpLine kInitialsHelp[] = {{24, "NUMBRIX phone.adr /CI  -- Initial caps all words in"},
                                      {50, "all text fields"}};

using enum OutputName;

// Row N is the row of OutputMode N.
inline constexpr CommandRow kRows[] = {
    {kListMainFields, 0, "", kNone, "Listing main fields of ", ListMainFields, kListHelp},
    {kMerge, 0, "", kThirdName, "Merging ", MergePhonebooks, kMergeHelp},
    {kLabels, 'L', "", kNone, "Output labels for ", PrintLabels, kLabelsHelp},
    {kDumpVertical, 'D', "", kNone, kDumpTitle, DumpVertical, kVerticalHelp},
    {kDumpComma, 'D', "C,", kNone, kDumpTitle, DumpCommaDelimited, kCommaHelp},
    {kDumpSpace, 'D', "S", kNone, kDumpTitle, DumpSpaceDelimited, kSpaceHelp},
    {kUpperCase, 'C', "U", kDerived, kCaseTitle, ChangeToUpperCase, kUpperHelp},
    {kLowerCase, 'C', "L", kDerived, kCaseTitle, ChangeToLowerCase, kLowerHelp},
    {kFirstWordCase, 'C', "F", kDerived, kCaseTitle, CapitalizeFirstWords, kFirstWordHelp},
    {kInitialCaps, 'C', "I", kDerived, kCaseTitle, CapitalizeInitials, kInitialsHelp},
    {kHelp, 0, "", kNone, nullptr, ShowHelp, {}},
};
static_assert(std::size(kRows) == kModeCount, "one row for every mode");

constexpr bool RowsInModeOrder() {
  for (int i = 0; i < kModeCount; ++i)
    if (kRows[i].mode != i) return false;
  return true;
}
static_assert(RowsInModeOrder(), "row N is the row of mode N");

}  // namespace command_table

constexpr std::span<const CommandRow> CommandTable() { return command_table::kRows; }
// The row of a mode the parser gave.
constexpr const CommandRow& RowOf(OutputMode mode) { return command_table::kRows[mode]; }
