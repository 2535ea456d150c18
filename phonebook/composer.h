// The record composer: a record's new bytes from its bytes as read and new
// values for some of its texts, or a new record from the parts a book's
// records share. Pure functions over bytes; nothing is allocated.
//
// What an edit keeps: every byte the program does not interpret stays as it
// was (item 4, the note lead-in, the address lead byte, entries of tags 0
// and above 24, entries of a tag that a later entry overrides, bytes after
// the sixth item, the trailer). Only the changed items' bytes, their item
// lengths and the record length change, and a value equal to what the
// record holds is no change, so a record with nothing changed composes to
// its own bytes. In the address item a changed field's text replaces the
// text of the entry that the reader takes (the last of its tag); a field
// set to empty loses that entry, or keeps it with an empty text when an
// earlier entry of its tag would otherwise come back; a field that had no
// entry gets one where the reader's walk of the entries ends, in field
// order (a last text without its zero byte gets one first; an item with no
// lead byte gets a zero lead byte).
//
// What a new record takes (SharedParts): of the book's whole records, the
// item 4, note lead-in, address lead byte and trailer that more than half
// of them share, and the commoner empty-note form (the length field alone
// or the lead-in alone); nothing after the sixth item. A part no such
// majority shares (a trailer that differs from record to record) takes its
// default: an empty item 4, a zero lead-in, lead byte or trailer; the
// lead-in alone for no note.
//
// What is refused, with nothing written: a record that is not whole (damaged
// or cut short), a heading or a field over 255 bytes, a field text holding a
// zero byte, a note item over 65,535 bytes, an address item's content over
// 4096 bytes, a record length past 2^31 - 1. Every composed record is read
// back by the reader before it is given out: it must be whole and hold
// exactly the texts asked for (else kReadBackDiffers, a bug).
#pragma once

#include <cstdint>

#include "base/byte_span.h"
#include "phonebook/damage_rule.h"
#include "phonebook/format.h"
#include "phonebook/reader.h"

// A new value for one text of a record; unset keeps what the record holds.
struct NewText {
  bool set = false;
  ByteSpan text;
};

struct RecordEdit {
  NewText headings[3];              // index, name, phone heading
  NewText fields[kFieldCount + 1];  // the address fields by number, 1 to 24
  NewText note;                     // the note text, after its lead-in
};

inline void SetText(NewText& slot, ByteSpan text) { slot = {true, text}; }

enum class ComposeRefusal : uint8_t {
  kNone,
  kRecordNotWhole,
  kHeadingTooLong,
  kFieldTooLong,
  kFieldHasZeroByte,
  kNoteTooLong,
  kAddressTooLong,
  kRecordTooLong,
  kReadBackDiffers,
};

// The reason in words, for the user ("a field text is over 255 bytes").
const char* RefusalReason(ComposeRefusal refusal);

// The record is `front` then `rest`: `front` its length field and six
// items, in the composer's buffer; `rest` its bytes after the sixth item,
// trailer included, where they lie (in the input, or in the composer for a
// new record), so a record of any size needs no copy. Valid until the
// composer's next call. On a refusal both are empty and `item` (1 to 6)
// and `field` (1 to 24, in item 6) say which value was refused.
struct ComposedRecord {
  ComposeRefusal refusal = ComposeRefusal::kNone;
  int item = 0;
  int field = 0;
  ByteSpan front;
  ByteSpan rest;
  int64_t length = 0;
};

// The largest front: a length field, six items of the largest length and a
// trailer.
constexpr int64_t kMaxComposedFront = 4 + 6 * int64_t{kMaxItemLength} + kTrailerLength;
constexpr int32_t kMaxAddressContent = 4096;
constexpr int32_t kMaxSharedItem4 = 4096;  // a longer item 4 is never shared

// The parts of a new record that the program does not interpret.
struct SharedParts {
  uint16_t item4Len = 0;  // content bytes
  uint8_t item4[kMaxSharedItem4] = {};
  uint8_t noteLeadIn[NoteLeadInLength - 2] = {};
  bool emptyNoteShort = false;  // no note: the length field alone
  uint8_t leadByte = 0;
  uint8_t trailer[kTrailerLength] = {};
};

// A new record before its values: empty headings and the shared parts.
constexpr int64_t kMaxBlankRecord = 4 + 3 * 2 + 2 + kMaxSharedItem4 + NoteLeadInLength + 3 + kTrailerLength;

// Owned by the caller and reused for every record (about 400 KB).
struct RecordComposer {
  uint8_t front[kMaxComposedFront];
  uint8_t blank[kMaxBlankRecord];
  PhoneRecord before;
  PhoneRecord after;
};

// The record as the reader reads `bytes` at position 0 of a file that ends
// where they end; its verdict by the damage rule.
RecordVerdict ReadRecordBytes(ByteSpan bytes, PhoneRecord& record);

// `record`: the record's bytes from its length field, all of it (bytes past
// its record length are not looked at).
ComposedRecord ComposeRecord(RecordComposer& composer, ByteSpan record, const RecordEdit& edit);
ComposedRecord ComposeNewRecord(RecordComposer& composer, const SharedParts& shared, const RecordEdit& values);

// Each part's values, counted over up to 16 distinct ones at a time: exact
// for a book with no more, and past that a value held by more than half of
// the records always keeps its place.
constexpr int kTallySlots = 16;
template <int Max>
struct PartTally {
  struct Slot {
    uint32_t count = 0;
    uint16_t len = 0;
    uint8_t bytes[Max] = {};
  };
  Slot slots[kTallySlots];
  int used = 0;
  uint32_t counted = 0;
};

struct SharedPartsLearner {
  PartTally<kMaxSharedItem4> item4;
  PartTally<NoteLeadInLength - 2> noteLeadIn;
  PartTally<1> leadByte;
  PartTally<kTrailerLength> trailer;
  uint32_t shortEmptyNotes = 0;
  uint32_t leadInEmptyNotes = 0;
};

// Counts a whole record's parts; bytes as for ComposeRecord. Records that
// are not whole are left out.
void LearnSharedParts(SharedPartsLearner& learner, ByteSpan record);
void TakeSharedParts(const SharedPartsLearner& learner, SharedParts& shared);
