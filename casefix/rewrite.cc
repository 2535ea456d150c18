#include "casefix/rewrite.h"

#include "phonebook/reader.h"
#include "phonebook/record_walk.h"
#include "phonebook/writer.h"
#include "platform/screen_text.h"

namespace {

// In a record cut short by the end of the file, an item's length field must
// be there whole before the item is copied: the job ends with error 100 at
// the first piece the file does not hold, before any byte of it is written.
void CheckLengthHeld(PhonebookFile& input) {
  const int64_t start = FilePosition(input);
  ViewBytes(input, LengthWidths[ItemKind]);
  Seek(input, start);
}

// The record's length field, its six items each whole through the filter,
// then the rest as it stands: what the record holds between its sixth item
// and its trailer (never taken for further items), and the trailer.
void RewriteRecord(PhonebookFile& input, PhonebookFile& output, const PhoneRecord& record, RecordVerdict verdict,
                   CaseFilter filter, const JobOptions& options) {
  CopyBytes(input, output, record.recordPos, LengthWidths[RecordKind]);
  for (uint16_t itemNumber = 1; itemNumber <= kItemsPerRecord; ++itemNumber) {
    if (verdict == RecordVerdict::kCutShort) CheckLengthHeld(input);
    uint16_t length = 0;
    uint8_t* copy = CopyItem(input, output, length);
    filter(copy, length, itemNumber, options);
  }
  const int64_t rest = FilePosition(input);
  CopyBytes(input, output, rest, record.recordEnd - rest);
}

}  // namespace

void RewriteCase(Run& run, FileSystem& files, const JobRequest& command, std::string_view title, CaseFilter filter) try {
  const FileName& input = command.first;
  const FileName& output = command.output;
  const JobOptions options = command.options;  // the job's own copy
  ShortString box = MakeShortString(title);
  Append(box, input.shown);
  ShowTitleBox(run, box, false);

  PhonebookFile in;
  PhonebookFile out;
  OpenPhonebookInput(files, input, in);
  OpenPhonebookOutput(files, run.outputs, output, out);
  CopyHeaderBlock(in, input, out);

  uint32_t counter = 1;
  const int64_t end = WalkRecords(in, input, [&](const PhoneRecord& record, RecordVerdict verdict) {
    ShowCopyProgress(run, counter);
    ++counter;
    if (verdict == RecordVerdict::kCutShort) NoteDamage(run, input, record.recordPos, DamageKind::kCutShort);
    RewriteRecord(in, out, record, verdict, filter, options);
  });
  // A tail too short for a record length is kept, so the copy has the
  // input's length.
  if (end < FileSize(in)) CopyBytes(in, out, end, FileSize(in) - end);
  CloseFile(in);
  CloseFile(out);
} catch (Failure& failure) {
  NameRoutine(failure, "RewriteCase");
  throw;
}

void ChangeToUpperCase(Run& run, FileSystem& files, const JobRequest& command, std::string_view title) { RewriteCase(run, files, command, title, UpperFilter); }
void ChangeToLowerCase(Run& run, FileSystem& files, const JobRequest& command, std::string_view title) { RewriteCase(run, files, command, title, LowerFilter); }
void CapitalizeFirstWords(Run& run, FileSystem& files, const JobRequest& command, std::string_view title) { RewriteCase(run, files, command, title, FirstWordFilter); }
void CapitalizeInitials(Run& run, FileSystem& files, const JobRequest& command, std::string_view title) { RewriteCase(run, files, command, title, InitialCapsFilter); }
