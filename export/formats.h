// The export formats: each writes a Contact to the output buffer.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "export/byte_out.h"
#include "export/contact.h"
#include "export/text.h"

// kLabels is a PDF of label sheets (export/labels_pdf.h), not a byte stream.
enum class Format : uint8_t {
  kVcard3, kVcard4, kVcard21, kCsv, kGoogleCsv, kOutlookCsv, kJsonl, kLdif, kLabels
};

struct ExportSink {
  ByteOut* out = nullptr;
  TextDecoder* decoder = nullptr;
  bool fold = true;  // vCard 3.0 and 4.0 lines folded at 75 octets
  bool bom = false;  // CSV starts with a UTF-8 byte order mark
  // vCard 2.1 lines folded too: quoted-printable ones with soft breaks,
  // plain ones before their blanks (--qp-fold)
  bool qpFold = false;
};

// The reader of a format that can be read back into a phonebook; none yet.
struct FormatReader;

// One row of the format table, which --format, --format list, the help and
// the fuzzer all read: a new format is a Format, its row and its writer.
struct FormatRow {
  Format format;
  std::string_view name;         // what --format takes
  std::string_view alias;        // a second name --format takes; empty: none
  std::string_view helpNote;     // said after the name in --help; empty: nothing
  void (*head)(ExportSink& sink);  // what a stream begins with; null: nothing
  // Writes one contact; null for a format that is not a byte stream.
  void (*write)(ExportSink& sink, const Contact& contact);
  const FormatReader* reader;
  bool vcard;
};
// Every format, in the order --format list and the help give them.
std::span<const FormatRow> Formats();
const FormatRow& RowOf(Format format);
// The format of a name or alias, the letter case aside; false for an
// unknown name.
bool FormatByName(std::string_view name, Format& format);
// The usage error of an unknown --format: the names it takes, and the
// format of a file ending given in place of one (-f pdf).
std::string UnknownFormatText(std::string_view name);

// The format a file's name asks for by its ending, the letter case aside:
// .vcf vCard 3.0, .csv, .jsonl or .ndjson, .ldif, .pdf labels; false for
// a name with another ending or none.
bool FormatOfFileName(std::string_view path, Format& format);
// The name asks for no format, or for one of this format's kind (.vcf for
// every vCard version, .csv for every CSV layout).
bool FileNameFits(std::string_view path, Format format);
inline bool IsVcard(Format f) { return RowOf(f).vcard; }

// What a stream begins with: the CSV header row, the LDIF version line.
void WriteStreamHead(Format format, ExportSink& sink);
// The format's writer, and the count of control bytes written as U+FFFD.
void WriteContact(Format format, ExportSink& sink, const Contact& contact);

// One writer per format.
enum class CardVersion : uint8_t { k21, k30, k40 };
void WriteVcard(CardVersion version, ExportSink& sink, const Contact& contact);
void WriteCsvHead(ExportSink& sink);
void WriteCsv(ExportSink& sink, const Contact& contact);
enum class Importer : uint8_t { kGoogle, kOutlook };
void WriteImporterCsvHead(Importer importer, ExportSink& sink);
void WriteImporterCsv(Importer importer, ExportSink& sink, const Contact& contact);

// One CSV cell (RFC 4180), quoted when it must be; with `formulaGuard` a
// text a spreadsheet would run as a formula is prefixed with a quote.
void PutCsvCell(ByteOut& out, std::string_view text, bool formulaGuard);
// 0: the cell is written as it is; 1: it holds a comma and is quoted; 2: it
// also holds a quote or a line break, which are written other than as they are.
int CsvCellKind(std::string_view text);
void WriteJsonLine(ExportSink& sink, const Contact& contact);
// One JSON string of UTF-8 text (the decoded fields always are; a file name
// given on the command line may not be: each byte out of place becomes U+FFFD).
void PutJsonString(ByteOut& out, std::string_view text);
void WriteLdifHead(ExportSink& sink);
void WriteLdif(ExportSink& sink, const Contact& contact);
