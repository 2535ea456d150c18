// numbrix-export's command line: the options as given, checked against
// each other and against the files they name, and the texts of --help,
// --version and the lists.
#pragma once

#include <string>
#include <vector>

#include "driver/export_labels.h"
#include "driver/export_vdir.h"
#include "export/formats.h"
#include "export/record_source.h"

inline constexpr const char* kExportProgram = "numbrix-export";
inline constexpr const char* kExportUsage =
    "Usage: numbrix-export [OPTION]... PHONEBOOK...\n"
    "  or:  numbrix-export --sheet SHEET [-o FILE.pdf] PHONEBOOK...\n";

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

// The options, checked; returns the index of the first phonebook. A usage
// error, or an output that would replace a phonebook, ends the run with a
// Failure.
int ParseOptions(int argc, char** argv, Options& o);

// "what 'detail'" (or "what" alone) as a usage error; main() adds the usage line.
[[noreturn]] void UsageError(const char* what, const char* detail = nullptr);

// The code page's table; a page iconv lacks or that cannot be read a
// byte at a time is a usage error.
void LoadPage(int number, CodePage& page);

// --from and --to as limits of the phonebook's bytes.
void EncodeLimits(const CodePage& page, int number, const char* from, const char* to, Selection& selection);

// The name of each phonebook in its UIDs; two of one name would give their
// contacts the same UIDs.
std::vector<BookName> BookNames(char** books, int count, const Options& options);

// An option the format leaves unused is said, and the export made as asked.
void WarnOfOptionsUnused(const Options& o);

// The texts of --help and the lists (driver/export_help.cc).
std::string ExportHelp();
std::string FormatList();
std::string FieldList();
