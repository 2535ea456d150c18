// numbrix-export's options read and checked: each on its own as it is
// read, then against one another and against the files they name.
#include "driver/export_options.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/failure.h"
#include "base/number_text.h"
#include "base/text_case.h"
#include "driver/export_output.h"
#include "driver/failure_words.h"
#include "export/mapping.h"
#include "phonebook/format.h"
#include "platform/codepage.h"
#include "platform/file_system.h"

#ifndef NUMBRIX_VERSION
// Stands in when the build defines no version; --version then shows 0.
#define NUMBRIX_VERSION "0"
#endif

namespace {

// Notes the text to show, with which the run is done.
void Answer(Options& o, std::string text) {
  // Callers stop reading options right after this, and ParseOptions returns before its checks, so
  // the answer needs no phonebook.
  o.answered = true;
  o.answer = std::move(text);
}

// Tries the text as a field number, then as a field name in any case. 0 means neither, which
// cannot be mistaken for a field, as they count from 1.
int ParseKey(const char* text) {
  if (auto number = WholeNumber(text, 1, kFieldCount)) return static_cast<int>(*number);
  for (int f = 1; f <= kFieldCount; ++f)
    if (SameButAsciiCase(text, FieldNames[f])) return f;
  return 0;
}

// Values for options without a short letter. They start at 256, above every character, so none can
// clash with 'f', 'o' or the ':' that getopt_long returns.
enum LongOnly {
  kVdir = 256, kCodepage, kFrom, kTo, kKey, kNotesOnly, kNoFold, kQpFold, kBom, kVersion, kSheet, kWithNotes, kStart,
  kBook, kDryRun, kForceDelete, kSkipDamaged
};

// --sheet list, a built-in name or a custom sheet.
void ParseSheet(const char* text, Options& o) {
  if (std::strcmp(text, "list") == 0) {
    Answer(o, SheetListText());
    return;
  }
  o.sheet = ResolveSheet(text);
  // Kept for more than its text: the later checks take a null sheetName to mean that no --sheet
  // was given.
  o.sheetName = text;
}

// Without --format or --sheet the output's name chooses the format; an
// explicit choice it contradicts is kept, with a warning. True: the name chose.
bool FormatFromName(Options& o, bool formatGiven) {
  Format named;
  // The tests run from left to right, so named is read below only after FormatOfFileName has
  // filled it. A vdir run has no output name to judge by.
  if (!o.output || o.vdir || !FormatOfFileName(o.output, named)) return false;
  // -o list.csv alone chooses CSV. With --sheet as well, ParseOptions has already set labels, and
  // the name only earns the warning below.
  if (!formatGiven && !o.sheetName) {
    o.format = named;
    return true;
  }
  if (!FileNameFits(o.output, o.format))
    PrintError("%s: warning: %s is written as %s, as %s says, not as %s as its name asks\n", kExportProgram,
               o.output, std::string(RowOf(o.format).name).c_str(), formatGiven ? "--format" : "--sheet",
               std::string(RowOf(named).name).c_str());
  // Also false after the warning, since the name did not choose the format.
  return false;
}

// What --format labels needs and the other formats do not take.
void CheckLabelOptions(const Options& o, bool startGiven, bool named) {
  if (o.format != Format::kLabels) {
    // startGiven is needed because o.start holds a usable number whether or not --start was typed.
    if (o.sheetName || o.withNotes || startGiven) UsageError("--sheet, --start and --with-notes are for --format labels");
    return;
  }
  // A sheet is the label stock in the printer: a guess would print the
  // labels across the cuts.
  if (!o.sheetName && named)
    UsageError("a .pdf output is a label sheet, which needs --sheet SHEET (--sheet list shows them)");
  // Reached when labels were asked for by -f; the test above words the same lack for a user who
  // only typed a .pdf name.
  if (!o.sheetName) UsageError("--format labels needs --sheet SHEET (--sheet list shows them)");
  // The upper end depends on the sheet, which may be named after --start, so it can be checked
  // only once all options are read. On a sheet of 21 labels, --start 22 is refused here.
  if (o.start < 1 || o.start > LabelsPerPage(o.sheet)) {
    std::string range = "--start must be 1 to " + std::to_string(LabelsPerPage(o.sheet)) + " on this sheet:";
    UsageError(range.c_str(), std::to_string(o.start).c_str());
  }
  // A name that leads to standard output has been turned into "-" by CheckOutputFile, so this test
  // catches it too.
  if ((!o.output || std::strcmp(o.output, "-") == 0) && isatty(STDOUT_FILENO))
    UsageError("a PDF is not written to a terminal; give -o FILE");
}

// With a null third member getopt_long returns the fourth, so --format and -f reach the same case
// in ReadOptions. The row of nulls marks the table's end and must stay last.
constexpr option kLongOptions[] = {
    {"format", required_argument, nullptr, 'f'}, {"vdir", required_argument, nullptr, kVdir},
    {"output", required_argument, nullptr, 'o'}, {"codepage", required_argument, nullptr, kCodepage},
    {"from", required_argument, nullptr, kFrom}, {"to", required_argument, nullptr, kTo},
    {"key", required_argument, nullptr, kKey},   {"notes-only", no_argument, nullptr, kNotesOnly},
    {"no-fold", no_argument, nullptr, kNoFold},  {"qp-fold", no_argument, nullptr, kQpFold},
    {"bom", no_argument, nullptr, kBom},
    {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, kVersion},
    {"sheet", required_argument, nullptr, kSheet}, {"with-notes", no_argument, nullptr, kWithNotes},
    {"start", required_argument, nullptr, kStart},
    {"book", required_argument, nullptr, kBook}, {"quiet", no_argument, nullptr, 'q'},
    {"dry-run", no_argument, nullptr, kDryRun}, {"force-delete", no_argument, nullptr, kForceDelete},
    {"skip-damaged", no_argument, nullptr, kSkipDamaged},
    {nullptr, 0, nullptr, 0}};


// What was given beside the options' values, for the checks after them.
struct Given {
  // Options::format always holds some format, so only this flag tells a typed one from a default.
  bool format = false;
  bool start = false;
};

// Each option on its own, up to the first phonebook; an answer asked for
// (--help, --version, a list) ends the reading.
void ReadOptions(int argc, char** argv, Options& o, Given& given) {
  // The leading ':' makes getopt_long return ':' for a missing argument instead of '?', which lets
  // the two have different messages.
  static const char kShortOptions[] = ":f:o:hq";
  // Keeps getopt_long from printing messages of its own beside those made here.
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
    switch (c) {
      case 'f':
        // Tested before FormatByName, so "list" cannot be taken for a format's name.
        if (SameButAsciiCase(optarg, "list")) return Answer(o, FormatList());
        if (!FormatByName(optarg, o.format)) UsageError(UnknownFormatText(optarg).c_str());
        given.format = true;
        break;
      case 'o':
        // Refused here because the later code only asks whether o.output is null, and an empty
        // name would count as a file.
        if (!*optarg) UsageError("the output file name is empty:", optarg);
        // The pointer leads into argv, which lasts as long as the program, so nothing is copied;
        // the other texts are kept in the same way.
        o.output = optarg;
        break;
      case kVdir:
        if (!*optarg) UsageError("the --vdir folder name is empty:", optarg);
        o.vdir = optarg;
        break;
      case kCodepage: {
        if (std::strcmp(optarg, "list") == 0) return Answer(o, CodePageList());
        // Checks only that this is a number in range; whether there is such a code page is found
        // out by LoadPage.
        auto number = WholeNumber(optarg, 1, 99999);
        if (!number) UsageError("invalid code page", optarg);
        o.codepage = static_cast<int>(*number);
        break;
      }
      // The limits stay as typed until EncodeLimits, because a --codepage further along the line
      // decides their bytes.
      case kFrom: o.from = optarg; break;
      case kTo: o.to = optarg; break;
      case kKey:
        if (std::strcmp(optarg, "list") == 0) return Answer(o, FieldList());
        o.selection.keyField = static_cast<int16_t>(ParseKey(optarg));
        // ParseKey's 0 is stored for a moment but never used, as UsageError does not return.
        if (!o.selection.keyField) UsageError("unknown field", optarg);
        break;
      case kNotesOnly: o.selection.notes = NoteRule::kInRangeOnly; break;
      case kNoFold: o.fold = false; break;
      case kQpFold: o.qpFold = true; break;
      case kBom: o.bom = true; break;
      case kSheet:
        ParseSheet(optarg, o);
        // --sheet list is an answer and ends the reading; a real sheet goes on to the next option.
        if (o.answered) return;
        break;
      case kWithNotes: o.withNotes = true; break;
      // May be given many times: the first name goes to the first phonebook, the second to the
      // second, and so on.
      case kBook: o.books.push_back(optarg); break;
      case 'q': o.quiet = true; break;
      case kDryRun: o.sync.dryRun = true; break;
      case kForceDelete: o.sync.forceDelete = true; break;
      case kSkipDamaged: o.skipDamaged = true; break;
      case kStart: {
        // A wide bound that stops nonsense early; CheckLabelOptions later applies the sheet's own.
        auto number = WholeNumber(optarg, 1, 100000);
        if (!number) UsageError("invalid start label", optarg);
        o.start = static_cast<int>(*number);
        given.start = true;
        break;
      }
      case 'h': return Answer(o, ExportHelp());
      case kVersion: return Answer(o, std::string(kExportProgram) + " (NUMBRIX) " + NUMBRIX_VERSION + "\n");
      // getopt_long has already stepped past the option that lacks its argument, so it stands one
      // before optind.
      case ':': UsageError("this option needs an argument:", argv[optind - 1]);
      default: FailUsage(RejectedOption(argv, kShortOptions));
    }
  }
}

// --vdir against the options it excludes and the formats it writes.
void CheckVdirOptions(Options& o, bool formatGiven) {
  // From here on a vdir run has no output file, which FormatFromName and CheckOutputFile build on.
  if (o.vdir && o.output) UsageError("--vdir and --output exclude each other");
  if (!o.vdir && (o.sync.dryRun || o.sync.forceDelete)) UsageError("--dry-run and --force-delete are for --vdir");
  // The sync removes the cards of contacts it does not see, and moves the
  // UIDs of like-named ones: a damaged range would cost the user contacts.
  if (o.vdir && o.skipDamaged)
    UsageError("--skip-damaged and --vdir exclude each other: the records in a damaged range would be removed "
               "from the folder; numbrix-check --repair -o FIXED.ADR makes a phonebook to sync");
  // A sync without -f writes vCard 3.0 whatever the options' starting format is.
  if (o.vdir && !formatGiven) o.format = Format::kVcard3;
  // vCard 2.1 passes this test, as it is a vCard format, and is refused by the next one with its
  // own reason.
  if (o.vdir && !IsVcard(o.format)) UsageError("--vdir writes vCard formats only");
  if (o.vdir && o.format == Format::kVcard21)
    UsageError("--vdir writes vCard 3.0 or 4.0: CardDAV servers and vdir clients refuse 2.1");
}

// The output file against the phonebooks and standard output.
void CheckOutputFile(char** books, int count, Options& o) {
  // Without a name the export goes to standard output, and there is no file to compare.
  if (!o.output) return;
  // The rename at the end would put the export in place of a phonebook.
  PosixFileSystem files;
  for (int i = 0; i < count; ++i)
    if (OutputReplacesInput(files, o.output, books[i])) {
      // The failure names the output as its file and the phonebook it would replace as its detail,
      // so the message can show both.
      Failure failure;
      failure.reason = Reason::kOutputIsInput;
      failure.file = ExportFileName(o.output);
      failure.detail = books[i];
      Fail(std::move(failure));
    }
  // A name for the file standard output already is (/dev/stdout, >> log):
  // written there, as standard output, rather than renamed over it.
  struct stat out, standard;
  // The same device and inode mean the same file: after >> log, -o log is caught here. An output
  // that does not exist yet fails stat and keeps its name.
  if (stat(o.output, &out) == 0 && fstat(STDOUT_FILENO, &standard) == 0 && standard.st_dev == out.st_dev &&
      standard.st_ino == out.st_ino)
    o.output = "-";
}

}  // namespace

// With a detail the message quotes it: "invalid code page" and "abc" give invalid code page 'abc'.
// Callers count on it not returning, for example where they read a number straight after the check
// that it is there.
[[noreturn]] void UsageError(const char* what, const char* detail) {
  if (detail) FailUsage(std::string(what) + " '" + detail + "'");
  FailUsage(what);
}

// Returns the index in argv of the first phonebook. The checks run in a fixed order, since several
// use what an earlier one has settled: the format first, then the output's name, then the label
// options.
int ParseOptions(int argc, char** argv, Options& o) {
  Given given;
  ReadOptions(argc, argv, o, given);
  if (o.answered) return optind;
  if (optind >= argc) UsageError("no phonebook given");
  CheckVdirOptions(o, given.format);
  // Fewer names than phonebooks are fine: BookNames takes the rest from the paths.
  if (o.books.size() > static_cast<size_t>(argc - optind)) UsageError("more --book names than phonebooks");
  // Has to come before FormatFromName, which compares the output's name with the format and would
  // otherwise warn about the wrong one. With --vdir the format stays vCard, and CheckLabelOptions
  // refuses the sheet.
  if (o.sheetName && !given.format && !o.vdir) o.format = Format::kLabels;
  const bool named = FormatFromName(o, given.format);
  // Waits until here because the format may have come from the output's name.
  if (o.qpFold && !o.fold && o.format == Format::kVcard21) UsageError("--qp-fold and --no-fold exclude each other");
  CheckOutputFile(argv + optind, argc - optind, o);
  CheckLabelOptions(o, given.start, named);
  return optind;
}

void LoadPage(int number, CodePage& page) {
  // Room for any 32-bit number: a sign, ten digits and the closing zero make 12.
  char text[16];
  std::snprintf(text, sizeof text, "%d", number);
  switch (BuildCodePage(number, page)) {
    case CodePageLoad::kLoaded: return;
    // UsageError does not return, so this case does not run on into the next.
    case CodePageLoad::kUnknown: UsageError("unknown code page", text);
    case CodePageLoad::kNotByteByByte: {
      std::string why = "code page " + std::string(text) +
                        " cannot be read a byte at a time (--codepage list shows"
                        " the code pages that can)";
      UsageError(why.c_str());
    }
  }
}

void EncodeLimits(const CodePage& page, int number, const char* from, const char* to, Selection& selection) {
  // Both limits take the same path. limit is a pointer into the selection, so the result lands
  // there although the tuple itself is a copy.
  for (auto [typed, limit, option, high] : {std::tuple{from, &selection.low, "--from", false},
                                            std::tuple{to, &selection.high, "--to", true}}) {
    std::string bytes;
    // A result other than 0 is the code point that the page lacks. A euro sign in --from with code
    // page 437 stops the run and names U+20AC, rather than selecting by a changed text.
    if (uint32_t missing = LimitInCodePage(page, typed, bytes)) {
      char why[96];
      std::snprintf(why, sizeof why, "%s holds a character that code page %d has not (U+%04X):", option, number,
                    static_cast<unsigned>(missing));
      UsageError(why, typed);
    }
    *limit = WholeSelectionLimit({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, high);
  }
  // Set for every run, with or without --from and --to, as both limits above have been through
  // WholeSelectionLimit.
  selection.wholeLimits = true;
}

// Gives one name per phonebook in the order of the command line; the export uses the same index
// for both lists.
std::vector<BookName> BookNames(char** books, int count, const Options& options) {
  std::vector<BookName> names;
  for (int i = 0; i < count; ++i) {
    // Each pass adds exactly one name, so n is this phonebook's own index and the count of those
    // before it.
    size_t n = names.size();
    const char* given = n < options.books.size() ? options.books[n] : nullptr;
    if (given && (!*given || std::strlen(given) > kBookNameMax))
      UsageError("a --book name must have 1 to 48 characters:", given);
    // Added before the labels test below, so that a label run also has as many names as
    // phonebooks.
    names.push_back(given ? MakeBookName(given) : BookNameOfPath(books[i]));
    // Labels carry no UIDs, so two phonebooks of one name do no harm there.
    if (options.format == Format::kLabels) continue;
    // Compares with every earlier name, so the message can give both paths. Two files called alike
    // in different folders can meet here, and a --book for one of them parts them.
    for (size_t j = 0; j < n; ++j) {
      if (names[j].view() != names[n].view()) continue;
      std::string what = std::string(books[j]) + " and " + books[i] + " have one book name, " +
                         std::string(names[n].view()) + ", so their contacts would share UIDs; name them apart with --book NAME";
      UsageError(what.c_str());
    }
  }
  return names;
}

// Needs the final format, so it runs after ParseOptions. It changes no option and the run goes on.
void WarnOfOptionsUnused(const Options& o) {
  const Format f = o.format;
  const bool csv = f == Format::kCsv || f == Format::kGoogleCsv || f == Format::kOutlookCsv;
  const std::string name(RowOf(f).name);
  if (o.bom && !csv)
    PrintError("%s: warning: --bom is for the CSV formats; %s is written without it\n", kExportProgram, name.c_str());
  if (!o.fold && !IsVcard(f))
    PrintError("%s: warning: --no-fold is for the vCard formats; %s has no lines to fold\n", kExportProgram, name.c_str());
  // Narrower than the test for --no-fold, which accepts every vCard format: soft line breaks
  // belong to 2.1 alone.
  if (o.qpFold && f != Format::kVcard21)
    PrintError("%s: warning: --qp-fold is for vcard21; %s is written without it\n", kExportProgram, name.c_str());
}
