// The phonebook reader: opens an input and reads it by the layout of
// phonebook/format.h, one record at a time into a PhoneRecord.
//
// Reads of lengths, headings and the address item are tried: a read the
// file cannot satisfy gives 0, an empty text or empty fields. Position
// queries and seeks are checked: a failure ends the job with the run-time
// error report.
#pragma once

#include <cstdint>

#include "base/file_name.h"
#include "base/short_string.h"
#include "phonebook/format.h"
#include "platform/file_layer.h"

struct PhoneRecord {
  int32_t recordPos = 0;  // the record's first byte, its length field
  int32_t recordLen = 0;  // as stored; 0 when none could be read
  int32_t recordEnd = 0;  // where the next record begins
  int32_t notePos = 0;    // the note item's length field
  int32_t noteLen = 0;    // the note item's length as stored
  ShortString indexHeading;
  ShortString nameHeading;
  ShortString phoneHeading;
  ShortString fields[kFieldCount + 1];  // by field number, 1 to 24
};

// Opens an input read-only at position 0, or ends the job with Refused.
void OpenPhonebookInput(const FileName& name, PhonebookFile& file);

// A length field of the kind at the position; 0 when it cannot be read.
int32_t ReadLength(PhonebookFile& file, LengthKind kind);
// The position just past the block that begins here; no seek is made.
int32_t PositionAfterBlock(PhonebookFile& file, LengthKind kind);
void SkipItems(PhonebookFile& file, LengthKind kind, uint8_t count);
// An item's text, its first 255 bytes; the position ends after the item.
ShortString ReadItemString(PhonebookFile& file);
// Decodes the address item at the position into the 24 fields.
void ReadAddressFields(PhonebookFile& file, PhoneRecord& record);
// recordPos, recordLen and recordEnd of the block at the position.
void ReadRecordHeader(PhonebookFile& file, PhoneRecord& record);
// The whole record; adds 1 to the counter when a record was found. The
// position ends after the address item, at the trailer of a well-formed
// record, so the end of the file shows only once the caller moves on.
void ReadRecord(PhonebookFile& file, PhoneRecord& record, uint32_t& counter);

// a + b, held at the largest position rather than wrapping.
int32_t AddPosition(int32_t a, int32_t b);

// The size of the next piece of a range read in pieces of `limit` bytes:
// the rest when it is smaller, else `limit`, which `remaining` then loses.
// (The rest is not counted down: the reader's position ends that loop.)
inline int32_t NextPiece(int32_t& remaining, int32_t limit) {
  if (remaining < limit) return remaining;
  remaining -= limit;
  return limit;
}
