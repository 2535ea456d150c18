// The walk of a whole phonebook by the damage rule that goes on past damage:
// it gives every whole record in file order and, between them, each range
// of bytes that holds no whole record (damaged, or a last record cut short),
// finding where the records go on past each (phonebook/resync.h). Memory is
// fixed, whatever the file and its damage; nothing is thrown for damage.
//
//   DamageWalk walk;
//   StartDamageWalk(walk, file);
//   for (WalkStep step; (step = NextStep(walk)) != WalkStep::kEnd;) ...
#pragma once

#include <cstdint>
#include <string>

#include "phonebook/damage_rule.h"
#include "phonebook/reader.h"
#include "phonebook/resync.h"

// What is wrong with a range: DamageKind (base/failure.h), which a failure
// carries too. The verdict in a user's words ("cut short", "damaged record length").
const char* DamageWords(DamageKind kind);
// The same as a sentence after the phonebook's name, as every program's
// messages say it: "is damaged at byte 744", "is cut short in the record
// at byte 1427", "has a damaged header block", "has a header block that
// runs past the end of the file".
std::string DamageSaid(DamageKind kind, int64_t at);
// What the messages of a cut or damaged phonebook point at.
constexpr const char* kRepairHint = "numbrix-check --repair rescues the whole records";

struct DamagedRange {
  int64_t first = 0;  // its first byte: the damaged length field
  int64_t last = 0;   // its last byte, before the records go on
  DamageKind kind = DamageKind::kRecordLength;
  int32_t length = 0;        // the header's or record's length as stored
  uint32_t wholeBefore = 0;  // whole records before the range
};

// What the walk found, complete once it gave kEnd.
struct BookWalk {
  int64_t size = 0;
  HeaderVerdict header = HeaderVerdict::kWhole;  // kDamaged: a range at 0
  int64_t headerEnd = 0;   // the header block is [0, headerEnd); 0: none whole
  int64_t recordsEnd = 0;  // where the records end; a short tail may follow
  uint32_t whole = 0;      // whole records
  uint32_t ranges = 0;     // damaged and cut ranges
  bool cut = false;        // the last range is a record cut short
};

struct DamageWalk {
  PhonebookFile* file = nullptr;
  RecordFinder finder;
  BookWalk found;
  PhoneRecord record;  // after kRecord: the whole record, in the file's buffer
  DamagedRange range;  // after kRange
  int64_t position = 0;
  uint32_t counter = 0;
  bool started = false;
};

enum class WalkStep : uint8_t { kRecord, kRange, kEnd };

// A walk of `file` (open, at any position) from its first byte.
void StartDamageWalk(DamageWalk& walk, PhonebookFile& file);
// The next whole record or range; kEnd when the file is walked. A failed
// read throws as every job's does.
WalkStep NextStep(DamageWalk& walk);

// The whole walk: `record(const PhoneRecord&)` for each whole record,
// `range(const DamagedRange&)` for each range, in file order.
template <typename OnRecord, typename OnRange>
BookWalk WalkPastDamage(PhonebookFile& file, OnRecord&& record, OnRange&& range) {
  DamageWalk walk;
  StartDamageWalk(walk, file);
  for (WalkStep step; (step = NextStep(walk)) != WalkStep::kEnd;) {
    if (step == WalkStep::kRecord) record(static_cast<const PhoneRecord&>(walk.record));
    else range(static_cast<const DamagedRange&>(walk.range));
  }
  return walk.found;
}
