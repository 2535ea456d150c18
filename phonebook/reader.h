// The phonebook reader: opens an input and reads it by the layout of
// phonebook/format.h, one record at a time into a PhoneRecord.
//
// Headings and the address item are read where they lie in the file's
// buffer. Reads of lengths, headings and the address item are tolerant
// where the file ends: a read the file cannot satisfy gives 0, an empty
// text or empty fields. A read that fails (an I/O error) ends the job with
// its run-time error, as a seek does.
#pragma once

#include <cstdint>

#include "base/file_name.h"
#include "base/short_string.h"
#include "phonebook/format.h"
#include "platform/file_layer.h"

struct PhoneRecord {
  int64_t recordPos = 0;  // the record's first byte, its length field
  int32_t recordLen = 0;  // as stored; 0 when none could be read
  int64_t recordEnd = 0;  // where the next record begins
  int64_t notePos = 0;    // the note item's length field
  int32_t noteLen = 0;    // the note item's length as stored
  ShortString indexHeading;
  ShortString nameHeading;
  ShortString phoneHeading;
  ShortString fields[kFieldCount + 1];  // by field number, 1 to 24
};

// Opens an input read-only at position 0, or ends the job with CannotOpen.
void OpenPhonebookInput(const FileName& name, PhonebookFile& file);

// The one decoder of a little-endian length field of the kind.
int32_t DecodeLength(const uint8_t* bytes, LengthKind kind);
// A length field of the kind at the position; 0 when the file ends first.
int32_t ReadLength(PhonebookFile& file, LengthKind kind);
// The same, where the field must be there: a short read is error 100.
int32_t ReadLengthChecked(PhonebookFile& file, LengthKind kind);
// An item's text, its first 255 bytes; the position ends after the item.
ShortString ReadItemString(PhonebookFile& file);
// Decodes the address item at the position into the 24 fields.
void ReadAddressFields(PhonebookFile& file, PhoneRecord& record);
// Decodes an address item's content (lead byte, entries) into the fields.
void DecodeAddressContent(ByteSpan content, PhoneRecord& record);
// recordPos, recordLen and recordEnd of the block at the position.
void ReadRecordHeader(PhonebookFile& file, PhoneRecord& record);
// The whole record; adds 1 to the counter when a record was found. The
// position ends after the address item, at the trailer of a well-formed
// record, so the end of the file shows only once the caller moves on.
void ReadRecord(PhonebookFile& file, PhoneRecord& record, uint32_t& counter);
// Steps over `count` items by their lengths.
void SkipItems(PhonebookFile& file, uint8_t count);
