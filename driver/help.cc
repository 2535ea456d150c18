#include "driver/help.h"

#include <cstddef>
#include <string_view>

#include "driver/command_table.h"
#include "platform/report_stream.h"
#include "platform/run_context.h"
#include "platform/screen_text.h"

namespace {

// The four pages as they appear on a 25-row screen, less their prompt. The
// lines of a mode come from its row of the command table.
constexpr HelpLine kPage1[] = {
    {0, "NUMBRIX for SIDEKICK+     Ver. 2.20, 7-15-90"},
    {0, ""},
    {0, "FUNCTION: NUMBRIX provides 5 functions for use with the phonebook files"},
    {10, "used with Borland's SIDEKICK PLUS program: it MERGES two phonebooks"},
    {10, "with removal of most duplicates); it LISTS the Index, Name, and Phone"},
    {10, "Number fields; it DUMPS all 24 address fields of a phonebook in 1 of"},
    {10, "3 formats; it outputs LABELS from a phonebook; and it can change the"},
    {10, "CASE of all or selected text fields.  The output can be redirected."},
    {10, "Index ranges can be selected for listing, dumping, and labels."},
    {0, ""},
    {0, "USAGE:    NUMBRIX [1st ph-bk name] {2nd ph-bk name} {3rd ph-bk name} {/option}"},
    {0, ""},
    {0, "", 1, kMerge},
    {0, ""},
    {0, "", 1, kListMainFields},
    {0, ""},
    {0, "", 1, kDumpVertical},
    {0, "", 1, kDumpComma},
    {0, "", 1, kDumpSpace},
    {0, ""},
    {0, "", 1, kLabels},
    {0, ""},
};

constexpr HelpLine kPage2[] = {
    {0, ""},
    {12, "CASE:       4 suboptions are available that affect the TEXT"},
    {24, "fields of a phonebook (i.e., INDEX, NAME, and ADDRESS"},
    {24, "fields), either all at once or one at a time by"},
    {24, "specifying a field number."},
    {0, ""},
    {0, "", 1, kUpperCase},
    {0, ""},
    {0, "", 1, kLowerCase},
    {0, ""},
    {0, "", 1, kInitialCaps},
    {0, ""},
    {0, "", 1, kFirstWordCase},
    {0, ""},
    {24, "A field number (1 = INDEX, 2 = NAME, 6 = ADDRESS) can"},
    {24, "be added after any of the above Case options to affect"},
    {24, "ONLY the designated field."},
    {0, "", 5},
};

constexpr HelpLine kPage3[] = {
    {0, ""},
    {4, "You may select a range of records to output for the LIST, LABEL, and DUMP"},
    {4, "options.  Two range limits are allowed.  Both must be in single quote"},
    {4, "marks.  No spaces are allowed within a pair of single quote marks"},
    {4, "(however, the ~ character can be used to designate a space).  The range"},
    {4, "limits are normally compared to the INDEX field."},
    {0, ""},
    {20, "Example:  NUMBRIX PHONE.ADR /L 'able' 'baker'"},
    {0, ""},
    {4, "This will output labels where the INDEX value is from \"able\" to \"baker\"."},
    {0, ""},
    {4, "You may choose to select a range based upon a subfield rather than the"},
    {4, "INDEX field by adding #n on the command line (spaced from all other"},
    {4, "options), where \"n\" is one of the following field numbers:"},
    {0, ""},
    {10, "1   Index                9   Email              17   Phone1"},
    {10, "2   First Name          10   Street             18   Extn1"},
    {10, "3   Last Name           11   No.                19   Contact2"},
    {10, "4   Phone               12   Zip                20   Phone2"},
    {10, "5   Extn                13   City               21   Extn2"},
    {10, "6   Company             14   State              22   Contact3"},
    {10, "7   Telex               15   Notes              23   Phone3"},
    {10, "8   Fax                 16   Contact1           24   Extn3"},
    {0, ""},
};

constexpr HelpLine kPage4[] = {
    {0, ""},
    {4, "LABEL has another option: /LN will output an attached NOTE for all"},
    {4, "records having one.  The formating is for a 77-column line."},
    {0, ""},
    {4, "An additional output option pair is /N and /NL.  /N will LIST only"},
    {4, "those records having an attached NOTE, and /NL will output a LABEL"},
    {4, "format plus note for ONLY those records having an attached NOTE."},
    {0, "", 17},
};

// The closing notice after the last wait. Its first empty line ends the
// prompt line, as on the pages before it.
constexpr HelpLine kClosingPage[] = {
    {0, ""},
    {4, "NUMBRIX only reads the phonebooks it is given: a merge or a case change"},
    {4, "writes a new phonebook and never writes over one of its inputs."},
    {0, "", 2},
};

constexpr int kPageLines = 25;  // a full screen, the prompt on its last row
constexpr int kPromptSpaces = 26;
constexpr std::string_view kPrompt = "(press any key to continue)";

// A page's lines, each mode's lines taken from its row.
template <size_t N>
constexpr int LineCount(const HelpLine (&page)[N]) {
  int count = 0;
  for (const HelpLine& line : page)
    count += line.mode < 0 ? line.times : static_cast<int>(RowOf(OutputMode(line.mode)).help.size());
  return count;
}

static_assert(LineCount(kPage1) == kPageLines - 1 && LineCount(kPage2) == kPageLines - 1 &&
              LineCount(kPage3) == kPageLines - 1 && LineCount(kPage4) == kPageLines - 1);

void ReportLines(std::span<const HelpLine> lines) {
  for (const HelpLine& line : lines) {
    if (line.mode >= 0) {
      ReportLines(RowOf(OutputMode(line.mode)).help);
      continue;
    }
    for (int i = 0; i < line.times; ++i) {
      ReportSpaces(line.spaces);
      Report(line.text);
      ReportLineEnd();
    }
  }
}

// The prompt has no line end: the next page's first, empty line gives it
// one once a key was pressed.
template <size_t N>
void ShowPage(const HelpLine (&page)[N]) {
  ReportLines(page);
  ReportSpaces(kPromptSpaces);
  Report(kPrompt);
  ScreenWaitKey();
  ScreenClear();
}

}  // namespace

void ShowHelp(const ParsedCommand&, const CommandRow&) {
  ScreenBeep();  // the help opens with the console's bell
  ShowPage(kPage1);
  ShowPage(kPage2);
  ShowPage(kPage3);
  ShowPage(kPage4);
  ReportLines(kClosingPage);
}
