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

// Walks the lengths of the record's six items and throws Damaged when one
// is below 2 or they run past the trailer. A record cut short by the end of
// the file is read as far as it goes, as the reader reads it. The position
// is left where it was.
void CheckRecordItems(PhonebookFile& file, const PhoneRecord& record, const FileName& name);

// The item at the position lies inside its record, or Damaged is thrown,
// as CheckRecordItems checks each item. A file that ends inside the length
// field is run-time error 100, as any short read. The position is kept.
void CheckItemAt(PhonebookFile& file, const PhoneRecord& record, const FileName& name);

// The one item-fits check: the item of `length` at `start` lies inside the
// record (a length below 2 would never move on; an item past the trailer
// would take the trailer or the next record for item bytes).
bool ItemFits(int64_t start, int32_t length, const PhoneRecord& record);

// A header block shorter than its own length field, or one that runs past
// the end of the file (a text file, random bytes), is damage at byte 0.
void CheckHeaderBlock(const PhonebookFile& file, const PhoneRecord& header, const FileName& name);

// Steps over the header block, checking it as CheckHeaderBlock does.
void SkipHeaderBlock(PhonebookFile& file, const FileName& name);
