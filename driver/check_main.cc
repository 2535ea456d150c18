// numbrix-check: says whether phonebooks are whole, and where each is
// damaged or cut; --repair writes a phonebook of the whole records found.
#include <getopt.h>
#include <signal.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/failure.h"
#include "driver/check_report.h"
#include "driver/export_output.h"
#include "driver/failure_words.h"
#include "phonebook/damage_walk.h"
#include "phonebook/repair.h"
#include "phonebook/writer.h"
#include "platform/break_handler.h"
#include "platform/file_layer.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"

#ifndef NUMBRIX_VERSION
// Stands in when the build defines no version, so --version still has something to print.
#define NUMBRIX_VERSION "0"
#endif

namespace {

constexpr const char* kProgram = "numbrix-check";
constexpr const char* kUsage =
    "Usage: numbrix-check [--json] PHONEBOOK...\n"
    "  or:  numbrix-check --repair -o FIXED.ADR PHONEBOOK\n";
constexpr const char* kHelp =
    "Check DOS phonebooks: each damaged or cut range of bytes, what is wrong\n"
    "with it and how many whole records follow it, then a summary line.\n"
    "\n"
    "      --json           one JSON object a phonebook, one line each\n"
    "      --repair         write the header block and every whole record to\n"
    "                       the -o file, and the bytes left out, whole and in\n"
    "                       order, to the same name with .rest added\n"
    "  -o, --output FILE    --repair: the repaired phonebook\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 every phonebook whole (--repair: the repair written),\n"
    "1 one damaged or cut, or not read, or an output not written, 2 a usage\n"
    "error.\n";

// Filled by ParseOptions and only read after it. The output name points into argv, so it needs no
// copy and lasts for the whole run.
struct Options {
  bool json = false;
  bool repair = false;
  const char* output = nullptr;
  bool answered = false;  // --help or --version: the text shown, and the run done
  std::string answer;
};

// Starting at 256 keeps these values above every character code, so a long option without a letter
// can't be mistaken for 'o', 'h' or ':' in the switch of ParseOptions.
enum LongOnly { kJson = 256, kRepair, kVersion };

// Must not return: the ':' case in ParseOptions has no break and would otherwise fall into the
// default.
[[noreturn]] void UsageError(const char* what, const char* detail = nullptr) {
  if (detail) FailUsage(std::string(what) + " '" + detail + "'");
  FailUsage(what);
}

// Refuses an output that names the phonebook read.
void GuardInput(FileSystem& files, const std::string& output, const char* book) {
  if (!OutputReplacesInput(files, output, book)) return;
  Failure failure;
  failure.reason = Reason::kOutputIsInput;
  failure.file = ExportFileName(output);
  failure.detail = book;
  Fail(std::move(failure));
}

// Returns the index in argv of the first phonebook. Help and version return as soon as they are
// met, so later words are not read and the checks below the loop are skipped: "--repair --help"
// shows the help without asking for -o.
int ParseOptions(int argc, char** argv, Options& o) {
  static const option kLong[] = {{"json", no_argument, nullptr, kJson},         {"repair", no_argument, nullptr, kRepair},
                                 {"output", required_argument, nullptr, 'o'},   {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersion}, {nullptr, 0, nullptr, 0}};
  // The leading colon makes getopt_long return ':' for a missing argument and '?' for an unknown
  // option, so each gets its own message; opterr = 0 keeps getopt's own text off standard error.
  static const char kShortOptions[] = ":o:h";
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, kShortOptions, kLong, nullptr)) != -1) {
    switch (c) {
      case kJson: o.json = true; break;
      case kRepair: o.repair = true; break;
      case 'o':
        if (!*optarg) UsageError("the output file name is empty:", optarg);
        o.output = optarg;
        break;
      case 'h':
        o.answered = true;
        o.answer = std::string(kUsage) + kHelp;
        return optind;
      case kVersion:
        o.answered = true;
        o.answer = std::string(kProgram) + " (NUMBRIX) " + NUMBRIX_VERSION + "\n";
        return optind;
      case ':': UsageError("this option needs an argument:", argv[optind - 1]);
      default: FailUsage(RejectedOption(argv, kShortOptions));
    }
  }
  if (optind >= argc) UsageError("no phonebook given");
  if (o.output && !o.repair) UsageError("-o is for --repair");
  if (o.repair && !o.output) UsageError("--repair needs -o FIXED.ADR");
  // For "--repair -o F.ADR A.ADR B.ADR" argc is 6 and optind 4, so two phonebooks are left and the
  // run is refused.
  if (o.repair && argc - optind > 1) UsageError("--repair takes one phonebook");
  // The export's -o - is standard output, which cannot take a phonebook and its rest.
  if (o.repair && std::strcmp(o.output, "-") == 0) UsageError("--repair writes two files, -o - names none");
  // Both names are tested before anything is opened for writing. With -o F.ADR, an input called
  // F.ADR.rest is refused as well as F.ADR itself.
  if (o.repair) {
    PosixFileSystem files;
    GuardInput(files, o.output, argv[optind]);
    GuardInput(files, std::string(o.output) + ".rest", argv[optind]);
  }
  return optind;
}

// The untyped pointer must be a CheckReport; the repair hands it back with each range, and
// CheckBook passes its own the same way.
void GiveRange(const DamagedRange& range, void* report) { ReportRange(*static_cast<CheckReport*>(report), range); }

// One phonebook's check; false when it is not whole.
bool CheckBook(FileSystem& files, const char* path, CheckReport& report) {
  PhonebookFile file;
  BeginCheckReport(report);  // first: one that cannot be opened has its JSON object too
  OpenPhonebookInput(files, ExportFileName(path), file);
  // Whole records are passed over here; the report needs only the ranges and the totals of the
  // walk.
  BookWalk found = WalkPastDamage(file, [](const PhoneRecord&) {}, [&](const DamagedRange& range) { GiveRange(range, &report); });
  EndCheckReport(report, found, nullptr, 0);
  return found.ranges == 0;
}

// The phonebook layer names no file: a failed read is the input's, a
// failed write `written`'s.
template <typename Step>
auto NamedIo(const char* input, const char* written, Step step) {
  // Only an I/O failure still without a file name is filled in. It is caught by reference, so the
  // plain throw sends on the same object with the name added.
  try {
    return step();
  } catch (Failure& failure) {
    if (failure.reason == Reason::kIo && failure.file.typed.empty())
      failure.file = ExportFileName(failure.code == kReadError ? input : written);
    throw;
  }
}

// The repair, through the run's output set: both outputs take their names
// at the commit, or neither.
void RepairBook(FileSystem& files, const Options& o, const char* path, CheckReport& report) {
  // Declared before the watcher built on it, so it is destroyed after it.
  OutputSet outputs;
  const WatchedOutputs watched(outputs);
  PhonebookFile input, fixed, rest;
  OpenPhonebookInput(files, ExportFileName(path), input);
  OpenPhonebookOutput(files, outputs, ExportFileName(o.output), fixed);
  const std::string restName = std::string(o.output) + ".rest";
  OpenPhonebookOutput(files, outputs, ExportFileName(restName), rest);
  // Begun only once all three files are open, so a failed open leaves no half-made report to
  // abandon.
  BeginCheckReport(report);
  try {
    const BookWalk found =
        NamedIo(path, o.output, [&] { return RepairPhonebook(input, fixed, rest, GiveRange, &report); });
    // Taken while the file is still open, as the report needs the count after the close.
    const int64_t leftOut = FileSize(rest);
    // Closed one at a time, so a write that fails at the close is blamed on the right output.
    NamedIo(path, o.output, [&] { CloseFile(fixed); });
    NamedIo(path, restName.c_str(), [&] { CloseFile(rest); });
    EndCheckReport(report, found, o.output, leftOut);
  } catch (Failure& failure) {
    // The report, drained as it grew, ends on a whole line as the check's does.
    if (failure.reason != Reason::kWriteFailed && failure.reason != Reason::kReaderGone) {
      AbandonCheckReport(report);
      Flush(*report.out);
    }
    throw;
  }
  // The report goes out before the commit: if flushing it throws, neither output takes its name.
  Flush(*report.out);
  CommitExportOutputs(outputs);
}

int Check(int argc, char** argv) {
  Options options;
  int first = ParseOptions(argc, argv, options);
  // Asked after the options are parsed, so a usage error is still reported as one when standard
  // output was closed.
  if (options.answered || StandardOutputWasClosedAtStart()) {
    if (StandardOutputWasClosedAtStart()) FailWriting("standard output", EBADF);
    std::fputs(options.answer.c_str(), stdout);
    CloseExportOutput();
    return 0;
  }
  setlocale(LC_CTYPE, "");
  PosixFileSystem files;
  OutputTarget target;
  // The byte sink below keeps pointers to this buffer and to the target, so both must outlive it;
  // its size is given again there and must match.
  auto buffer = std::make_unique<uint8_t[]>(64 * 1024);
  ByteOut out{buffer.get(), 64 * 1024, 0, DrainToTarget, &target};
  CheckReport report;
  report.out = &out;
  report.json = options.json;
  report.dash = RangeDash();
  // Damage found does not change the status here: a repair that was written gives 0, and every
  // failure leaves as an exception.
  if (options.repair) {
    report.name = argv[first];
    RepairBook(files, options, argv[first], report);
    return 0;
  }
  // Once 1 it stays 1: with the second of three phonebooks damaged, the third is still checked and
  // the run ends with 1.
  int status = 0;
  for (int i = first; i < argc; ++i) {
    report.name = argv[i];
    try {
      if (!CheckBook(files, argv[i], report)) status = 1;
    } catch (Failure& failure) {
      // These two end the whole run, while other failures cost only the phonebook at hand.
      if (failure.reason == Reason::kWriteFailed || failure.reason == Reason::kReaderGone) throw;
      if (failure.file.typed.empty()) failure.file = ExportFileName(argv[i]);
      AbandonCheckReport(report);
      // Sent before the failure is worded, so the report's text so far comes ahead of the message.
      Flush(out);
      WordFailure(failure, kProgram, kUsage);
      status = 1;
    }
    Flush(out);
  }
  CloseExportOutput();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  InstallLimitEnds("numbrix-check: not enough memory\n");
  // Done before any file is opened: open takes the lowest free descriptor, so a phonebook could
  // otherwise land on 0, 1 or 2.
  OpenClosedStandardDescriptors();
  // SIGINT is 2, so a break ends with 130, the status shells use for it.
  InstallBreakHandler(128 + SIGINT);
  return ExitStatusOfRun(kProgram, kUsage, [&] { return Check(argc, argv); });
}
