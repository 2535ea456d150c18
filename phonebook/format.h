// The phonebook file, byte by byte.
//
// A phonebook is a plain sequence of length-prefixed blocks; numbers are
// little-endian and every length counts its own length field.
//
//   file    := header-block record*            (no count, no end marker)
//   header  := H:int32  bytes[H-4]             (not interpreted)
//   record  := R:int32  item*  trailer[4]      (the next record is at P+R)
//   item    := N:uint16 bytes[N-2]
//
// The items of a record, by place:
//   1 index heading, 2 name heading, 3 phone heading: the text itself
//   4 not interpreted; stepped over by its length
//   5 note item: an 8-byte lead-in (N and 6 bytes not interpreted), then the
//     note text, lines ended by CR LF; N of 2 or 8 holds no note
//   6 address item: a lead byte (not interpreted), then field entries:
//     tag (1 to 24, the field number), text with no zero byte, zero byte
// Items 1, 2 and 6 are the text items, the ones the case changes touch.
// The trailer, the last 4 bytes of a record, is not interpreted.
//
// numbrix never composes a phonebook: every byte it writes is copied from
// an input, and only letters inside text items are ever changed. Records
// written back from an address book are composed (phonebook/composer.h),
// keeping every byte not interpreted here.
#pragma once

#include <cstdint>

enum LengthKind : uint8_t {
  RecordKind = 0,  // the header block and every record: 4-byte signed length
  ItemKind = 1,    // every item: 2-byte unsigned length
};

constexpr int32_t LengthWidths[2] = {4, 2};

constexpr int32_t NoteLeadInLength = 8;
constexpr int32_t kEmptyNoteItemLength = 2;  // the length field alone
constexpr int32_t kTrailerLength = 4;
constexpr int kFieldCount = 24;
constexpr int kItemsPerRecord = 6;

// The smallest well-formed record: its length, six empty items, its trailer.
constexpr int32_t kMinRecordLength = 4 + 6 * 2 + kTrailerLength;

// The largest item the format allows, its length field included.
constexpr int32_t kMaxItemLength = 65535;

// Item numbers of the items the program interprets.
constexpr int kIndexItem = 1;
constexpr int kNameItem = 2;
constexpr int kNoteItem = 5;
constexpr int kAddressItem = 6;

// Address field numbers the jobs use by name.
constexpr int kIndexField = 1;
constexpr int kFirstNameField = 2;
constexpr int kLastNameField = 3;
constexpr int kPhoneField = 4;
constexpr int kExtnField = 5;
constexpr int kCompanyField = 6;
constexpr int kTelexField = 7;
constexpr int kFaxField = 8;
constexpr int kEmailField = 9;
constexpr int kStreetField = 10;
constexpr int kNumField = 11;
constexpr int kZipField = 12;
constexpr int kCityField = 13;
constexpr int kStateField = 14;
constexpr int kNotesField = 15;
// The three contacts: a name, its phone and the phone's extension each.
constexpr int kContact1Field = 16;
constexpr int kPhone1Field = 17;
constexpr int kExtn1Field = 18;
constexpr int kContact2Field = 19;
constexpr int kPhone2Field = 20;
constexpr int kExtn2Field = 21;
constexpr int kContact3Field = 22;
constexpr int kPhone3Field = 23;
constexpr int kExtn3Field = 24;
static_assert(kExtn3Field == kFieldCount);

// The names of the 24 address fields, by field number (index 0 unused).
extern const char* const FieldNames[kFieldCount + 1];
