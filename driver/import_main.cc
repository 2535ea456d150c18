// numbrix-import: contacts edited in an address book or a spreadsheet
// (vCard files, the export's CSV) written back into a DOS phonebook.
#include <getopt.h>
#include <signal.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "base/path_parts.h"
#include "driver/export_output.h"
#include "driver/failure_words.h"
#include "driver/import_book.h"
#include "driver/import_contacts.h"
#include "driver/import_lookup.h"
#include "driver/import_settle.h"
#include "driver/import_vdir.h"
#include "export/record_source.h"
#include "platform/break_handler.h"
#include "platform/file_layer.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"

#ifndef NUMBRIX_VERSION
// Stands in when the build defines no version, so that --version still has a string to join.
#define NUMBRIX_VERSION "0"
#endif

namespace {

constexpr const char* kProgram = "numbrix-import";
constexpr const char* kUsage =
    "Usage: numbrix-import [OPTION]... FILE... PHONEBOOK\n"
    "  or:  numbrix-import [OPTION]... --vdir DIR PHONEBOOK\n"
    "  or:  numbrix-import --settle FOLDER-CARD SERVER-CARD\n";

constexpr const char* kHelp =
    "Write contacts edited in an address book or a spreadsheet back into a DOS\n"
    "phonebook: vCard files (2.1, 3.0, 4.0) or one CSV file (numbrix-export's\n"
    "csv, google-csv or outlook-csv). A contact is found by its UID, else by\n"
    "its name; the file's values win, new contacts are added as new records,\n"
    "and no record is removed.\n"
    "\n"
    "With --vdir, the folder numbrix-export --vdir syncs: every card changed,\n"
    "added or deleted there since the last sync changes, adds or removes its\n"
    "record, and the folder's sync state is updated so that the next export\n"
    "writes nothing for them. A contact changed on both sides is a conflict,\n"
    "left as it is on both sides.\n"
    "\n"
    "      --vdir DIR       bring home what the address book did in DIR\n"
    "      --force-delete   --vdir: remove records even when more than half of\n"
    "                       the phonebook's would go\n"
    "  -o, --output FILE    write the new phonebook to FILE and leave PHONEBOOK\n"
    "                       as it is (default: replace PHONEBOOK)\n"
    "      --no-backup      keep no copy of the old phonebook (default: its\n"
    "                       name with .BAK)\n"
    "  -n, --dry-run        print each change (contact, field: old -> new) and\n"
    "                       write nothing (--vdir: nor the sync state)\n"
    "      --codepage N     the phonebook's DOS code page (default 437);\n"
    "                       --codepage list shows those that can be read\n"
    "      --translit       a character the code page lacks is transliterated\n"
    "                       (default: its contact is refused, nothing written)\n"
    "      --book NAME      the phonebook's name in its UIDs, as given to\n"
    "                       numbrix-export (default its file name)\n"
    "      --settle A B     vdirsyncer's conflict_resolution command: when the\n"
    "                       cards A and B say the same, A takes B's bytes;\n"
    "                       else both are left as they are (exit status 3)\n"
    "  -q, --quiet          say only what is refused\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read, a contact could not go\n"
    "into the phonebook (then nothing is written) or the output not written,\n"
    "2 a usage error, a folder another run holds or no sync state in it,\n"
    "3 --vdir imported but left a conflict, removals held back or new cards\n"
    "left alone (another book's sync state in DIR cannot be used), or --settle\n"
    "met a card edited on both sides.\n";

// What the command line asked for. The pointers are into argv and own nothing. Once `answered` is
// set, parsing has stopped early and the file fields were neither filled nor checked; with
// `settle`, `files` holds the two cards and `phonebook` stays null.
struct Options {
  std::vector<const char*> files;
  const char* phonebook = nullptr;
  const char* output = nullptr;
  const char* book = nullptr;
  const char* vdir = nullptr;
  bool forceDelete = false;
  bool settle = false;
  int codepage = 437;
  bool translit = false;
  bool backup = true;
  ImportOptions run;
  bool answered = false;
  std::string answer;
};

[[noreturn]] void UsageError(const std::string& what) { FailUsage(what); }

// Numbered from 256, past the value of every one-byte option letter, so that in the one switch
// over getopt_long's result a long-only option is never taken for a short one.
enum LongOnly { kNoBackup = 256, kCodepage, kTranslit, kBook, kVersion, kVdir, kForceDelete, kSettle };

void FailOutputIsInput(const char* output, const char* input) {
  Failure failure;
  failure.reason = Reason::kOutputIsInput;
  failure.file = ExportFileName(output);
  failure.detail = input;
  Fail(std::move(failure));
}

// PHONE.ADR -> PHONE.BAK, in the extension's letter case; .BAK added to a
// name with none.
std::string BackupName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot counts only when it lies in the last path part and does not open it: in "a.b/PHONE" the
  // dot comes before the slash, so the whole path is the stem and the backup is "a.b/PHONE.BAK".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  // The first letter of the extension decides for all of it: "phone.adr" gives "phone.bak",
  // "PHONE.Adr" gives "PHONE.BAK". The size test keeps a name that ends in its dot from being read
  // past its end; it takes the upper case form.
  const bool lower = hasExtension && dot + 1 < path.size() && path[dot + 1] >= 'a' && path[dot + 1] <= 'z';
  return stem + (lower ? ".bak" : ".BAK");
}

// The files after the options: as many as the mode takes, and none that
// the written phonebook would replace.
void CheckFiles(int argc, char** argv, Options& o) {
  if (o.forceDelete && !o.vdir) UsageError("--force-delete is for --vdir");
  if (o.vdir && o.output) UsageError("--vdir and --output exclude each other: the sync state is of PHONEBOOK");
  if (o.vdir && argc - optind != 1)
    UsageError(optind == argc ? "no phonebook given" : "--vdir takes one phonebook and no other file");
  if (!o.vdir && argc - optind < 2) UsageError(optind == argc ? "no file and no phonebook given" : "no phonebook given");
  // The last operand is the phonebook and the ones before it are the imports. With --vdir the
  // count was just held to one, so this list is empty and ImportFiles later has nothing to walk.
  o.files.assign(argv + optind, argv + argc - 1);
  o.phonebook = argv[argc - 1];
  PosixFileSystem files;
  // Without -o the phonebook itself is what gets replaced, so naming it among the imports is
  // refused as well.
  const char* written = o.output ? o.output : o.phonebook;
  for (const char* file : o.files)
    if (OutputReplacesInput(files, written, file)) FailOutputIsInput(written, file);
  // -o promises to leave PHONEBOOK as it is, so an output that would replace it is refused rather
  // than treated as the default mode.
  if (o.output && OutputReplacesInput(files, o.output, o.phonebook)) FailOutputIsInput(o.output, o.phonebook);
}

void ParseOptions(int argc, char** argv, Options& o) {
  static const option kLong[] = {
      {"output", required_argument, nullptr, 'o'}, {"no-backup", no_argument, nullptr, kNoBackup},
      {"dry-run", no_argument, nullptr, 'n'},      {"codepage", required_argument, nullptr, kCodepage},
      {"translit", no_argument, nullptr, kTranslit}, {"book", required_argument, nullptr, kBook},
      {"quiet", no_argument, nullptr, 'q'},        {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion}, {"vdir", required_argument, nullptr, kVdir},
      {"force-delete", no_argument, nullptr, kForceDelete}, {"settle", no_argument, nullptr, kSettle},
      {nullptr, 0, nullptr, 0}};
  // The leading colon makes getopt_long return ':' for a missing argument instead of '?', which
  // lets the switch below word the two errors differently.
  static const char kShortOptions[] = ":o:nqh";
  // Turns off getopt's own messages; each rejection is worded here and ends in a usage error.
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, kShortOptions, kLong, nullptr)) != -1) {
    switch (c) {
      case 'o':
        if (!*optarg) UsageError("the output file name is empty");
        o.output = optarg;
        break;
      case kNoBackup: o.backup = false; break;
      case 'n': o.run.dryRun = true; break;
      case kCodepage: {
        if (std::strcmp(optarg, "list") == 0) {
          // An answer returns at once: options after it are not looked at, and CheckFiles is
          // skipped, so that no phonebook has to be named.
          o.answered = true, o.answer = CodePageList();
          return;
        }
        // Only the form and range of the number are tested here. Whether such a page exists is
        // found out by LoadPage, after the whole command line has been accepted.
        auto number = WholeNumber(optarg, 1, 99999);
        if (!number) UsageError(std::string("invalid code page '") + optarg + "'");
        o.codepage = static_cast<int>(*number);
        break;
      }
      case kTranslit: o.translit = true; break;
      case kBook:
        if (!*optarg || std::strlen(optarg) > kBookNameMax) UsageError("a --book name must have 1 to 48 characters");
        o.book = optarg;
        break;
      case kVdir:
        if (!*optarg) UsageError("the --vdir folder name is empty");
        o.vdir = optarg;
        break;
      case kForceDelete: o.forceDelete = true; break;
      case kSettle: o.settle = true; break;
      case 'q': o.run.quiet = true; break;
      case 'h': o.answered = true, o.answer = std::string(kUsage) + kHelp; return;
      case kVersion: o.answered = true, o.answer = std::string(kProgram) + " (NUMBRIX) " + NUMBRIX_VERSION + "\n"; return;
      // The option that lacks its argument was the last word, and optind has already moved past
      // it, hence the word before.
      case ':': UsageError(std::string("this option needs an argument: ") + argv[optind - 1]);
      default: FailUsage(RejectedOption(argv, kShortOptions));
    }
  }
  if (o.settle) {
    // With --settle as the only option, it is argv[1] and optind ends at 2: "--settle A B" has
    // argc 4 and two operands. "-q --settle A B" leaves optind at 3 and is refused.
    if (argc - optind != 2 || optind != 2)
      UsageError("--settle takes the two copies of one card and no other option");
    // Both operands are cards here, so the range runs to argc and none is kept back as a
    // phonebook. CheckFiles, which would do that, is not reached.
    o.files.assign(argv + optind, argv + argc);
    return;
  }
  CheckFiles(argc, argv, o);
}

// Returns only with `page` loaded: the other two results end in UsageError, which does not return,
// so the caller needs no check.
void LoadPage(int number, CodePage& page) {
  switch (BuildCodePage(number, page)) {
    case CodePageLoad::kLoaded: return;
    case CodePageLoad::kUnknown: UsageError("unknown code page '" + std::to_string(number) + "'");
    case CodePageLoad::kNotByteByByte:
      UsageError("code page " + std::to_string(number) + " cannot be read a byte at a time");
  }
}

// The new phonebook is read back as every job reads it before the commit:
// a record the reader would not take is never put in place.
void ReadBack(const AtomicOutput& out, const char* name, size_t records) {
  // An output without a temporary name can still be opened by path through its descriptor's entry
  // in /proc, which is what ReadContacts needs.
  const std::string self = "/proc/self/fd/" + std::to_string(out.fd);
  PosixFileSystem files;
  size_t read = 0;
  try {
    ReadContacts(files, out.temporary.empty() ? self : out.temporary, Selection{},
                 [](const Contact&, void* n) { ++*static_cast<size_t*>(n); }, &read);
  } catch (const Failure&) {
    // A reading failure is turned into a count that cannot equal `records`, so that it and a wrong
    // count end in the same message below.
    read = records + 1;
  }
  if (read != records)
    FailSaying(Reason::kWriteFailed, std::string(name) + ": the new phonebook does not read back as written; nothing was replaced");
}

// Fills the outputs but puts none in place: that is left to the commit in Import, so a failure in
// any step here ends the run before it. `records` is the count the new phonebook must read back
// with.
void WriteBook(const Options& o, const ImportBook& book, size_t records, OutputSet& outputs) {
  const char* name = o.output ? o.output : o.phonebook;
  // With -o the old phonebook stays where it is, so only a replacement needs a backup. The copy is
  // taken from the book as opened, before the new one is written.
  if (!o.output && o.backup) {
    const std::string backup = BackupName(o.phonebook);
    AtomicOutput& copy = OpenOutputFile(outputs, backup.c_str());
    if (int error = CopyBookBytes(book.file, 0, book.file.size, copy.fd)) FailWriting(backup, error);
  }
  AtomicOutput& out = OpenOutputFile(outputs, name);
  // Tested before the first byte goes out, since what is written in place could not be held back
  // if ReadBack then refused it.
  if (out.inPlace) FailRefused(std::string(name) + ": a phonebook is written to a regular file only");
  if (int error = WriteImportedBook(book, out.fd)) FailWriting(name, error);
  ReadBack(out, name, records);
}

// --dry-run: the rules the book's headings were found to follow, which new
// and renamed records' headings are made by.
void SayRules(const ImportBook& book) {
  // In the order of book.rules.headings, which the loop below walks with the same index.
  static const char* const kHeadings[3] = {"index", "name", "phone"};
  PrintShown("%s:", book.path.c_str());
  for (int h = 0; h < 3; ++h) {
    ShortString words;
    DescribeRule(book.rules.headings[h].rule, words);
    // The semicolon goes before each heading but the first, giving "index headings: ...; name
    // headings: ...; phone headings: ..." on one line. The precision bounds the text by its
    // length, so it needs no terminator.
    PrintShown("%s %s headings: %.*s", h ? ";" : "", kHeadings[h], words.len, reinterpret_cast<const char*>(words.text));
  }
  PrintShown("\n");
}

// Runs in a fixed order: options, code page, book, then the folder's or the files' changes
// gathered in memory, and only then the outputs. Nothing is written to the book before the tally
// shows that no contact was refused.
int Import(int argc, char** argv) {
  Options o;
  ParseOptions(argc, argv, o);
  if (o.answered) {
    if (StandardOutputWasClosedAtStart()) FailWriting("standard output", EBADF);
    std::fputs(o.answer.c_str(), stdout);
    CloseExportOutput();
    return 0;
  }
  // Must come before the phonebook is opened, as this mode has none.
  if (o.settle) return SettleCards(o.files[0], o.files[1]);
  auto buffers = std::make_unique<ImportBuffers>();
  LoadPage(o.codepage, buffers->page);
  // The decoder points into the same heap block it lives in, so `buffers` has to outlive each use
  // of it, the run included.
  buffers->decoder.page = &buffers->page;
  buffers->decoder.replace = ControlBytes(buffers->page);
  // glibc transliterates by the tables of the LC_CTYPE locale, and the C
  // locale's make '?' of most letters: one fixed UTF-8 locale, so that the
  // result is the same whatever the user's locale.
  if (o.translit && !setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "");
  // Comes after the locale is set, because transliteration depends on it.
  if (!StartBookTextEncoder(buffers->encoder, buffers->page, o.codepage, o.translit))
    UsageError("--translit: no transliteration into code page " + std::to_string(o.codepage) + " is known");
  auto book = std::make_unique<ImportBook>();
  OpenImportBook(*book, o.phonebook, o.book ? MakeBookName(o.book) : BookNameOfPath(o.phonebook), buffers->decoder,
                 false);
  if (o.run.dryRun) SayRules(*book);
  // The run only borrows the options, book and buffers, all of which are declared earlier and so
  // outlive it. Its tally starts at zero.
  ImportRun run{&o.run, book.get(), buffers.get(), {}};
  // Before every user of its outputs (the folder's lock too), so that it outlives them.
  OutputSet outputs;
  const WatchedOutputs watched(outputs);
  // Made without --vdir too, so that the counts read below are there in both modes.
  auto vdir = std::make_unique<VdirImport>();
  if (o.vdir) PlanVdirImport(*vdir, run, outputs, o.vdir, o.forceDelete);
  ImportFiles(run, o.files);
  CloseBookTextEncoder(buffers->encoder);
  const ImportTally& t = run.tally;
  // One refused contact stops the run for all of them: with 40 changed and 1 refused, none of the
  // 40 is written.
  if (t.refused)
    FailSaying(Reason::kWriteFailed, std::to_string(t.refused) + (t.refused == 1 ? " contact" : " contacts") +
                                         " cannot go into " + o.phonebook + "; nothing was written");
  // With -o the book is written even when nothing changed, since the user asked for that file;
  // without it an unchanged phonebook is not touched and gets no backup.
  const bool changes = t.changed || t.added || vdir->removed;
  // Changed records do not alter the count: 200 records with 3 added and 5 removed must read back
  // as 198, however many were changed.
  if (!o.run.dryRun && (changes || o.output)) WriteBook(o, *book, book->recordCount + t.added - vdir->removed, outputs);
  // The state takes its place after the phonebook: a run that stops between
  // leaves the book's new records against the old state, conflicts that
  // lose nothing.
  if (o.vdir && !o.run.dryRun) WriteVdirImportState(*vdir);
  // Everything opened in `outputs` takes its place here, after the phonebook has been read back
  // and the state written.
  if (!o.run.dryRun) CommitExportOutputs(outputs);
  if (o.run.dryRun) CloseExportOutput();
  if (!o.run.quiet) {
    std::string said = std::to_string(t.changed) + " changed, " + std::to_string(t.added) + " added, ";
    if (o.vdir) said += std::to_string(vdir->removed) + " removed, ";
    said += std::to_string(t.unchanged) + " unchanged";
    if (vdir->conflicts)
      said += "; " + std::to_string(vdir->conflicts) + (vdir->conflicts == 1 ? " conflict" : " conflicts") +
              ", left as they are on both sides";
    if (vdir->heldBack) said += "; " + std::to_string(vdir->heldBack) + " removals held back";
    if (o.run.dryRun) said += " (a dry run: nothing written)";
    else if (!changes && !o.output) said += VdirStateChanges(*vdir) ? ": only the sync state written" : ": nothing to write";
    PrintError("%s: %s: %s\n", kProgram, o.output ? o.output : o.phonebook, said.c_str());
  }
  // Only --vdir can finish its import and still report 3, for what it left undone.
  return o.vdir && VdirImportLeftWork(*vdir) ? 3 : 0;
}

int ExitStatusOfImport(int argc, char** argv) {
  return ExitStatusOfRun(kProgram, kUsage, [&] { return Import(argc, argv); });
}

}  // namespace

int main(int argc, char** argv) {
  InstallLimitEnds("numbrix-import: not enough memory\n");
  // Has to precede the opening of any file: a file opened while descriptor 2 is closed could be
  // given that number, and error messages would then be written into it.
  OpenClosedStandardDescriptors();
  // 130 in all, the status shells use for a program ended by Ctrl-C.
  InstallBreakHandler(128 + SIGINT);
  return ExitStatusOfImport(argc, argv);
}
