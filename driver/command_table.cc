#include "driver/command_table.h"

#include <iterator>

#include "casefix/rewrite.h"
#include "driver/help.h"
#include "merge/merge.h"
#include "reports/dump.h"
#include "reports/labels.h"
#include "reports/listing.h"

namespace {

constexpr char kCaseTitle[] = "Changing case of text fields for ";
constexpr char kDumpTitle[] = "Listing all fields of ";
using enum OutputName;

// Row N is the row of OutputMode N.
constexpr CommandRow kTable[] = {
    {kListMainFields, 0, "", kNone, "Listing main fields of ", ListMainFields},
    {kMerge, 0, "", kThirdName, "Merging ", MergePhonebooks},
    {kLabels, 'L', "", kNone, "Output labels for ", PrintLabels},
    {kDumpVertical, 'D', "", kNone, kDumpTitle, DumpVertical},
    {kDumpComma, 'D', "C,", kNone, kDumpTitle, DumpCommaDelimited},
    {kDumpSpace, 'D', "S", kNone, kDumpTitle, DumpSpaceDelimited},
    {kUpperCase, 'C', "U", kDerived, kCaseTitle, ChangeToUpperCase},
    {kLowerCase, 'C', "L", kDerived, kCaseTitle, ChangeToLowerCase},
    {kFirstWordCase, 'C', "F", kDerived, kCaseTitle, CapitalizeFirstWords},
    {kInitialCaps, 'C', "I", kDerived, kCaseTitle, CapitalizeInitials},
    {kHelp, 0, "", kNone, nullptr, ShowHelp},
};
static_assert(std::size(kTable) == kModeCount, "one row for every mode");

constexpr bool RowsInModeOrder() {
  for (int i = 0; i < kModeCount; ++i)
    if (kTable[i].mode != i) return false;
  return true;
}
static_assert(RowsInModeOrder(), "row N is the row of mode N");

}  // namespace

std::span<const CommandRow> CommandTable() { return kTable; }

const CommandRow& RowOf(OutputMode mode) { return kTable[mode]; }
