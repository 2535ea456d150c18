// The texts numbrix-export shows and stops: --help, and the names that
// --format and --key take.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "driver/export_options.h"
#include "phonebook/format.h"

namespace {

// The help comes in two halves because the --format lines between them are made at run time:
// ExportHelp puts the usage, this head, FormatHelp's lines and kHelp together in that order.
constexpr const char* kHelpHead =
    "Write the records of DOS phonebooks as vCard, CSV, JSON Lines or LDIF,\n"
    "or their mailing labels on a label sheet as a PDF.\n"
    "\n";
// Follows straight on FormatHelp's last newline, so it opens with a full option line. The texts
// start at column 23, which FormatHelp's kIndent has to match if either is changed.
constexpr const char* kHelp =
    "      --vdir DIR       sync DIR with the contacts, one .vcf file each, named\n"
    "                       by its UID: new and changed cards written, cards of\n"
    "                       the phonebook's that went away removed\n"
    "      --book NAME      the phonebook's name in its UIDs (default its file\n"
    "                       name); given again, it names the next phonebook\n"
    "      --dry-run        --vdir: print what each contact's card would go\n"
    "                       through (add, change, remove, edited-there,\n"
    "                       deleted-there) and write nothing\n"
    "      --force-delete   --vdir: remove cards even when more than half of\n"
    "                       the book's would go, or the run takes no record\n"
    "  -q, --quiet          say nothing of what --vdir changed\n"
    "  -o, --output FILE    write to FILE (default, or -: standard output);\n"
    "                       without -f its ending chooses the format: .vcf,\n"
    "                       .csv, .jsonl or .ndjson, .ldif, .pdf (labels)\n"
    "      --codepage N     the phonebook's DOS code page (default 437);\n"
    "                       --codepage list shows those that can be read\n"
    "      --from TEXT      only records whose key field is at or after TEXT\n"
    "      --to TEXT        ... and at or before TEXT, or beginning with it\n"
    "      --key FIELD      the key field: 1 to 24 or its name (default Index);\n"
    "                       --key list shows the names\n"
    "      --notes-only     only records that carry a note\n"
    "      --no-fold        leave vCard 3.0 and 4.0 lines unfolded\n"
    "      --qp-fold        fold vCard 2.1 lines at 76 characters (quoted-printable\n"
    "                       soft line breaks), for devices that want short lines\n"
    "      --bom            start CSV with a UTF-8 byte order mark\n"
    "      --sheet SHEET    labels: the label sheet (implies --format labels);\n"
    "                       --sheet list shows them\n"
    "      --with-notes     labels: add the phone and the note's lines\n"
    "      --start N        labels: begin on label N of the first sheet\n"
    "      --skip-damaged   export every whole record past a phonebook's damage\n"
    "                       and name each range of bytes skipped (not with\n"
    "                       --vdir)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a phonebook could not be read or the output not\n"
    "written, 2 a usage error or a folder another run holds, 3 --vdir synced\n"
    "but left a conflict or held removals back (named on standard error).\n";

// The --format lines of the help, from the format table: "vcard (vCard
// 3.0, the default), vcard4, ... or labels (a PDF)", wrapped as the rest.
std::string FormatHelp() {
  // The whole sentence is put together first and wrapped afterwards, so a new row in the format
  // table needs no change here.
  std::string words;
  const std::span<const FormatRow> rows = Formats();
  for (size_t i = 0; i < rows.size(); ++i) {
    // The joint goes before each name but the first, and the last one is " or ": three rows a, b
    // and c give "a, b or c".
    if (i > 0) words += i + 1 == rows.size() ? " or " : ", ";
    words += rows[i].name;
    // A row without a note gives its name alone, with no empty brackets.
    if (!rows[i].helpNote.empty()) ((words += " (") += rows[i].helpNote) += ')';
  }
  words += "; --format list shows them";
  // 23 is the length of "  -f, --format FORMAT  ", so wrapped lines start under the first one's
  // text; 72 is the widest a line may get before it is broken.
  constexpr size_t kIndent = 23, kWidth = 72;
  std::string text = "  -f, --format FORMAT  ", line;
  for (size_t at = 0; at < words.size();) {
    // The last word has no space after it: find gives npos, which min cuts to the end of the text.
    // The step to end + 1 then goes past the size and ends the loop.
    size_t end = std::min(words.find(' ', at), words.size());
    std::string_view word = std::string_view(words).substr(at, end - at);
    // The 1 is the space before the word. With 40 characters on the line, a word of 8 makes 23 +
    // 40 + 1 + 8 = 72 and still fits, while one of 9 starts a new line. An empty line takes its
    // word whatever the length, so a blank line is never put out.
    if (!line.empty() && kIndent + line.size() + 1 + word.size() > kWidth) {
      (text += line) += '\n' + std::string(kIndent, ' ');
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    at = end + 1;
  }
  // The loop moves a line to the text only when the next word does not fit, so the last line is
  // still waiting here.
  return text + line + '\n';
}

}  // namespace

// The usage is made a std::string first, as two plain character pointers cannot be added.
std::string ExportHelp() { return std::string(kExportUsage) + kHelpHead + FormatHelp() + kHelp; }

// --key list: the field names --key takes, one a line, field 1 first.
std::string FieldList() {
  std::string names;
  // Fields count from 1, so the loop runs up to and including kFieldCount. ParseKey compares
  // against this same table.
  for (int f = 1; f <= kFieldCount; ++f) (names += FieldNames[f]) += '\n';
  return names;
}

// --format list: the names --format takes, one a line.
std::string FormatList() {
  std::string names;
  for (const FormatRow& row : Formats()) {
    (names += row.name) += '\n';
    // An alias gets a line of its own under its format's name; without the test a row that has
    // none would leave a blank line.
    if (!row.alias.empty()) (names += row.alias) += '\n';
  }
  return names;
}
