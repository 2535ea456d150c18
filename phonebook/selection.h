// Which records a job takes: the key field between the two range limits,
// and what notes-only asks. numbrix's command line and numbrix-export's
// options both build one, and the reports and the export select by it.
#pragma once

#include <cstdint>

#include "base/byte_span.h"
#include "base/short_string.h"
#include "phonebook/reader.h"

// A limit is a prefix of at most this many bytes, as DOS kept it.
constexpr int kLimitLength = 8;

inline ShortString OpenHighLimit() {
  ShortString high;
  high.len = kLimitLength;
  for (int i = 0; i < kLimitLength; ++i) high.text[i] = 255;
  return high;
}

// How the notes-only choice meets the limits.
enum class NoteRule : uint8_t {
  kAny,            // notes do not matter
  kInRangeOnly,    // of the records in range, those with a note (the export's)
  kWhateverKey,    // every record with a note, whatever its key (numbrix's /N)
};

struct Selection {
  ShortString low;                     // upper-cased, at most 8 bytes
  ShortString high = OpenHighLimit();  // upper-cased, 8 bytes, 255-filled
  int16_t keyField = 1;                // address field the limits test
  NoteRule notes = NoteRule::kAny;
};

// The limit of `text`, upper-cased and cut at 8 bytes; a high one is filled
// to 8 bytes with bytes of 255 so that it bounds every key that begins with
// it. An empty text gives an open limit.
ShortString SelectionLimit(ByteSpan text, bool high);

// The record's note item holds note text (it is longer than its lead-in).
bool HasNote(const PhoneRecord& record);
// The key field, upper-cased, lies between the two limits.
bool KeyInRange(const PhoneRecord& record, const Selection& selection);
// In range, and with a note as the note rule asks.
bool RecordSelected(const PhoneRecord& record, const Selection& selection);
