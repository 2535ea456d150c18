#include "reports/labels.h"

#include <algorithm>

#include "platform/report_stream.h"
#include "reports/report_walk.h"

namespace {

// A note the buffer does not hold whole is read in pieces of this size.
constexpr int32_t kNoteChunkSize = 80;

bool LabelSelected(const PhoneRecord& record, const Selection& selection) {
  return RecordSelected(record, selection) && !Field(record, kLastNameField).empty() &&
         !Field(record, kStreetField).empty();
}

void ReportLine(ByteSpan text) {
  Report(text);
  ReportLineEnd();
}

void ReportLine(const ShortString& text) {
  Report(text);
  ReportLineEnd();
}

// Lines of a multi-line street are split by bare carriage returns; the
// first is made a line end for the printer, which costs one empty line.
void ReportStreet(ByteSpan streetField, int& blankLines) {
  if (std::find(streetField.begin(), streetField.end(), '\r') == streetField.end()) {
    ReportLine(streetField);
    return;
  }
  const ShortString street = ToShortString(streetField);
  int cr = FindByte(street, '\r');
  ShortString lines;
  Assign(lines, street.text, static_cast<size_t>(cr) + 1);
  AppendByte(lines, '\n');
  Append(lines, street.text + cr + 1, static_cast<size_t>(street.len - cr - 1));
  --blankLines;
  ReportLine(lines);
}

void ReportNoteBlock(PhonebookFile& file, const PhoneRecord& record) {
  ReportLine(Field(record, kPhoneField));
  ReportLineEnd();
  ReportByte(kNoteBeginMark);
  Report(" BEGIN NOTE FIELD:");
  ReportLineEnd();
  ReportLineEnd();
  PrintNote(record, file);
}

void WriteLabel(PhonebookFile& file, PhoneRecord& record, const JobOptions& options) {
  auto field = [&](int n) { return Field(record, n); };
  int blankLines = options.labelSpacing;

  Report(field(kFirstNameField));
  ReportByte(' ');
  ReportLine(field(kLastNameField));

  if (!field(kCompanyField).empty())
    ReportLine(field(kCompanyField));
  else
    ++blankLines;

  ReportStreet(field(kStreetField), blankLines);

  if (!field(kCityField).empty()) {
    Report(field(kCityField));
    Report(", ");
    Report(field(kStateField));
    ReportByte(' ');
    ReportLine(field(kZipField));
  } else {
    ++blankLines;
  }

  if (options.withNotes && HasNote(record)) ReportNoteBlock(file, record);
  for (; blankLines > 0; --blankLines) ReportLineEnd();
}

// The lines after a note's text.
void ReportNoteEnd() {
  ReportLineEnd();
  ReportLineEnd();
  ReportByte(kNoteEndMark);
  Report(" END NOTE FIELD.");
  ReportLineEnd();
}

const ReportJob kLabelJob = {nullptr, LabelSelected, WriteLabel};

}  // namespace

void PrintLabels(FileSystem& files, const JobRequest& command, std::string_view title) {
  RunReportWalk(files, command, title, kLabelJob);
}

// The note text reaches the output unchanged: each of its CR LF pairs is
// itself a line end, so it goes in one piece when it lies whole in the
// buffer, else in pieces read up to where the file ends.
void PrintNote(const PhoneRecord& record, PhonebookFile& file) {
  const IoPlace place("PrintNote");
  if (record.noteItem.size() == static_cast<size_t>(record.noteLen) && record.noteLen >= NoteLeadInLength) {
    Report(record.noteItem.subspan(NoteLeadInLength));
    Seek(file, record.notePos + record.noteLen);
    ReportNoteEnd();
    return;
  }
  Seek(file, record.notePos);
  ViewBytes(file, NoteLeadInLength);
  ReadInPieces(file, record.notePos + NoteLeadInLength, record.noteLen - NoteLeadInLength,
               kNoteChunkSize, [](ByteSpan chunk) { Report(chunk); });
  ReportNoteEnd();
}
