// The record walk and the selection test that the three reports share.
//
// Each report visits every record of one phonebook in file order and writes
// output only for the records its test selects. The walk moves on by the
// record length, whatever the report read of the record.
#pragma once

#include <string_view>

#include "base/run_options.h"
#include "phonebook/damage_rule.h"
#include "phonebook/reader.h"

// The record's note item holds note text (it is longer than its lead-in).
bool HasNote(const PhoneRecord& record);
// The key field, upper-cased, lies between the two limits.
bool KeyInRange(const PhoneRecord& record, const RunOptions& options);
// In range when notes do not matter; with the notes-only switch, any record
// with a note, whatever its key.
bool RecordSelected(const PhoneRecord& record, const RunOptions& options);

// Hands every record after the header block to `visit`, in file order,
// with the damage rule applied; moves on by the record length, whatever
// `visit` read. The record lies in the file's buffer until the next read.
template <typename Visit>
void WalkRecords(PhonebookFile& file, const FileName& name, Visit&& visit) {
  PhoneRecord record;
  uint32_t counter = 0;
  while (!AtEnd(file)) {
    ReadRecord(file, record, counter);
    if (!RecordFound(file, record, name)) break;
    CheckRecordItems(record, name);
    visit(record);
    Seek(file, record.recordEnd);
  }
}

struct ReportJob {
  void (*beforeRecords)(const RunOptions& options);  // may be null
  bool (*selected)(const PhoneRecord& record, const RunOptions& options);
  // The record lies in the file's buffer: valid until the job reads the
  // file again (the labels' note does, after the fields are written).
  void (*write)(PhonebookFile& file, PhoneRecord& record, const RunOptions& options);
};

// Opens the first phonebook, shows the title followed by its name,
// steps over the header block and runs the job's test and output for every
// record; closes the phonebook.
void RunReportWalk(const ParsedCommand& command, std::string_view title, const ReportJob& job);
