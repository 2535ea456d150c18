// The one walk of a phonebook's records, shared by every job: the header
// block stepped over, then each record read where it lies and handed on
// with the damage rule's verdict (phonebook/damage_rule.h). Damage never
// reaches a job: the walk ends it with kDamaged, naming the offset.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/file_name.h"
#include "phonebook/damage_rule.h"
#include "phonebook/reader.h"

// At position 0: steps to the first record, past the header block, or
// stays at 0 in a file too short to hold one (kTooShort: an empty
// phonebook). Never kDamaged: that is thrown.
HeaderVerdict EnterRecords(PhonebookFile& file, const FileName& name);

// Reads the record at the position (ReadRecord, with its counter) and gives
// its verdict: kWhole or kCutShort, or kEnd where the records end (a short
// tail may follow recordPos). Never kDamaged: that is thrown.
RecordVerdict ReadNextRecord(PhonebookFile& file, const FileName& name, PhoneRecord& record, uint32_t& counter);

// Hands every record after the header block to `visit(record, verdict)`, in
// file order; moves on by the record length, whatever `visit` read. The
// record lies in the file's buffer until the next read. Gives where the
// records end: a short tail of 1 to 3 bytes may follow. A `visit` that
// gives a bool ends the walk early with false; the walk then gives -1.
template <typename Visit>
int64_t WalkRecords(PhonebookFile& file, const FileName& name, Visit&& visit) {
  PhoneRecord record;
  uint32_t counter = 0;
  while (!AtEnd(file)) {
    RecordVerdict verdict = ReadNextRecord(file, name, record, counter);
    if (verdict == RecordVerdict::kEnd) return record.recordPos;
    if constexpr (std::is_same_v<decltype(visit(record, verdict)), bool>) {
      if (!visit(record, verdict)) return -1;
    } else {
      visit(record, verdict);
    }
    Seek(file, record.recordEnd);
  }
  return FilePosition(file);
}
