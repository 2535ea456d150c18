// The export formats: each writes a Contact to the output buffer.
#pragma once

#include <span>
#include <string_view>

#include "export/byte_out.h"
#include "export/contact.h"
#include "export/text.h"

// kLabels is a PDF of label sheets (export/labels_pdf.h), not a byte stream.
enum class Format : uint8_t {
  kVcard3, kVcard4, kVcard21, kCsv, kGoogleCsv, kOutlookCsv, kJsonl, kLdif, kLabels
};

struct FormatName {
  std::string_view name;
  Format format;
};
// Every name --format takes: "vcard", "vcard4", ...
std::span<const FormatName> FormatNames();
// The format of a name; false for an unknown name.
bool FormatByName(std::string_view name, Format& format);
inline bool IsVcard(Format f) { return f <= Format::kVcard21; }

struct ExportSink {
  ByteOut* out = nullptr;
  TextDecoder* decoder = nullptr;
  bool fold = true;  // vCard lines folded at 75 octets
  bool bom = false;  // CSV starts with a UTF-8 byte order mark
};

// What a stream begins with: the CSV header row, the LDIF version line.
void WriteStreamHead(Format format, ExportSink& sink);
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
void WriteLdifHead(ExportSink& sink);
void WriteLdif(ExportSink& sink, const Contact& contact);
