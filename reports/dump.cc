#include "reports/dump.h"

#include <cstring>

#include "platform/report_stream.h"
#include "phonebook/reader.h"
#include "reports/report_walk.h"

namespace {

// Column widths of the space-delimited layout, by field number (index 0
// unused): a field is padded to its width, a longer one pushes the rest on.
const int DumpWidths[kFieldCount + 1] = {
    0,                                    // no field 0
    8,  46, 46, 32, 1,  49, 19, 22, 19,   // Index to EMail
    98, 1,  13, 49, 29, 200,              // Street to Notes
    1,  1,  1,  1,  1,  1,  1,  1,  1,    // Contact1 to Extn3
};

// The field number right-aligned in two columns, then ": ", by number.
struct FieldLabels {
  uint8_t label[kFieldCount + 1][4];
  constexpr FieldLabels() : label{} {
    for (int n = 0; n <= kFieldCount; ++n) {
      label[n][0] = static_cast<uint8_t>(n >= 10 ? '0' + n / 10 : ' ');
      label[n][1] = static_cast<uint8_t>('0' + n % 10);
      label[n][2] = ':';
      label[n][3] = ' ';
    }
  }
};
constexpr FieldLabels kLabels;

void ReportLegend(Run& run, const JobOptions&) {
  for (int n = 1; n <= kFieldCount; ++n) {
    ReportBytes(run, kLabels.label[n], 4);
    Report(run, FieldNames[n]);
    ReportLineEnd(run);
  }
  ReportLineEnd(run);
  ReportLineEnd(run);
}

// A record's lines, put together where they will be sent from: each field
// at most 255 bytes and 4 more (quotes and separator, or the fill of a
// column of at most 255), or in the vertical layout its number and line end.
struct DumpLine {
  explicit DumpLine(Run& into) : run(into) {}
  static constexpr size_t kMost = kFieldCount * (kShortStringMax + 6) + 4;
  Run& run;
  uint8_t* const start = ReportRoom(run, kMost);
  uint8_t* at = start;

  void Put(const char (&text)[2]) { *at++ = static_cast<uint8_t>(text[0]); }
  void Put(const char (&text)[3]) {
    std::memcpy(at, text, 2);
    at += 2;
  }
  void Put(ByteSpan field) { at = PutBytes(at, field); }
  // The field with each carriage return made a space; `returns` is false
  // when the record holds none.
  void PutOnOneLine(ByteSpan field, bool returns) {
    uint8_t* from = at;
    Put(field);
    if (!returns) return;
    for (uint8_t* p = from; (p = static_cast<uint8_t*>(std::memchr(p, '\r', static_cast<size_t>(at - p))));)
      *p++ = ' ';
  }
  void PutSpaces(int count) {
    std::memset(at, ' ', static_cast<size_t>(count));
    at += count;
  }
  void Write() {
    Put("\r\n");
    ReportFilled(run, static_cast<size_t>(at - start));
  }
};

void WriteVertical(Run& run, PhonebookFile&, PhoneRecord& record, const JobOptions&) {
  DumpLine lines(run);
  for (int n = 1; n <= kFieldCount; ++n) {
    lines.Put(ByteSpan{kLabels.label[n], 4});
    lines.Put(Field(record, n));
    lines.Put("\r\n");
  }
  lines.Put("\r\n");
  lines.Write();
}

// One look for a carriage return in the whole address item spares one per field.
bool HoldsCarriageReturn(const PhoneRecord& record) {
  ByteSpan item = record.addressItem;
  return !item.empty() && std::memchr(item.data(), '\r', item.size()) != nullptr;
}

// Nothing inside a field is escaped: a double quote in it stays as it is.
void WriteCommaDelimited(Run& run, PhonebookFile&, PhoneRecord& record, const JobOptions&) {
  DumpLine line(run);
  const bool returns = HoldsCarriageReturn(record);
  for (int n = 1; n <= kFieldCount; ++n) {
    line.Put("\"");
    line.PutOnOneLine(Field(record, n), returns);
    line.Put("\"");
    if (n < kFieldCount) line.Put(", ");
  }
  line.Write();
}

// A field longer than its column is written whole and moves the later
// columns to the right.
void WriteSpaceDelimited(Run& run, PhonebookFile&, PhoneRecord& record, const JobOptions&) {
  DumpLine line(run);
  const bool returns = HoldsCarriageReturn(record);
  for (int n = 1; n <= kFieldCount; ++n) {
    ByteSpan field = Field(record, n);
    if (static_cast<int>(field.size()) < DumpWidths[n]) line.PutSpaces(DumpWidths[n] - static_cast<int>(field.size()));
    line.PutOnOneLine(field, returns);
  }
  line.Write();
}

// The dump applies no note rule: the key range alone selects.
constexpr ReportJob kVertical = {ReportLegend, KeyInRange, WriteVertical};
constexpr ReportJob kCommaDelimited = {nullptr, KeyInRange, WriteCommaDelimited};
constexpr ReportJob kSpaceDelimited = {nullptr, KeyInRange, WriteSpaceDelimited};

}  // namespace

void DumpVertical(Run& run, FileSystem& files, const JobRequest& command, std::string_view title) { RunReportWalk(run, files, command, title, kVertical); }
void DumpCommaDelimited(Run& run, FileSystem& files, const JobRequest& command, std::string_view title) { RunReportWalk(run, files, command, title, kCommaDelimited); }
void DumpSpaceDelimited(Run& run, FileSystem& files, const JobRequest& command, std::string_view title) { RunReportWalk(run, files, command, title, kSpaceDelimited); }
