#include "casefix/rewrite.h"

#include "app/console_messages.h"
#include "app/run_error.h"
#include "phonebook/reader.h"
#include "phonebook/walk.h"
#include "phonebook/writer.h"

namespace {

constexpr char kTitle[] = "Changing case of text fields for ";
constexpr int kCounterColumnBase = 35;  // 2 + the title's 33 characters

// The item at the position must lie inside its record: a length below 2
// would never move on, and one that runs past the trailer would take the
// trailer or the next record for item bytes. A file that ends inside the
// length field is a short read like any other.
void CheckItem(PhonebookFile& input, const PhoneRecord& record, const FileName& name) {
  int32_t start = FilePosition(input);
  CheckIO("RewriteCase");
  uint8_t field[2];
  BlockRead(input, field, LengthWidths[ItemKind]);
  CheckIO("RewriteCase");
  int32_t length = field[0] | field[1] << 8;
  if (length < LengthWidths[ItemKind] ||
      AddPosition(start, length) > record.recordEnd - kTrailerLength)
    ReportDamage(name, record.recordPos);
  Seek(input, start);
  CheckIO("RewriteCase");
}

// The items of a record, each whole through the filter, then its trailer.
// The input ends at recordEnd, where the next record begins.
void RewriteItems(PhonebookFile& input, PhonebookFile& output, ItemBuffer& item,
                  const PhoneRecord& record, const FileName& name, CaseFilter filter,
                  const RunOptions& options) {
  uint16_t itemNumber = 1;
  for (;;) {
    int32_t position = FilePosition(input);
    CheckIO("RewriteCase");
    if (position >= record.recordEnd - kTrailerLength) break;
    CheckItem(input, record, name);
    uint16_t length = 0;
    ReadWholeItem(input, item, length);
    filter(item, length, itemNumber, options);
    WriteWholeItem(output, item, length);
    ++itemNumber;
  }
  int32_t trailer = FilePosition(input);
  CheckIO("RewriteCase");
  CopyBytes(input, output, trailer, kTrailerLength);
}

}  // namespace

void RewriteCase(const FileName& input, const FileName& output, CaseFilter filter,
                 RunOptions options) {
  ShortString title = MakeShortString(kTitle);
  Append(title, input.shown);
  ShowTitleBox(title, false);
  const int column = kCounterColumnBase + input.shown.len / 2;

  PhonebookFile in;
  PhonebookFile out;
  ItemBuffer item;
  OpenPhonebookInput(input, in);
  OpenPhonebookOutput(output, out);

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
      CopyBytes(in, out, record.recordPos, static_cast<int32_t>(FileSize(in) - record.recordPos));
      break;
    }
    CopyBytes(in, out, record.recordPos, LengthWidths[RecordKind]);
    ShowProgress(counter, 0, 0, column, 0, 0);
    ++counter;
    RewriteItems(in, out, item, record, input, filter, options);
  }
  CloseFile(in);
  CheckIO("RewriteCase");
  CloseFile(out);
  CheckIO("RewriteCase");
}
