// The damage rule: the one verdict on a phonebook's header block and on each
// of its records, the same for every job that walks a phonebook.
//
// A file too short to hold a header length (0 to 3 bytes) is an empty
// phonebook: no header block, no records, the bytes a short tail. A header
// block shorter than its own length field, or one that runs past the end of
// the file (a text file, random bytes), is damage at byte 0.
//
// A phonebook ends where its last record ends; what follows may be a short
// tail of 1 to 3 bytes, too short to hold a record length, which reads as 0
// and ends the records quietly. A record length below the smallest record
// (4 + six empty items + 4 = 20 bytes) with 4 or more bytes left is damage:
// followed blindly it would stand still or step back into the record. So is
// a record whose six items do not fit inside it: an item length below 2, or
// items that run past the record's trailer, would have a job read a record
// out of another record's bytes. What a record holds between its sixth item
// and its trailer is not looked at. A record that passes but ends past the
// end of the file is cut short: each job says what it does with one.
#pragma once

#include <cstdint>

#include "base/failure.h"
#include "base/file_name.h"
#include "phonebook/reader.h"

enum class HeaderVerdict : uint8_t { kWhole, kTooShort, kDamaged };
enum class RecordVerdict : uint8_t { kEnd, kWhole, kCutShort, kDamaged };

// The header block of `headerLen` as read at position 0 of a file of the size.
HeaderVerdict JudgeHeader(int32_t headerLen, int64_t fileSize);
// A record as ReadRecord read it from a file of the size; kEnd: no record
// stands at recordPos, the records end there.
RecordVerdict JudgeRecord(const PhoneRecord& record, int64_t fileSize);

// What is wrong with a header block of `headerLen` judged kDamaged, and
// with a record judged kDamaged.
DamageKind HeaderDamage(int32_t headerLen);
DamageKind RecordDamage(const PhoneRecord& record);
// What is wrong with the record at `recordPos` judged kCutShort: cut short,
// or a record length past the end when the records go on after its first
// byte (phonebook/resync.h). Moves the file's position.
DamageKind PastEndDamage(PhonebookFile& file, int64_t recordPos);

// Ends the job with the Failure kDamaged at `offset`, saying what is wrong.
[[noreturn]] void ReportDamage(const FileName& name, int64_t offset, DamageKind damage);

