// Which records a job takes: the key field between the two range limits,
// or with the notes-only switch every record with a note. The reports and
// the export select by the same test.
#pragma once

#include "base/run_options.h"
#include "phonebook/reader.h"

// The record's note item holds note text (it is longer than its lead-in).
bool HasNote(const PhoneRecord& record);
// The key field, upper-cased, lies between the two limits.
bool KeyInRange(const PhoneRecord& record, const RunOptions& options);
// In range when notes do not matter; with the notes-only switch, any record
// with a note, whatever its key.
bool RecordSelected(const PhoneRecord& record, const RunOptions& options);
