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

void ReportLine(Run& run, ByteSpan text) {
  Report(run, text);
  ReportLineEnd(run);
}

void ReportLine(Run& run, const ShortString& text) {
  Report(run, text);
  ReportLineEnd(run);
}

// Lines of a multi-line street are split by bare carriage returns; the
// first is made a line end for the printer, which costs one empty line.
void ReportStreet(Run& run, ByteSpan streetField, int& blankLines) {
  if (std::find(streetField.begin(), streetField.end(), '\r') == streetField.end()) {
    ReportLine(run, streetField);
    return;
  }
  const ShortString street = ToShortString(streetField);
  int cr = FindByte(street, '\r');
  ShortString lines;
  Assign(lines, street.text, static_cast<size_t>(cr) + 1);
  AppendByte(lines, '\n');
  Append(lines, street.text + cr + 1, static_cast<size_t>(street.len - cr - 1));
  --blankLines;
  ReportLine(run, lines);
}

void ReportNoteBlock(Run& run, PhonebookFile& file, const PhoneRecord& record) {
  ReportLine(run, Field(record, kPhoneField));
  ReportLineEnd(run);
  ReportByte(run, kNoteBeginMark);
  Report(run, " BEGIN NOTE FIELD:");
  ReportLineEnd(run);
  ReportLineEnd(run);
  PrintNote(run, record, file);
}

void WriteLabel(Run& run, PhonebookFile& file, PhoneRecord& record, const JobOptions& options) {
  auto field = [&](int n) { return Field(record, n); };
  int blankLines = options.labelSpacing;

  Report(run, field(kFirstNameField));
  ReportByte(run, ' ');
  ReportLine(run, field(kLastNameField));

  if (!field(kCompanyField).empty())
    ReportLine(run, field(kCompanyField));
  else
    ++blankLines;

  ReportStreet(run, field(kStreetField), blankLines);

  if (!field(kCityField).empty()) {
    Report(run, field(kCityField));
    Report(run, ", ");
    Report(run, field(kStateField));
    ReportByte(run, ' ');
    ReportLine(run, field(kZipField));
  } else {
    ++blankLines;
  }

  if (options.withNotes && HasNote(record)) ReportNoteBlock(run, file, record);
  for (; blankLines > 0; --blankLines) ReportLineEnd(run);
}

// The lines after a note's text.
void ReportNoteEnd(Run& run) {
  ReportLineEnd(run);
  ReportLineEnd(run);
  ReportByte(run, kNoteEndMark);
  Report(run, " END NOTE FIELD.");
  ReportLineEnd(run);
}

const ReportJob kLabelJob = {nullptr, LabelSelected, WriteLabel};

}  // namespace

void PrintLabels(Run& run, FileSystem& files, const JobRequest& command, std::string_view title) {
  RunReportWalk(run, files, command, title, kLabelJob);
}

// The note text reaches the output unchanged: each of its CR LF pairs is
// itself a line end, so it goes in one piece when it lies whole in the
// buffer, else in pieces read up to where the file ends.
void PrintNote(Run& run, const PhoneRecord& record, PhonebookFile& file) try {
  if (record.noteItem.size() == static_cast<size_t>(record.noteLen) && record.noteLen >= NoteLeadInLength) {
    Report(run, record.noteItem.subspan(NoteLeadInLength));
    Seek(file, record.notePos + record.noteLen);
    ReportNoteEnd(run);
    return;
  }
  Seek(file, record.notePos);
  ViewBytes(file, NoteLeadInLength);
  ReadInPieces(file, record.notePos + NoteLeadInLength, record.noteLen - NoteLeadInLength,
               kNoteChunkSize, [&run](ByteSpan chunk) { Report(run, chunk); });
  ReportNoteEnd(run);
} catch (Failure& failure) {
  NameRoutine(failure, "PrintNote");
  throw;
}
