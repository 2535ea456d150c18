// numbrix-export: the records of phonebooks in the formats that modern
// address books, spreadsheets and scripts read.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "driver/export_output.h"
#include "export/formats.h"
#include "export/mapping.h"
#include "export/record_source.h"
#include "phonebook/format.h"

#ifndef NUMBRIX_VERSION
#define NUMBRIX_VERSION "0"
#endif

namespace {

constexpr const char* kProgram = "numbrix-export";
constexpr const char* kUsage = "Usage: numbrix-export [OPTION]... PHONEBOOK...\n";

constexpr const char* kHelp =
    "Write the records of DOS phonebooks as vCard, CSV, JSON Lines or LDIF.\n"
    "\n"
    "  -f, --format FORMAT  vcard (vCard 3.0, the default), vcard4, vcard21,\n"
    "                       csv, jsonl or ldif\n"
    "      --vdir DIR       one .vcf file per contact in DIR, named by its UID\n"
    "  -o, --output FILE    write to FILE (default, or -: standard output)\n"
    "      --codepage N     the phonebook's DOS code page (default 437)\n"
    "      --from TEXT      only records whose key field is at or after TEXT\n"
    "      --to TEXT        ... and at or before TEXT (8-byte prefixes)\n"
    "      --key FIELD      the key field: 1 to 24 or its name (default Index)\n"
    "      --notes-only     only records that carry a note\n"
    "      --no-fold        leave vCard lines unfolded\n"
    "      --bom            start CSV with a UTF-8 byte order mark\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a phonebook could not be read or the output not\n"
    "written, 2 a usage error.\n";

struct Failure {
  int code;
};

// "PROGRAM: what 'detail'" (or "PROGRAM: what" alone), then the usage line.
[[noreturn]] void UsageError(const char* what, const char* detail = nullptr) {
  if (detail) {
    std::fprintf(stderr, "%s: %s '%s'\n", kProgram, what, detail);
  } else {
    std::fprintf(stderr, "%s: %s\n", kProgram, what);
  }
  std::fprintf(stderr, "%sTry '%s --help' for more information.\n", kUsage, kProgram);
  throw Failure{2};
}

[[noreturn]] void Fatal(const char* name, const char* message) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, name, message);
  throw Failure{1};
}

struct Options {
  Format format = Format::kVcard3;
  const char* vdir = nullptr;
  const char* output = nullptr;
  int codepage = 437;
  RecordSelection selection;
  bool fold = true;
  bool bom = false;
};

int ParseKey(const char* text) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  if (*text && *end == 0) return number >= 1 && number <= kFieldCount ? static_cast<int>(number) : 0;
  for (int f = 1; f <= kFieldCount; ++f)
    if (strcasecmp(text, FieldNames[f]) == 0) return f;
  return 0;
}

enum LongOnly { kVdir = 256, kCodepage, kFrom, kTo, kKey, kNotesOnly, kNoFold, kBom, kVersion };

int ParseOptions(int argc, char** argv, Options& o) {
  static const option kLong[] = {
      {"format", required_argument, nullptr, 'f'}, {"vdir", required_argument, nullptr, kVdir},
      {"output", required_argument, nullptr, 'o'}, {"codepage", required_argument, nullptr, kCodepage},
      {"from", required_argument, nullptr, kFrom}, {"to", required_argument, nullptr, kTo},
      {"key", required_argument, nullptr, kKey},   {"notes-only", no_argument, nullptr, kNotesOnly},
      {"no-fold", no_argument, nullptr, kNoFold},  {"bom", no_argument, nullptr, kBom},
      {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0}};
  opterr = 0;
  bool formatGiven = false;
  int c;
  while ((c = getopt_long(argc, argv, ":f:o:h", kLong, nullptr)) != -1) {
    switch (c) {
      case 'f':
        if (!FormatByName(optarg, o.format)) UsageError("unknown format", optarg);
        formatGiven = true;
        break;
      case 'o': o.output = optarg; break;
      case kVdir: o.vdir = optarg; break;
      case kCodepage: {
        char* end = nullptr;
        long n = std::strtol(optarg, &end, 10);
        if (!*optarg || *end || n <= 0 || n > 99999) UsageError("invalid code page", optarg);
        o.codepage = static_cast<int>(n);
        break;
      }
      case kFrom: o.selection.from = optarg; break;
      case kTo: o.selection.to = optarg; break;
      case kKey:
        o.selection.keyField = ParseKey(optarg);
        if (!o.selection.keyField) UsageError("unknown field", optarg);
        break;
      case kNotesOnly: o.selection.notesOnly = true; break;
      case kNoFold: o.fold = false; break;
      case kBom: o.bom = true; break;
      case 'h': std::fputs(kUsage, stdout); std::fputs(kHelp, stdout); throw Failure{0};
      case kVersion: std::printf("%s (NUMBRIX) %s\n", kProgram, NUMBRIX_VERSION); throw Failure{0};
      case ':': UsageError("this option needs an argument:", argv[optind - 1]);
      default: {
        char shortOption[3] = {'-', static_cast<char>(optopt), 0};
        UsageError("unknown option", optopt ? shortOption : argv[optind - 1]);
      }
    }
  }
  if (optind >= argc) UsageError("no phonebook given");
  if (o.vdir && o.output) UsageError("--vdir and --output exclude each other");
  if (o.vdir && !formatGiven) o.format = Format::kVcard3;
  if (o.vdir && !IsVcard(o.format)) UsageError("--vdir writes vCard formats only");
  // The rename at the end would put the export in place of a phonebook.
  struct stat out, in;
  if (o.output && stat(o.output, &out) == 0)
    for (int i = optind; i < argc; ++i)
      if (stat(argv[i], &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        UsageError("the output would replace the phonebook", argv[i]);
  return optind;
}

struct Run {
  const Options* options;
  ExportSink sink;
  OutputTarget* target;
};

void WriteToVdir(const Contact& contact, Run& run) {
  Uid uid = MakeUid(contact);
  char fileName[sizeof uid.text + 8];
  std::snprintf(fileName, sizeof fileName, "%.*s.vcf", static_cast<int>(uid.length), uid.text);
  OutputTarget target{CreateVdirFile(fileName), fileName};
  run.sink.out->target = &target;
  WriteContact(run.options->format, run.sink, contact);
  Flush(*run.sink.out);
  run.sink.out->target = run.target;
  if (close(target.fd) != 0) Fatal(fileName, std::strerror(errno));
}

void VisitContact(const Contact& contact, void* context) {
  Run& run = *static_cast<Run*>(context);
  if (run.options->vdir) {
    WriteToVdir(contact, run);
  } else {
    WriteContact(run.options->format, run.sink, contact);
  }
}

int Export(int argc, char** argv) {
  Options options;
  int first = ParseOptions(argc, argv, options);
  static CodePage page;
  static TextDecoder decoder;
  if (!LoadCodePage(options.codepage, page)) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", options.codepage);
    UsageError("unknown code page", number);
  }
  decoder.page = &page;
  decoder.replace = ControlBytes(page);

  static uint8_t buffer[64 * 1024];
  OutputTarget target;
  ByteOut out{buffer, sizeof buffer, 0, DrainToTarget, &target};
  bool toFile = options.output && std::strcmp(options.output, "-") != 0;
  if (toFile) target = OutputTarget{BeginFile(options.output), options.output};
  if (options.vdir) BeginVdir(options.vdir);

  Run run{&options, ExportSink{&out, &decoder, options.fold, options.bom}, &target};
  if (!options.vdir) WriteStreamHead(options.format, run.sink);
  for (int i = first; i < argc; ++i) {
    uint64_t before = decoder.replaced;
    try {
      ReadContacts(argv[i], options.selection, VisitContact, &run);
    } catch (const SourceFailure& failure) {
      Fatal(argv[i], failure.message);
    }
    if (uint64_t count = decoder.replaced - before)
      std::fprintf(stderr, "%s: %s: warning: %llu control byte%s written as U+FFFD\n", kProgram,
                   argv[i], static_cast<unsigned long long>(count), count == 1 ? "" : "s");
  }
  Flush(out);
  if (toFile) CommitFile(target.fd, options.output);
  if (options.vdir) CommitVdir(options.vdir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Export(argc, argv);
  } catch (const Failure& failure) {
    AbandonOutputs();
    return failure.code;
  } catch (const OutputError& error) {
    AbandonOutputs();
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, error.name, error.message);
    return 1;
  }
}
