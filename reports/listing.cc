#include "reports/listing.h"

#include <cstring>

#include "platform/report_stream.h"
#include "reports/report_walk.h"

namespace {

// The index heading starts in column 2 and the name heading in column 18,
// the phone heading 42 columns after the name's start; a longer heading
// keeps two spaces after it and moves the rest to the right.
constexpr int kIndexFill = 16;
constexpr int kNameFill = 42;
constexpr int kLeastFill = 2;

// Mark, three headings of up to 255 bytes with their fills, CR LF.
constexpr int kLongestLine = 1 + 3 * kShortStringMax + kIndexFill + kNameFill + 2;

struct ListingLine {
  uint8_t bytes[kLongestLine];
  int used = 0;
};

void Put(ListingLine& line, ByteSpan text) {
  if (!text.empty()) std::memcpy(line.bytes + line.used, text.data(), text.size());
  line.used += static_cast<int>(text.size());
}

// The spaces after a heading up to `field` columns from its start, and at
// least kLeastFill of them.
void PutFill(ListingLine& line, int field, ByteSpan heading) {
  int spaces = field - static_cast<int>(heading.size());
  if (spaces < kLeastFill) spaces = kLeastFill;
  std::memset(line.bytes + line.used, ' ', static_cast<size_t>(spaces));
  line.used += spaces;
}

// The line is put together first and written in one piece, so that a
// console or printer receives one write per record.
void WriteMainFields(Run& run, PhonebookFile&, PhoneRecord& record, const JobOptions&) {
  ListingLine line;
  line.bytes[line.used++] = HasNote(record) ? kNoteMark : ' ';
  Put(line, record.indexHeading);
  PutFill(line, kIndexFill, record.indexHeading);
  Put(line, record.nameHeading);
  PutFill(line, kNameFill, record.nameHeading);
  Put(line, record.phoneHeading);
  line.bytes[line.used++] = '\r';
  line.bytes[line.used++] = '\n';
  ReportBytes(run, line.bytes, static_cast<size_t>(line.used));
}

constexpr ReportJob kListingJob = {
    nullptr,
    RecordSelected,
    WriteMainFields,
};

}  // namespace

void ListMainFields(Run& run, FileSystem& files, const JobRequest& command, std::string_view title) {
  RunReportWalk(run, files, command, title, kListingJob);
}
