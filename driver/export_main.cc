// numbrix-export: the records of phonebooks in the formats that modern
// address books, spreadsheets and scripts read.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "driver/export_labels.h"
#include "driver/export_options.h"
#include "driver/export_output.h"
#include "driver/export_vdir.h"
#include "driver/failure_words.h"
#include "driver/vdir_rename.h"
#include "export/formats.h"
#include "export/key_census.h"
#include "export/mapping.h"
#include "export/record_source.h"
#include "platform/break_handler.h"
#include "platform/file_layer.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"

namespace {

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
  PrintError("%s: warning: %s: bytes %lld\u2013%lld skipped (%s)\n", kExportProgram, run.path,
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

// A book new to a vdir that holds other books is looked at before its
// walk: a rename refused has made no card (driver/vdir_rename.h).
void LookForRename(const char* path, size_t i, const Options& options, const PastDamage& past, ExportRun& run) {
  if (!options.vdir || !run.vdir.books[i]->mayBeRenamed) return;
  ReadContacts(run.files, path, options.selection, [](const Contact& contact, void* context) {
    VdirSync& sync = *static_cast<VdirSync*>(context);
    if (!HasNoText(contact)) NoteRecordFields(sync, *sync.book, ContactFieldsDigest(contact));
  }, &run.vdir, past, nullptr);
  RefuseRenamedBook(run.vdir, *run.vdir.books[i]);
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
      LookForRename(books[i], i, options, past, run);
      before = decoder.replaced;
      if (options.format != Format::kLabels) TakeCensus(run.files, books[i], run.census, options.skipDamaged);
      const ContactVisitor every = options.format == Format::kLabels ? nullptr : NoteCensus;
      if (ReadContacts(run.files, books[i], options.selection, VisitContact, &run, past, every) ==
          HeaderVerdict::kTooShort)
        PrintError("%s: warning: %s holds no records\n", kExportProgram, books[i]);
    });
    if (run.empty)
      PrintError("%s: %s: warning: %llu record%s with no text skipped (the first at byte %lld)\n", kExportProgram,
                 books[i], static_cast<unsigned long long>(run.empty), run.empty == 1 ? "" : "s",
                 static_cast<long long>(run.firstEmpty));
    if (uint64_t replaced = decoder.replaced - before)
      PrintError("%s: %s: warning: %llu control byte%s written as U+FFFD\n", kExportProgram, books[i],
                 static_cast<unsigned long long>(replaced), replaced == 1 ? "" : "s");
  }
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
  // Before every user of its outputs, so that it outlives them; on the heap,
  // as its 64 KiB would grow the stack past what a tight ulimit -v lets map.
  const auto outputSet = std::make_unique<OutputSet>();
  OutputSet& outputs = *outputSet;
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
  options.sync.namedBooks = options.books.size();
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
  return ExitStatusOfRun(kExportProgram, kExportUsage, [&] { return Export(argc, argv); });
}

}  // namespace

int main(int argc, char** argv) {
  InstallLimitEnds("numbrix-export: not enough memory\n");
  OpenClosedStandardDescriptors();
  InstallBreakHandler(128 + SIGINT);
  return ExitStatusOfExport(argc, argv);
}
