#include "driver/help.h"

#include <optional>
#include <span>
#include <string_view>

#include "driver/command_table.h"
#include "platform/console.h"
#include "platform/report_stream.h"
#include "platform/run_context.h"
#include "platform/screen_text.h"

namespace {

// A part of a help page: lines of text, each ended by "\n", or with a mode,
// that mode's lines from its row of the command table.
struct HelpLines {
  std::string_view text;
  std::optional<OutputMode> mode = std::nullopt;  // the lines of this mode's row instead of `text`
};

// The four pages as they appear on a 25-row screen, 24 lines each before
// their prompt on the last row.
constexpr HelpLines kPage1[] = {
    {R"(NUMBRIX for SIDEKICK+     Ver. 2.20, 7-15-90

FUNCTION: NUMBRIX provides 5 functions for use with the phonebook files
          used with Borland's SIDEKICK PLUS program: it MERGES two phonebooks
          with removal of most duplicates); it LISTS the Index, Name, and Phone
          Number fields; it DUMPS all 24 address fields of a phonebook in 1 of
          3 formats; it outputs LABELS from a phonebook; and it can change the
          CASE of all or selected text fields.  The output can be redirected.
          Index ranges can be selected for listing, dumping, and labels.

USAGE:    NUMBRIX [1st ph-bk name] {2nd ph-bk name} {3rd ph-bk name} {/option}

)"},
    {{}, OutputMode::kMerge},
    {"\n"},
    {{}, OutputMode::kListMainFields},
    {"\n"},
    {{}, OutputMode::kDumpVertical},
    {{}, OutputMode::kDumpComma},
    {{}, OutputMode::kDumpSpace},
    {"\n"},
    {{}, OutputMode::kLabels},
    {"\n"},
};

constexpr HelpLines kPage2[] = {
    {R"(
            CASE:       4 suboptions are available that affect the TEXT
                        fields of a phonebook (i.e., INDEX, NAME, and ADDRESS
                        fields), either all at once or one at a time by
                        specifying a field number.

)"},
    {{}, OutputMode::kUpperCase},
    {"\n"},
    {{}, OutputMode::kLowerCase},
    {"\n"},
    {{}, OutputMode::kInitialCaps},
    {"\n"},
    {{}, OutputMode::kFirstWordCase},
    {R"(
                        A field number (1 = INDEX, 2 = NAME, 6 = ADDRESS) can
                        be added after any of the above Case options to affect
                        ONLY the designated field.





)"},
};

constexpr HelpLines kPage3[] = {{R"(
    You may select a range of records to output for the LIST, LABEL, and DUMP
    options.  Two range limits are allowed.  Both must be in single quote
    marks.  No spaces are allowed within a pair of single quote marks
    (however, the ~ character can be used to designate a space).  The range
    limits are normally compared to the INDEX field.

                    Example:  NUMBRIX PHONE.ADR /L 'able' 'baker'

    This will output labels where the INDEX value is from "able" to "baker".

    You may choose to select a range based upon a subfield rather than the
    INDEX field by adding #n on the command line (spaced from all other
    options), where "n" is one of the following field numbers:

          1   Index                9   Email              17   Phone1
          2   First Name          10   Street             18   Extn1
          3   Last Name           11   No.                19   Contact2
          4   Phone               12   Zip                20   Phone2
          5   Extn                13   City               21   Extn2
          6   Company             14   State              22   Contact3
          7   Telex               15   Notes              23   Phone3
          8   Fax                 16   Contact1           24   Extn3

)"}};

constexpr HelpLines kPage4[] = {{R"(
    LABEL has another option: /LN will output an attached NOTE for all
    records having one.  The formating is for a 77-column line.

    An additional output option pair is /N and /NL.  /N will LIST only
    those records having an attached NOTE, and /NL will output a LABEL
    format plus note for ONLY those records having an attached NOTE.

















)"}};

// The closing notice after the last wait. Its first empty line ends the
// prompt line, as on the pages before it.
constexpr HelpLines kClosingPage[] = {{R"(
    NUMBRIX only reads the phonebooks it is given: a merge or a case change
    writes a new phonebook and never writes over one of its inputs.

    On Linux:
      Quote the limits for the shell:   numbrix PHONE.ADR /L "'able'" "'baker'"
      numbrix --help      this help (q or Esc leaves it)
      numbrix --version   the version
      numbrix --cp437     the reports as the DOS bytes (code page 437, CR LF)
      numbrix --plain     the report alone: no boxes, no clear screen, no beep
      numbrix --codepage N  the phonebook's code page (850, 866...; else 437)
      numbrix-export      the contacts as vCard or CSV, or labels as a PDF
      man numbrix         every switch in full


)"}};

constexpr std::span<const HelpLines> kPages[] = {kPage1, kPage2, kPage3, kPage4};

constexpr int kPromptSpaces = 26;
constexpr std::string_view kPrompt = "(press any key to continue)";

// Each line of the text with the report's line end.
void ReportText(Run& run, std::string_view text) {
  for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
    Report(run, text.substr(0, end));
    ReportLineEnd(run);
  }
}

void ReportLines(Run& run, std::span<const HelpLines> lines) {
  for (const HelpLines& part : lines)
    ReportText(run, part.mode ? RowOf(*part.mode).help : part.text);
}

// The prompt has no line end: the next page's first, empty line gives it
// one once a key was pressed. q, Q and Esc leave the help at once, the
// cursor on a fresh line; false then.
bool ShowPage(Run& run, std::span<const HelpLines> page) {
  ReportLines(run, page);
  ReportSpaces(run, kPromptSpaces);
  Report(run, kPrompt);
  int key = ScreenWaitKey(run);
  if (key == 'q' || key == 'Q' || key == kEscapeKey) {
    ReportLineEnd(run);
    return false;
  }
  ScreenClear(run);
  return true;
}

}  // namespace

void ShowHelp(Run& run, FileSystem&, const JobRequest&, std::string_view) {
  ScreenBeep(run);  // the help opens with the console's bell
  for (std::span<const HelpLines> page : kPages)
    if (!ShowPage(run, page)) return;
  ReportLines(run, kClosingPage);
}
