// The phonebook reader: opens an input and reads it by the layout of
// phonebook/format.h, one record at a time into a PhoneRecord.
//
// A record is read where it lies: the file's buffer holds its length field
// and six items whole (at most 6 x 65,535 bytes; what a record holds past
// its items is never looked at), and the record's headings, note and
// address item are spans into it, valid until the next read of that file.
// The address fields are decoded when a job first asks for one.
//
// Reads the file cannot satisfy are tolerated where the file ends: a length
// gives 0, a heading or the address fields come out empty. A read that
// fails (an I/O error) ends the job with its run-time error.
#pragma once

#include <cassert>
#include <cstdint>

#include "base/byte_span.h"
#include "base/file_name.h"
#include "phonebook/format.h"
#include "platform/file_layer.h"

struct PhoneRecord {
  int64_t recordPos = 0;  // the record's first byte, its length field
  int32_t recordLen = 0;  // as stored; 0 when none could be read
  int64_t recordEnd = 0;  // where the next record begins
  int64_t notePos = 0;    // the note item's length field
  int32_t noteLen = 0;    // the note item's length as stored
  // The headings' first 255 bytes; empty when the file ends before them.
  ByteSpan indexHeading;
  ByteSpan nameHeading;
  ByteSpan phoneHeading;
  // The three headings uncut, each when the file holds it whole (the
  // export takes every byte out).
  ByteSpan wholeHeadings[3];
  ByteSpan noteItem;     // the note item whole, when the file holds it
  ByteSpan addressItem;  // the address item's content, when the file holds it
  // False when an item the file holds is below 2 bytes or runs past the
  // record's trailer (the damage rule's test, phonebook/damage_rule.h).
  bool itemsFit = true;
  // The fields by number (1 to 24), whole, once decoded: see Field().
  mutable bool fieldsDecoded = false;
  mutable ByteSpan fields[kFieldCount + 1];
};

// Opens an input read-only at position 0, or ends the job with the Failure
// that says why (the errno value kept).
void OpenPhonebookInput(FileSystem& files, const FileName& name, PhonebookFile& file);

// The one decoder of a little-endian length field of the kind.
int32_t DecodeLength(const uint8_t* bytes, LengthKind kind);
// A length field of the kind at the position; 0 when the file ends first.
int32_t ReadLength(PhonebookFile& file, LengthKind kind);
// The one item-fits check: the item of `length` at `start` lies inside its
// record (a length below 2 would never move on; an item past the trailer
// would take the trailer or the next record for item bytes).
bool ItemFits(int64_t start, int32_t length, int64_t recordEnd);

// The whole record, in place; adds 1 to the counter when a record length
// was read (with none, at the end of the file, the record keeps what it
// held). The position ends after the address item, at the trailer of a
// well-formed record, so the end of the file shows only once the caller
// moves on.
void ReadRecord(PhonebookFile& file, PhoneRecord& record, uint32_t& counter);
// The record whose bytes from its length field on are `bytes` (all the
// file holds of it, or its items whole), at `position` in a file of
// `fileSize` bytes; gives where a sequential read would end.
int64_t ParseRecord(ByteSpan bytes, int64_t position, int64_t fileSize, PhoneRecord& record);

// The one decoder of the address item: its entries, each tag's later text
// winning (an empty one too), into the 24 field spans, whole; tags 0 and
// above 24 are skipped. A last text without its zero byte ends at the end.
void DecodeAddressContent(ByteSpan content, ByteSpan (&fields)[kFieldCount + 1]);
// Decodes the record's address item into its fields, once.
void DecodeFields(const PhoneRecord& record);
// Field n of the record (1 to 24), its first 255 bytes; empty when absent.
// Inline: a dump asks for all 24 of every record.
inline ByteSpan Field(const PhoneRecord& record, int n) {
  assert(n >= 1 && n <= kFieldCount && "a field number");
  if (!record.fieldsDecoded) DecodeFields(record);
  return CutText(record.fields[n]);
}
