#include "reports/dump.h"

#include "platform/report_stream.h"
#include "phonebook/reader.h"
#include "reports/report_walk.h"

const int DumpWidths[kFieldCount + 1] = {
    0,                                    // no field 0
    8,  46, 46, 32, 1,  49, 19, 22, 19,   // Index to EMail
    98, 1,  13, 49, 29, 200,              // Street to Notes
    1,  1,  1,  1,  1,  1,  1,  1,  1,    // Contact1 to Extn3
};

ShortString FieldOnOneLine(const PhoneRecord& record, int n) {
  ShortString field = ToShortString(Field(record, n));
  for (int i = 0; i < field.len; ++i)
    if (field.text[i] == '\r') field.text[i] = ' ';
  return field;
}

namespace {

// The field number right-aligned in two columns, then ": ".
void ReportFieldNumber(int n) {
  uint8_t label[4] = {' ', ' ', ':', ' '};
  if (n >= 10) label[0] = static_cast<uint8_t>('0' + n / 10);
  label[1] = static_cast<uint8_t>('0' + n % 10);
  ReportBytes(label, sizeof label);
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

void WriteVertical(PhonebookFile&, PhoneRecord& record, const RunOptions&) {
  for (int n = 1; n <= kFieldCount; ++n) {
    ReportFieldNumber(n);
    Report(Field(record, n));
    ReportLineEnd();
  }
  ReportLineEnd();
  ReportLineEnd();
}

// Nothing inside a field is escaped: a double quote in it stays as it is.
void WriteCommaDelimited(PhonebookFile&, PhoneRecord& record, const RunOptions&) {
  for (int n = 1; n <= kFieldCount; ++n) {
    ReportByte('"');
    Report(FieldOnOneLine(record, n));
    ReportByte('"');
    if (n < kFieldCount) Report(", ");
  }
  ReportLineEnd();
}

// A field longer than its column is written whole and moves the later
// columns to the right.
void WriteSpaceDelimited(PhonebookFile&, PhoneRecord& record, const RunOptions&) {
  for (int n = 1; n <= kFieldCount; ++n) {
    ReportRightAligned(FieldOnOneLine(record, n), DumpWidths[n]);
  }
  ReportLineEnd();
}

// The dump applies no note rule: the key range alone selects.
constexpr ReportJob kVertical = {ReportLegend, KeyInRange, WriteVertical};
constexpr ReportJob kCommaDelimited = {nullptr, KeyInRange, WriteCommaDelimited};
constexpr ReportJob kSpaceDelimited = {nullptr, KeyInRange, WriteSpaceDelimited};

}  // namespace

void DumpVertical(const ParsedCommand& command, const CommandRow& row) { RunReportWalk(command, row, kVertical); }
void DumpCommaDelimited(const ParsedCommand& command, const CommandRow& row) { RunReportWalk(command, row, kCommaDelimited); }
void DumpSpaceDelimited(const ParsedCommand& command, const CommandRow& row) { RunReportWalk(command, row, kSpaceDelimited); }
