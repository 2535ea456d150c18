#include "export/formats.h"

#include "base/text_case.h"

namespace {

// The writers of one version or one importer, as the table's plain pointers.
template <CardVersion version>
void Card(ExportSink& sink, const Contact& contact) {
  WriteVcard(version, sink, contact);
}
template <Importer importer>
void ImporterHead(ExportSink& sink) {
  WriteImporterCsvHead(importer, sink);
}
template <Importer importer>
void ImporterRow(ExportSink& sink, const Contact& contact) {
  WriteImporterCsv(importer, sink, contact);
}

constexpr FormatRow kFormats[] = {
    {Format::kVcard3, "vcard", "vcard3", "vCard 3.0, the default", nullptr, Card<CardVersion::k30>, nullptr, true},
    {Format::kVcard4, "vcard4", {}, {}, nullptr, Card<CardVersion::k40>, nullptr, true},
    {Format::kVcard21, "vcard21", {}, {}, nullptr, Card<CardVersion::k21>, nullptr, true},
    {Format::kCsv, "csv", {}, {}, WriteCsvHead, WriteCsv, nullptr, false},
    {Format::kGoogleCsv, "google-csv", {}, {}, ImporterHead<Importer::kGoogle>, ImporterRow<Importer::kGoogle>,
     nullptr, false},
    {Format::kOutlookCsv, "outlook-csv", {}, {}, ImporterHead<Importer::kOutlook>, ImporterRow<Importer::kOutlook>,
     nullptr, false},
    {Format::kJsonl, "jsonl", {}, {}, nullptr, WriteJsonLine, nullptr, false},
    {Format::kLdif, "ldif", {}, {}, WriteLdifHead, WriteLdif, nullptr, false},
    // Set on PDF pages (export/labels_pdf.h), not written here.
    {Format::kLabels, "labels", {}, "a PDF", nullptr, nullptr, nullptr, false},
};

constexpr bool RowsInFormatOrder() {
  for (size_t i = 0; i < std::size(kFormats); ++i)
    if (static_cast<size_t>(kFormats[i].format) != i) return false;
  return true;
}
static_assert(RowsInFormatOrder(), "row N is the row of format N");
static_assert(std::size(kFormats) == static_cast<size_t>(Format::kLabels) + 1, "a row for every format");

constexpr uint16_t Bit(Format f) { return static_cast<uint16_t>(1u << static_cast<unsigned>(f)); }

// The endings of file names that ask for a format: the one written when
// no --format is given, and the formats of its kind the name fits.
struct NameEnding {
  std::string_view ending;
  Format format;
  uint16_t fits;
};
constexpr NameEnding kEndings[] = {
    {"vcf", Format::kVcard3, Bit(Format::kVcard3) | Bit(Format::kVcard4) | Bit(Format::kVcard21)},
    {"csv", Format::kCsv, Bit(Format::kCsv) | Bit(Format::kGoogleCsv) | Bit(Format::kOutlookCsv)},
    {"jsonl", Format::kJsonl, Bit(Format::kJsonl)},
    {"ndjson", Format::kJsonl, Bit(Format::kJsonl)},
    {"ldif", Format::kLdif, Bit(Format::kLdif)},
    {"pdf", Format::kLabels, Bit(Format::kLabels)},
};

// The row of the name's ending: the text after the last dot of its last
// part; null for none the table has.
const NameEnding* EndingOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  for (const NameEnding& e : kEndings)
    if (SameButAsciiCase(name.substr(dot + 1), e.ending)) return &e;
  return nullptr;
}

}  // namespace

std::span<const FormatRow> Formats() { return kFormats; }

const FormatRow& RowOf(Format format) { return kFormats[static_cast<size_t>(format)]; }

bool FormatByName(std::string_view name, Format& format) {
  for (const FormatRow& row : kFormats) {
    if (SameButAsciiCase(row.name, name) || (!row.alias.empty() && SameButAsciiCase(row.alias, name))) {
      format = row.format;
      return true;
    }
  }
  return false;
}

std::string UnknownFormatText(std::string_view name) {
  std::string text = "unknown format '" + std::string(name) + "'";
  for (const NameEnding& e : kEndings) {
    if (!SameButAsciiCase(name, e.ending)) continue;
    ((text += " (a .") += e.ending) += " file is --format ";
    (text += RowOf(e.format).name) += ')';
  }
  text += "; --format takes ";
  for (const FormatRow& row : kFormats) {
    for (std::string_view word : {row.name, row.alias}) {
      if (word.empty()) continue;
      if (text.back() != ' ') text += row.format == Format::kLabels ? " or " : ", ";  // not the first
      text += word;
    }
  }
  return text;
}

bool FormatOfFileName(std::string_view path, Format& format) {
  const NameEnding* e = EndingOf(path);
  if (e) format = e->format;
  return e != nullptr;
}

bool FileNameFits(std::string_view path, Format format) {
  const NameEnding* e = EndingOf(path);
  return !e || (e->fits & Bit(format));
}

void WriteStreamHead(Format format, ExportSink& sink) {
  if (auto head = RowOf(format).head) head(sink);
}

void WriteContact(Format format, ExportSink& sink, const Contact& contact) {
  auto write = RowOf(format).write;
  if (!write) return;  // labels: set on a PDF page, not written here
  // A text may be decoded more than once (a phone in TEL and in its own
  // property): the warning counts the record's control bytes instead.
  const uint64_t before = sink.decoder->replaced;
  write(sink, contact);
  // Every text is written somewhere, so a record whose decodes replaced
  // nothing holds no control byte; only the others are counted again.
  if (sink.decoder->replaced != before) sink.decoder->replaced = before + ControlBytesIn(*sink.decoder, contact);
}
