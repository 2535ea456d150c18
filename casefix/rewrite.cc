#include "casefix/rewrite.h"

#include "phonebook/damage_rule.h"
#include "phonebook/reader.h"
#include "phonebook/writer.h"
#include "platform/screen_text.h"

namespace {

constexpr int kCounterColumnBase = 2;  // the box's edge and the space after it

// The items of a record, each whole through the filter, then its trailer.
// The input ends at recordEnd, where the next record begins.
void RewriteItems(PhonebookFile& input, PhonebookFile& output, const PhoneRecord& record, const FileName& name, CaseFilter filter,
                  const RunOptions& options) {
  uint16_t itemNumber = 1;
  for (;;) {
    if (FilePosition(input) >= record.recordEnd - kTrailerLength) break;
    CheckItemAt(input, record, name);
    uint16_t length = 0;
    uint8_t* copy = CopyItem(input, output, length);
    filter(copy, length, itemNumber, options);
    ++itemNumber;
  }
  int64_t trailer = FilePosition(input);
  CopyBytes(input, output, trailer, kTrailerLength);
}

}  // namespace

void RewriteCase(const ParsedCommand& command, std::string_view title, CaseFilter filter) {
  const IoPlace place("RewriteCase");
  const FileName& input = command.first;
  const FileName& output = command.output;
  const RunOptions options = command.options;  // the job's own copy
  ShortString box = MakeShortString(title);
  const int column = kCounterColumnBase + box.len + input.shown.len / 2;
  Append(box, input.shown);
  ShowTitleBox(box, false);

  PhonebookFile in;
  PhonebookFile out;
  OpenPhonebookInput(*CurrentPlatform().files, input, in);
  OpenPhonebookOutput(*CurrentPlatform().files, output, out);

  PhoneRecord record;
  ReadRecordHeader(in, record);
  CheckHeaderBlock(in, record, input);
  CopyBytes(in, out, record.recordPos, record.recordLen);

  uint32_t counter = 1;
  while (!AtEnd(in)) {
    ReadRecordHeader(in, record);
    if (!RecordFound(in, record, input)) {
      // A tail too short for a record length is kept, so the copy has the
      // input's length.
      CopyBytes(in, out, record.recordPos, FileSize(in) - record.recordPos);
      break;
    }
    CopyBytes(in, out, record.recordPos, LengthWidths[RecordKind]);
    ShowProgress(counter, 0, 0, column, 0, 0);
    ++counter;
    RewriteItems(in, out, record, input, filter, options);
  }
  CloseFile(in);
  CloseFile(out);
}

void ChangeToUpperCase(const ParsedCommand& command, std::string_view title) { RewriteCase(command, title, UpperFilter); }
void ChangeToLowerCase(const ParsedCommand& command, std::string_view title) { RewriteCase(command, title, LowerFilter); }
void CapitalizeFirstWords(const ParsedCommand& command, std::string_view title) { RewriteCase(command, title, FirstWordFilter); }
void CapitalizeInitials(const ParsedCommand& command, std::string_view title) { RewriteCase(command, title, InitialCapsFilter); }
