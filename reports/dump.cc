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

// The field number right-aligned in two columns, then ": ".
struct FieldNumber {
  explicit FieldNumber(int n) {
    if (n >= 10) label[0] = static_cast<uint8_t>('0' + n / 10);
    label[1] = static_cast<uint8_t>('0' + n % 10);
  }
  uint8_t label[4] = {' ', ' ', ':', ' '};
};

void ReportFieldNumber(int n) {
  FieldNumber number(n);
  ReportBytes(number.label, sizeof number.label);
}

void ReportLegend(const RunOptions&) {
  for (int n = 1; n <= kFieldCount; ++n) {
    ReportFieldNumber(n);
    Report(FieldNames[n]);
    ReportLineEnd();
  }
  ReportLineEnd();
  ReportLineEnd();
}

// A record's line of the comma- or space-delimited layout, put together
// first and written in one piece: each field at most 255 bytes and 4 more
// (quotes and separator, or the fill of a column of at most 255), or in
// the vertical layout its number and line end.
struct DumpLine {
  uint8_t bytes[kFieldCount * (kShortStringMax + 6) + 4];
  size_t used = 0;

  void Put(const char* text, size_t count) {
    std::memcpy(bytes + used, text, count);
    used += count;
  }
  void Put(ByteSpan field) {
    if (!field.empty()) std::memcpy(bytes + used, field.data(), field.size());
    used += field.size();
  }
  // The field with each carriage return made a space; `returns` is false
  // when the record holds none.
  void PutOnOneLine(ByteSpan field, bool returns) {
    uint8_t* start = bytes + used;
    Put(field);
    if (!returns) return;
    for (uint8_t* p = start; (p = static_cast<uint8_t*>(std::memchr(p, '\r', static_cast<size_t>(bytes + used - p))));)
      *p++ = ' ';
  }
  void PutSpaces(int count) {
    std::memset(bytes + used, ' ', static_cast<size_t>(count));
    used += static_cast<size_t>(count);
  }
  void Write() {
    Put("\r\n", 2);
    ReportBytes(bytes, used);
  }
};
void WriteVertical(PhonebookFile&, PhoneRecord& record, const RunOptions&) {
  static DumpLine lines;
  lines.used = 0;
  for (int n = 1; n <= kFieldCount; ++n) {
    FieldNumber number(n);
    lines.Put(ByteSpan{number.label, sizeof number.label});
    lines.Put(Field(record, n));
    lines.Put("\r\n", 2);
  }
  lines.Put("\r\n", 2);
  lines.Write();
}

// One look for a carriage return in the whole address item spares one per field.
bool HoldsCarriageReturn(const PhoneRecord& record) {
  ByteSpan item = record.addressItem;
  return !item.empty() && std::memchr(item.data(), '\r', item.size()) != nullptr;
}

// Nothing inside a field is escaped: a double quote in it stays as it is.
void WriteCommaDelimited(PhonebookFile&, PhoneRecord& record, const RunOptions&) {
  static DumpLine line;
  line.used = 0;
  const bool returns = HoldsCarriageReturn(record);
  for (int n = 1; n <= kFieldCount; ++n) {
    line.Put("\"", 1);
    line.PutOnOneLine(Field(record, n), returns);
    line.Put("\"", 1);
    if (n < kFieldCount) line.Put(", ", 2);
  }
  line.Write();
}

// A field longer than its column is written whole and moves the later
// columns to the right.
void WriteSpaceDelimited(PhonebookFile&, PhoneRecord& record, const RunOptions&) {
  static DumpLine line;
  line.used = 0;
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

void DumpVertical(FileSystem& files, const ParsedCommand& command, std::string_view title) { RunReportWalk(files, command, title, kVertical); }
void DumpCommaDelimited(FileSystem& files, const ParsedCommand& command, std::string_view title) { RunReportWalk(files, command, title, kCommaDelimited); }
void DumpSpaceDelimited(FileSystem& files, const ParsedCommand& command, std::string_view title) { RunReportWalk(files, command, title, kSpaceDelimited); }
