#include "reports/report_walk.h"

#include "base/text_case.h"
#include "phonebook/damage_rule.h"
#include "platform/screen_text.h"

bool HasNote(const PhoneRecord& record) { return record.noteLen > NoteLeadInLength; }

bool KeyInRange(const PhoneRecord& record, const RunOptions& options) {
  // The limits are upper-cased, so the key is too, against both of them.
  ShortString key = UpperString(ToShortString(Field(record, options.keyField)));
  return OrderTexts(key, options.rangeLow) >= 0 && OrderTexts(key, options.rangeHigh) <= 0;
}

bool RecordSelected(const PhoneRecord& record, const RunOptions& options) {
  if (options.notesOnly) return HasNote(record);
  return KeyInRange(record, options);
}

void RunReportWalk(const ParsedCommand& command, const CommandRow& row, const ReportJob& job) {
  const IoPlace place("RunReportWalk");
  const FileName& name = command.first;
  const RunOptions options = command.options;  // the job's own copy
  PhonebookFile file;
  OpenPhonebookInput(name, file);
  ShortString title = MakeShortString(row.title);
  Append(title, name.shown);
  ShowTitleBox(title, false);
  SkipHeaderBlock(file, name);
  if (job.beforeRecords) job.beforeRecords(options);

  PhoneRecord record;
  uint32_t counter = 0;
  while (!AtEnd(file)) {
    ReadRecord(file, record, counter);
    if (!RecordFound(file, record, name)) break;
    CheckRecordItems(record, name);
    if (job.selected(record, options)) job.write(file, record, options);
    Seek(file, record.recordEnd);
  }
  CloseFile(file);
}
