#include "export/formats.h"

namespace {

constexpr FormatName kNames[] = {
    {"vcard", Format::kVcard3}, {"vcard3", Format::kVcard3}, {"vcard4", Format::kVcard4},
    {"vcard21", Format::kVcard21}, {"csv", Format::kCsv}, {"google-csv", Format::kGoogleCsv},
    {"outlook-csv", Format::kOutlookCsv}, {"jsonl", Format::kJsonl},
    {"ldif", Format::kLdif}, {"labels", Format::kLabels},
};

}  // namespace

std::span<const FormatName> FormatNames() { return kNames; }

bool FormatByName(std::string_view name, Format& format) {
  for (const FormatName& entry : kNames) {
    if (entry.name == name) {
      format = entry.format;
      return true;
    }
  }
  return false;
}

void WriteStreamHead(Format format, ExportSink& sink) {
  if (format == Format::kCsv) WriteCsvHead(sink);
  if (format == Format::kGoogleCsv) WriteImporterCsvHead(Importer::kGoogle, sink);
  if (format == Format::kOutlookCsv) WriteImporterCsvHead(Importer::kOutlook, sink);
  if (format == Format::kLdif) WriteLdifHead(sink);
}

void WriteContact(Format format, ExportSink& sink, const Contact& contact) {
  // A text may be decoded more than once (a phone in TEL and in its own
  // property): the warning counts the record's control bytes instead.
  const uint64_t before = sink.decoder->replaced;
  switch (format) {
    case Format::kVcard3: WriteVcard(CardVersion::k30, sink, contact); break;
    case Format::kVcard4: WriteVcard(CardVersion::k40, sink, contact); break;
    case Format::kVcard21: WriteVcard(CardVersion::k21, sink, contact); break;
    case Format::kCsv: WriteCsv(sink, contact); break;
    case Format::kGoogleCsv: WriteImporterCsv(Importer::kGoogle, sink, contact); break;
    case Format::kOutlookCsv: WriteImporterCsv(Importer::kOutlook, sink, contact); break;
    case Format::kJsonl: WriteJsonLine(sink, contact); break;
    case Format::kLdif: WriteLdif(sink, contact); break;
    case Format::kLabels: break;  // set on a PDF page, not written here
  }
  // Every text is written somewhere, so a record whose decodes replaced
  // nothing holds no control byte; only the others are counted again.
  if (sink.decoder->replaced != before) sink.decoder->replaced = before + ControlBytesIn(*sink.decoder, contact);
}
