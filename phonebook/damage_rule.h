// The damage rule: the record walk's guards, shared by every job that walks
// a phonebook.
//
// A phonebook ends where its last record ends; what follows may be a short
// tail of 1 to 3 bytes, too short to hold a record length, which reads as 0
// and ends the records quietly. A record length below the smallest record
// (4 + six empty items + 4 = 20 bytes) with 4 or more bytes left is damage:
// followed blindly it would stand still or step back into the record, so
// the walk stops there with Damaged, naming the phonebook and the offset.
// So does a record whose six items do not fit inside it: an item length
// below 2, or items that run past the record's trailer, would have the
// reports read a record out of another record's bytes.
#pragma once

#include "base/file_name.h"
#include "phonebook/reader.h"

// Ends the job with Damaged{name, offset}.
[[noreturn]] void ReportDamage(const FileName& name, int64_t offset);

// After ReadRecordHeader or ReadRecord: true when a record stands at
// recordPos, false at the end of the records; throws Damaged on damage.
bool RecordFound(const PhonebookFile& file, const PhoneRecord& record, const FileName& name);

// After ReadRecord: throws Damaged when one of the record's six items is
// below 2 bytes or they run past the trailer (ItemFits). A record cut short
// by the end of the file is checked as far as it goes.
void CheckRecordItems(const PhoneRecord& record, const FileName& name);

// The item at the position lies inside its record, or Damaged is thrown,
// as CheckRecordItems checks each item. A file that ends inside the length
// field is run-time error 100, as any short read. The position is kept.
void CheckItemAt(PhonebookFile& file, const PhoneRecord& record, const FileName& name);

// A header block shorter than its own length field, or one that runs past
// the end of the file (a text file, random bytes), is damage at byte 0.
void CheckHeaderBlock(const PhonebookFile& file, const PhoneRecord& header, const FileName& name);

// Steps over the header block, checking it as CheckHeaderBlock does.
void SkipHeaderBlock(PhonebookFile& file, const FileName& name);
