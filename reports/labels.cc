#include "reports/labels.h"

#include <algorithm>
#include <cstring>

#include "platform/report_stream.h"
#include "reports/report_walk.h"

namespace {

// The note is written in pieces of at most this many bytes.
constexpr int32_t kNoteChunkSize = 80;

bool LabelSelected(const PhoneRecord& record, const RunOptions& options) {
  return RecordSelected(record, options) && !Field(record, kLastNameField).empty() &&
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

void WriteLabel(PhonebookFile& file, PhoneRecord& record, const RunOptions& options) {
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

// Each CR LF pair inside the chunk becomes a line end; a pair split across
// two chunks is not seen, but its two halves still reach the output in order.
void ReportNoteChunk(const uint8_t* chunk, int32_t size) {
  int32_t start = 0;
  while (start < size) {
    // The first CR that a LF follows inside the chunk, or none (size).
    int32_t pair = size;
    for (int32_t from = start; from + 1 < size;) {
      const void* cr = std::memchr(chunk + from, '\r', static_cast<size_t>(size - 1 - from));
      if (!cr) break;
      int32_t at = static_cast<int32_t>(static_cast<const uint8_t*>(cr) - chunk);
      if (chunk[at + 1] == '\n') {
        pair = at;
        break;
      }
      from = at + 1;
    }
    if (pair + 1 >= size) {
      ReportBytes(chunk + start, static_cast<size_t>(size - start));
      return;
    }
    ReportBytes(chunk + start, static_cast<size_t>(pair - start));
    ReportLineEnd();
    start = pair + 2;
  }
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

void PrintLabels(FileSystem& files, const ParsedCommand& command, std::string_view title) {
  RunReportWalk(files, command, title, kLabelJob);
}

void PrintNote(const PhoneRecord& record, PhonebookFile& file) {
  const IoPlace place("PrintNote");
  if (record.noteItem.size() == static_cast<size_t>(record.noteLen) && record.noteLen >= NoteLeadInLength) {
    // The note lies whole in the buffer: its pieces are taken from there.
    ByteSpan text = record.noteItem.subspan(NoteLeadInLength);
    for (size_t at = 0; at < text.size(); at += kNoteChunkSize) {
      ByteSpan chunk = text.subspan(at, std::min<size_t>(kNoteChunkSize, text.size() - at));
      ReportNoteChunk(chunk.data(), static_cast<int32_t>(chunk.size()));
    }
    Seek(file, record.notePos + record.noteLen);
    ReportNoteEnd();
    return;
  }
  Seek(file, record.notePos);
  ViewBytes(file, NoteLeadInLength);
  ReadInPieces(file, record.notePos + NoteLeadInLength, record.noteLen - NoteLeadInLength,
               kNoteChunkSize, [](ByteSpan chunk) {
                 ReportNoteChunk(chunk.data(), static_cast<int32_t>(chunk.size()));
               });
  ReportNoteEnd();
}
