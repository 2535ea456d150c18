// numbrix-export: the records of phonebooks in the formats that modern
// address books, spreadsheets and scripts read.
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/number_text.h"
#include "base/text_case.h"
#include "base/failure.h"
#include "driver/export_labels.h"
#include "driver/export_output.h"
#include "driver/export_vdir.h"
#include "driver/failure_words.h"
#include "export/formats.h"
#include "export/key_census.h"
#include "export/mapping.h"
#include "export/record_source.h"
#include "phonebook/format.h"
#include "platform/break_handler.h"
#include "platform/file_layer.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"

#ifndef NUMBRIX_VERSION
#define NUMBRIX_VERSION "0"
#endif

namespace {

constexpr const char* kProgram = "numbrix-export";
constexpr const char* kUsage =
    "Usage: numbrix-export [OPTION]... PHONEBOOK...\n"
    "  or:  numbrix-export --sheet SHEET [-o FILE.pdf] PHONEBOOK...\n";

constexpr const char* kHelpHead =
    "Write the records of DOS phonebooks as vCard, CSV, JSON Lines or LDIF,\n"
    "or their mailing labels on a label sheet as a PDF.\n"
    "\n";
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
  std::string words;
  const std::span<const FormatRow> rows = Formats();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) words += i + 1 == rows.size() ? " or " : ", ";
    words += rows[i].name;
    if (!rows[i].helpNote.empty()) ((words += " (") += rows[i].helpNote) += ')';
  }
  words += "; --format list shows them";
  constexpr size_t kIndent = 23, kWidth = 72;
  std::string text = "  -f, --format FORMAT  ", line;
  for (size_t at = 0; at < words.size();) {
    size_t end = std::min(words.find(' ', at), words.size());
    std::string_view word = std::string_view(words).substr(at, end - at);
    if (!line.empty() && kIndent + line.size() + 1 + word.size() > kWidth) {
      (text += line) += '\n' + std::string(kIndent, ' ');
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    at = end + 1;
  }
  return text + line + '\n';
}

// "what 'detail'" (or "what" alone); main() adds the usage line.
[[noreturn]] void UsageError(const char* what, const char* detail = nullptr) {
  if (detail) FailUsage(std::string(what) + " '" + detail + "'");
  FailUsage(what);
}

struct Options {
  Format format = Format::kVcard3;
  const char* vdir = nullptr;
  const char* output = nullptr;
  int codepage = 437;
  const char* from = "";  // --from and --to as typed; empty: open
  const char* to = "";
  Selection selection;
  bool fold = true;
  bool qpFold = false;
  bool bom = false;
  const char* sheetName = nullptr;
  LabelSheet sheet{};
  int start = 1;
  bool withNotes = false;
  bool skipDamaged = false;
  std::vector<const char*> books;  // --book, for the phonebooks in their order
  bool quiet = false;
  VdirOptions sync;  // --dry-run, --force-delete
  // --help, --version or a list asked for: the text shown, and the run done.
  bool answered = false;
  std::string answer;
};

// Notes the text to show; returns the index ParseOptions returns, which
// the run, being done, does not use.
int Answer(Options& o, std::string text) {
  o.answered = true;
  o.answer = std::move(text);
  return 0;
}

int ParseKey(const char* text) {
  if (auto number = WholeNumber(text, 1, kFieldCount)) return static_cast<int>(*number);
  for (int f = 1; f <= kFieldCount; ++f)
    if (SameButAsciiCase(text, FieldNames[f])) return f;
  return 0;
}

// --key list: the field names --key takes, one a line, field 1 first.
std::string FieldList() {
  std::string names;
  for (int f = 1; f <= kFieldCount; ++f) (names += FieldNames[f]) += '\n';
  return names;
}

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
  o.sheetName = text;
}

// --format list: the names --format takes, one a line.
std::string FormatList() {
  std::string names;
  for (const FormatRow& row : Formats()) {
    (names += row.name) += '\n';
    if (!row.alias.empty()) (names += row.alias) += '\n';
  }
  return names;
}

// --codepage list: the code pages that can be read a byte at a time.
std::string CodePageList() {
  std::string numbers;
  ForEachCodePage([](int number, void* text) { *static_cast<std::string*>(text) += std::to_string(number) + "\n"; },
                  &numbers);
  return numbers;
}

// The code page's table; a page iconv lacks or that cannot be read a
// byte at a time is a usage error.
void LoadPage(int number, CodePage& page) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", number);
  switch (BuildCodePage(number, page)) {
    case CodePageLoad::kLoaded: return;
    case CodePageLoad::kUnknown: UsageError("unknown code page", text);
    case CodePageLoad::kNotByteByByte: {
      std::string why = "code page " + std::string(text) +
                        " cannot be read a byte at a time (--codepage list shows"
                        " the code pages that can)";
      UsageError(why.c_str());
    }
  }
}

// --from and --to as limits of the phonebook's bytes.
void EncodeLimits(const CodePage& page, int number, const char* from, const char* to, Selection& selection) {
  for (auto [typed, limit, option, high] : {std::tuple{from, &selection.low, "--from", false},
                                            std::tuple{to, &selection.high, "--to", true}}) {
    std::string bytes;
    if (uint32_t missing = LimitInCodePage(page, typed, bytes)) {
      char why[96];
      std::snprintf(why, sizeof why, "%s holds a character that code page %d has not (U+%04X):", option, number,
                    static_cast<unsigned>(missing));
      UsageError(why, typed);
    }
    *limit = WholeSelectionLimit({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, high);
  }
  selection.wholeLimits = true;
}

// Without --format or --sheet the output's name chooses the format; an
// explicit choice it contradicts is kept, with a warning. True: the name chose.
bool FormatFromName(Options& o, bool formatGiven) {
  Format named;
  if (!o.output || o.vdir || !FormatOfFileName(o.output, named)) return false;
  if (!formatGiven && !o.sheetName) {
    o.format = named;
    return true;
  }
  if (!FileNameFits(o.output, o.format))
    PrintError("%s: warning: %s is written as %s, as %s says, not as %s as its name asks\n", kProgram,
               o.output, std::string(RowOf(o.format).name).c_str(), formatGiven ? "--format" : "--sheet",
               std::string(RowOf(named).name).c_str());
  return false;
}

// What --format labels needs and the other formats do not take.
void CheckLabelOptions(const Options& o, bool startGiven, bool named) {
  if (o.format != Format::kLabels) {
    if (o.sheetName || o.withNotes || startGiven) UsageError("--sheet, --start and --with-notes are for --format labels");
    return;
  }
  // A sheet is the label stock in the printer: a guess would print the
  // labels across the cuts.
  if (!o.sheetName && named)
    UsageError("a .pdf output is a label sheet, which needs --sheet SHEET (--sheet list shows them)");
  if (!o.sheetName) UsageError("--format labels needs --sheet SHEET (--sheet list shows them)");
  if (o.start < 1 || o.start > LabelsPerPage(o.sheet)) {
    std::string range = "--start must be 1 to " + std::to_string(LabelsPerPage(o.sheet)) + " on this sheet:";
    UsageError(range.c_str(), std::to_string(o.start).c_str());
  }
  if ((!o.output || std::strcmp(o.output, "-") == 0) && isatty(STDOUT_FILENO))
    UsageError("a PDF is not written to a terminal; give -o FILE");
}

int ParseOptions(int argc, char** argv, Options& o) {
  static const option kLong[] = {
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
  static const char kShortOptions[] = ":f:o:hq";
  opterr = 0;
  bool formatGiven = false, startGiven = false;
  int c;
  while ((c = getopt_long(argc, argv, kShortOptions, kLong, nullptr)) != -1) {
    switch (c) {
      case 'f':
        if (SameButAsciiCase(optarg, "list")) return Answer(o, FormatList());
        if (!FormatByName(optarg, o.format)) UsageError(UnknownFormatText(optarg).c_str());
        formatGiven = true;
        break;
      case 'o':
        if (!*optarg) UsageError("the output file name is empty:", optarg);
        o.output = optarg;
        break;
      case kVdir:
        if (!*optarg) UsageError("the --vdir folder name is empty:", optarg);
        o.vdir = optarg;
        break;
      case kCodepage: {
        if (std::strcmp(optarg, "list") == 0) return Answer(o, CodePageList());
        auto number = WholeNumber(optarg, 1, 99999);
        if (!number) UsageError("invalid code page", optarg);
        o.codepage = static_cast<int>(*number);
        break;
      }
      case kFrom: o.from = optarg; break;
      case kTo: o.to = optarg; break;
      case kKey:
        if (std::strcmp(optarg, "list") == 0) return Answer(o, FieldList());
        o.selection.keyField = static_cast<int16_t>(ParseKey(optarg));
        if (!o.selection.keyField) UsageError("unknown field", optarg);
        break;
      case kNotesOnly: o.selection.notes = NoteRule::kInRangeOnly; break;
      case kNoFold: o.fold = false; break;
      case kQpFold: o.qpFold = true; break;
      case kBom: o.bom = true; break;
      case kSheet:
        ParseSheet(optarg, o);
        if (o.answered) return optind;
        break;
      case kWithNotes: o.withNotes = true; break;
      case kBook: o.books.push_back(optarg); break;
      case 'q': o.quiet = true; break;
      case kDryRun: o.sync.dryRun = true; break;
      case kForceDelete: o.sync.forceDelete = true; break;
      case kSkipDamaged: o.skipDamaged = true; break;
      case kStart: {
        auto number = WholeNumber(optarg, 1, 100000);
        if (!number) UsageError("invalid start label", optarg);
        o.start = static_cast<int>(*number);
        startGiven = true;
        break;
      }
      case 'h': return Answer(o, std::string(kUsage) + kHelpHead + FormatHelp() + kHelp);
      case kVersion: return Answer(o, std::string(kProgram) + " (NUMBRIX) " + NUMBRIX_VERSION + "\n");
      case ':': UsageError("this option needs an argument:", argv[optind - 1]);
      default: FailUsage(RejectedOption(argv, kShortOptions));
    }
  }
  if (optind >= argc) UsageError("no phonebook given");
  if (o.vdir && o.output) UsageError("--vdir and --output exclude each other");
  if (!o.vdir && (o.sync.dryRun || o.sync.forceDelete)) UsageError("--dry-run and --force-delete are for --vdir");
  // The sync removes the cards of contacts it does not see, and moves the
  // UIDs of like-named ones: a damaged range would cost the user contacts.
  if (o.vdir && o.skipDamaged)
    UsageError("--skip-damaged and --vdir exclude each other: the records in a damaged range would be removed "
               "from the folder; numbrix-check --repair -o FIXED.ADR makes a phonebook to sync");
  if (o.vdir && !formatGiven) o.format = Format::kVcard3;
  if (o.vdir && !IsVcard(o.format)) UsageError("--vdir writes vCard formats only");
  if (o.vdir && o.format == Format::kVcard21)
    UsageError("--vdir writes vCard 3.0 or 4.0: CardDAV servers and vdir clients refuse 2.1");
  if (o.books.size() > static_cast<size_t>(argc - optind)) UsageError("more --book names than phonebooks");
  if (o.sheetName && !formatGiven && !o.vdir) o.format = Format::kLabels;
  const bool named = FormatFromName(o, formatGiven);
  if (o.qpFold && !o.fold && o.format == Format::kVcard21) UsageError("--qp-fold and --no-fold exclude each other");
  // The rename at the end would put the export in place of a phonebook.
  PosixFileSystem files;
  for (int i = optind; o.output && i < argc; ++i)
    if (OutputReplacesInput(files, o.output, argv[i])) {
      Failure failure;
      failure.reason = Reason::kOutputIsInput;
      failure.file = ExportFileName(o.output);
      failure.detail = argv[i];
      Fail(std::move(failure));
    }
  // A name for the file standard output already is (/dev/stdout, >> log):
  // written there, as standard output, rather than renamed over it.
  struct stat out, standard;
  if (o.output && stat(o.output, &out) == 0 && fstat(STDOUT_FILENO, &standard) == 0 &&
      standard.st_dev == out.st_dev && standard.st_ino == out.st_ino)
    o.output = "-";
  CheckLabelOptions(o, startGiven, named);
  return optind;
}

struct ExportRun {
  FileSystem& files;
  const Options* options = nullptr;
  ExportSink sink;
  OutputTarget* target = nullptr;
  LabelOutput labels;
  const BookName* book = nullptr;  // the phonebook being read
  const char* path = nullptr;      // ... as named
  KeyCensus census;                // ... its records of shared headings
  VdirSync vdir;
  uint64_t empty = 0;              // its records with no text, skipped
  int64_t firstEmpty = 0;          // ... the first one's offset
};

void WriteCardTo(ByteOut& out, const Contact& contact, void* context) {
  ExportRun& run = *static_cast<ExportRun*>(context);
  ByteOut* stream = run.sink.out;
  run.sink.out = &out;
  WriteContact(run.options->format, run.sink, contact);
  run.sink.out = stream;
}

// Every record, selected or not, numbered by the census in file order.
void NoteCensus(const Contact& headings, void* context) {
  ExportRun& run = *static_cast<ExportRun*>(context);
  NoteRecord(run.census, headings.indexHeading, headings.nameHeading, headings.offset);
}

void VisitContact(const Contact& contact, void* context) {
  ExportRun& run = *static_cast<ExportRun*>(context);
  if (run.options->format == Format::kLabels) {
    AddContactLabel(run.labels, contact);
    return;
  }
  Contact named = contact;
  named.uidBook = run.book->view();
  named.ordinal = OrdinalAt(run.census, contact.offset);
  // A card or row of it would show nothing (a card its UID alone, as a
  // name); the others' UIDs stay, as the census counted it.
  if (HasNoText(contact)) {
    if (run.empty++ == 0) run.firstEmpty = contact.offset;
    if (run.options->vdir) PassEmptyRecord(run.vdir, named);
    return;
  }
  if (run.options->vdir) {
    SyncCard(run.vdir, named, WriteCardTo, &run);
  } else {
    WriteContact(run.options->format, run.sink, named);
  }
}


// --skip-damaged: each range of a phonebook that was left out.
void SaySkipped(const DamagedRange& range, void* context) {
  const ExportRun& run = *static_cast<const ExportRun*>(context);
  PrintError("%s: warning: %s: bytes %lld\u2013%lld skipped (%s)\n", kProgram, run.path,
             static_cast<long long>(range.first), static_cast<long long>(range.last), DamageWords(range.kind));
}

// Runs a read of the phonebook; a failure that names no file of its own is
// this phonebook's, and its damage says the way past it: --skip-damaged
// where the run can take it, else (--vdir) the repair.
template <typename Read>
void ReadBook(const char* book, bool canSkip, Read read) {
  try {
    read();
  } catch (Failure& failure) {
    if (failure.file.typed.empty()) failure.file = ExportFileName(book);
    if (failure.reason == Reason::kDamaged && canSkip)
      failure.detail = "--skip-damaged exports the records that are whole";
    throw;
  }
}

// Label sheets go to a stream that cannot be taken back: each phonebook is
// walked before the first page, so that damage ends the run with nothing
// written. --skip-damaged needs no check: it meets no damage it stops at.
void CheckBooks(char** books, size_t count, const Options& options, FileSystem& files) {
  if (options.skipDamaged) return;
  for (size_t i = 0; i < count; ++i)
    ReadBook(books[i], true,
             [&] { ReadHeadings(files, books[i], [](const Contact&, void*) { return true; }, nullptr); });
}

// Every selected record of every phonebook, in turn, to VisitContact.
void ReadBooks(char** books, const std::vector<BookName>& names, const Options& options,
               const TextDecoder& decoder, ExportRun& run) {
  const PastDamage past{options.skipDamaged, SaySkipped, &run};
  for (size_t i = 0; i < names.size(); ++i) {
    uint64_t before = decoder.replaced;
    run.book = &names[i];
    run.path = books[i];
    run.empty = 0;
    if (options.vdir) StartVdirBook(run.vdir, i);
    ReadBook(books[i], !options.vdir, [&] {
      if (options.format != Format::kLabels) TakeCensus(run.files, books[i], run.census, options.skipDamaged);
      const ContactVisitor every = options.format == Format::kLabels ? nullptr : NoteCensus;
      if (ReadContacts(run.files, books[i], options.selection, VisitContact, &run, past, every) ==
          HeaderVerdict::kTooShort)
        PrintError("%s: warning: %s holds no records\n", kProgram, books[i]);
    });
    if (run.empty)
      PrintError("%s: %s: warning: %llu record%s with no text skipped (the first at byte %lld)\n", kProgram,
                 books[i], static_cast<unsigned long long>(run.empty), run.empty == 1 ? "" : "s",
                 static_cast<long long>(run.firstEmpty));
    if (uint64_t replaced = decoder.replaced - before)
      PrintError("%s: %s: warning: %llu control byte%s written as U+FFFD\n", kProgram, books[i],
                 static_cast<unsigned long long>(replaced), replaced == 1 ? "" : "s");
  }
}

// The name of each phonebook in its UIDs; two of one name would give their
// contacts the same UIDs.
std::vector<BookName> BookNames(char** books, int count, const Options& options) {
  std::vector<BookName> names;
  for (int i = 0; i < count; ++i) {
    size_t n = names.size();
    const char* given = n < options.books.size() ? options.books[n] : nullptr;
    if (given && (!*given || std::strlen(given) > kBookNameMax))
      UsageError("a --book name must have 1 to 48 characters:", given);
    names.push_back(given ? MakeBookName(given) : BookNameOfPath(books[i]));
    if (options.format == Format::kLabels) continue;
    for (size_t j = 0; j < n; ++j) {
      if (names[j].view() != names[n].view()) continue;
      std::string what = std::string(books[j]) + " and " + books[i] + " have one book name, " +
                         std::string(names[n].view()) + ", so their contacts would share UIDs; name them apart with --book NAME";
      UsageError(what.c_str());
    }
  }
  return names;
}

// The run's large buffers: the code page, the decoded texts, the output's block.
struct ExportBuffers {
  CodePage page;
  TextDecoder decoder;
  uint8_t out[64 * 1024];
};

// Standard output's text of --help, --version or a list.
int ShowAnswer(const std::string& text) {
  if (StandardOutputWasClosedAtStart()) FailWriting("standard output", EBADF);
  std::fputs(text.c_str(), stdout);
  CloseExportOutput();
  return 0;
}

// An option the format leaves unused is said, and the export made as asked.
void WarnOfOptionsUnused(const Options& o) {
  const Format f = o.format;
  const bool csv = f == Format::kCsv || f == Format::kGoogleCsv || f == Format::kOutlookCsv;
  const std::string name(RowOf(f).name);
  if (o.bom && !csv)
    PrintError("%s: warning: --bom is for the CSV formats; %s is written without it\n", kProgram, name.c_str());
  if (!o.fold && !IsVcard(f))
    PrintError("%s: warning: --no-fold is for the vCard formats; %s has no lines to fold\n", kProgram, name.c_str());
  if (o.qpFold && f != Format::kVcard21)
    PrintError("%s: warning: --qp-fold is for vcard21; %s is written without it\n", kProgram, name.c_str());
}

int Export(int argc, char** argv) {
  Options options;
  int first = ParseOptions(argc, argv, options);
  if (options.answered) return ShowAnswer(options.answer);
  WarnOfOptionsUnused(options);
  const std::vector<BookName> names = BookNames(argv + first, argc - first, options);
  // Allocated once and never cleared: only what a run decodes is touched.
  auto buffers = std::unique_ptr<ExportBuffers>(new ExportBuffers);
  CodePage& page = buffers->page;
  TextDecoder& decoder = buffers->decoder;
  LoadPage(options.codepage, page);
  EncodeLimits(page, options.codepage, options.from, options.to, options.selection);
  decoder.page = &page;
  decoder.replace = ControlBytes(page);
  bool toFile = options.output && std::strcmp(options.output, "-") != 0;
  // An export with nowhere to go fails before any work.
  if (!toFile && !options.vdir && StandardOutputWasClosedAtStart()) FailWriting("standard output", EBADF);

  OutputTarget target;
  ByteOut out{buffers->out, sizeof buffers->out, 0, DrainToTarget, &target};
  PosixFileSystem files;
  // Before every user of its outputs, so that it outlives them.
  OutputSet outputs;
  const WatchedOutputs watched(outputs);
  ExportRun run{files, &options, ExportSink{&out, &decoder, options.fold, options.bom, options.qpFold}, &target, {}, nullptr, nullptr, {}, {}};
  if (options.format == Format::kLabels) {
    run.labels.decoder = &decoder;
    run.labels.withNotes = options.withNotes;
    BeginLabels(run.labels, outputs, options.output, options.sheet, options.start,
                [&] { CheckBooks(argv + first, names.size(), options, files); });
    ReadBooks(argv + first, names, options, decoder, run);
    const std::string summary = FinishLabels(run.labels);
    CommitExportOutputs(outputs);
    PrintError("%s\n", summary.c_str());
    return 0;
  }
  if (toFile) target = OutputTarget{OpenOutputFile(outputs, options.output).fd, options.output};
  const std::vector<const char*> paths(argv + first, argv + argc);
  if (options.vdir) BeginVdirSync(run.vdir, outputs, options.vdir, names, paths, options.sync);
  if (!options.vdir) WriteStreamHead(options.format, run.sink);
  ReadBooks(argv + first, names, options, decoder, run);
  Flush(out);
  if (options.vdir) FinishVdirCards(run.vdir);
  CommitExportOutputs(outputs);
  // 3: the sync is done but left something for the user to settle.
  if (options.vdir && ReportVdirSync(run.vdir, options.quiet)) return 3;
  return 0;
}

// Every way out of a run, once the outputs it began have been taken away
// as its frames were left: the program's one catch site.
int ExitStatusOfExport(int argc, char** argv) {
  return ExitStatusOfRun(kProgram, kUsage, [&] { return Export(argc, argv); });
}

}  // namespace

int main(int argc, char** argv) {
  InstallLimitEnds("numbrix-export: not enough memory\n");
  OpenClosedStandardDescriptors();
  InstallBreakHandler(128 + SIGINT);
  return ExitStatusOfExport(argc, argv);
}
