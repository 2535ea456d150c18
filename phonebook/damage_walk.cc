/*
 * Steps through a phonebook, handing out whole records and the damaged ranges between them, and
 * puts each kind of damage into words. StartDamageWalk must come first; the first NextStep then
 * judges the header block through EnterBook, and later ones judge one record each. Damage goes to
 * GiveRange, which searches for the next records and moves the walk there. The walk's position and
 * running totals live in DamageWalk, so a caller can stop between steps.
 */
#include "phonebook/damage_walk.h"

#include "base/failure.h"
#include "phonebook/format.h"

const char* DamageWords(DamageKind kind) {
  switch (kind) {
    case DamageKind::kHeaderLength: return "damaged header block";
    case DamageKind::kHeaderPastEnd: return "header block runs past the end of the file";
    case DamageKind::kRecordLength: return "damaged record length";
    case DamageKind::kItemLength: return "damaged item length";
    case DamageKind::kRecordPastEnd: return "record length runs past the end of the file";
    case DamageKind::kCutShort: return "cut short";
  }
  return "damaged";
}

std::string DamageSaid(DamageKind kind, int64_t at) {
  const std::string byte = std::to_string(at);
  switch (kind) {
    case DamageKind::kHeaderLength: return std::string("has a ") + DamageWords(kind);
    case DamageKind::kHeaderPastEnd: return "has a header block that runs past the end of the file";
    case DamageKind::kRecordLength:
    case DamageKind::kItemLength: break;
    case DamageKind::kRecordPastEnd: return "has a record length at byte " + byte + " that runs past the end of the file";
    case DamageKind::kCutShort: return std::string("is ") + DamageWords(kind) + " in the record at byte " + byte;
  }
  return "is damaged at byte " + byte;
}

namespace {

// The range from `first`, of the kind, up to where the records go on; the
// walk moves on there. A record that only runs past the end is cut short
// when no records follow it.
WalkStep GiveRange(DamageWalk& walk, int64_t first, DamageKind kind, int32_t length) {
  // With damage at byte 100 and records going on at 160, the range is 100 to 159 and the walk
  // resumes at 160. When nothing follows, next is the file size, so the range takes in the last
  // byte and the following step gives kEnd.
  int64_t next = FindRecordsAfter(*walk.file, walk.finder, first + 1);
  if (kind == DamageKind::kRecordPastEnd && next >= walk.found.size) kind = DamageKind::kCutShort;
  walk.range = DamagedRange{first, next - 1, kind, length, walk.found.whole};
  walk.position = next;
  walk.found.recordsEnd = next;
  ++walk.found.ranges;
  // Set anew for each range, so an earlier cut never outlives a later range of another kind.
  walk.found.cut = kind == DamageKind::kCutShort;
  return WalkStep::kRange;
}

WalkStep EnterBook(DamageWalk& walk) {
  // Set before NextStep is called below, which would otherwise come straight back here without
  // end.
  walk.started = true;
  PhonebookFile& file = *walk.file;
  Seek(file, 0);
  ByteSpan field = PeekBytes(file, LengthWidths[RecordKind]);
  int32_t headerLen = field.size() == LengthWidths[RecordKind] ? DecodeLength(field.data(), RecordKind) : 0;
  walk.found.header = JudgeHeader(headerLen, walk.found.size);
  if (walk.found.header == HeaderVerdict::kTooShort) return WalkStep::kEnd;
  if (walk.found.header == HeaderVerdict::kDamaged) {
    DamageKind kind = headerLen < LengthWidths[RecordKind] ? DamageKind::kHeaderLength : DamageKind::kHeaderPastEnd;
    return GiveRange(walk, 0, kind, headerLen);
  }
  walk.found.headerEnd = headerLen;
  walk.position = walk.found.recordsEnd = headerLen;
  return NextStep(walk);
}

}  // namespace

void StartDamageWalk(DamageWalk& walk, PhonebookFile& file) {
  // Only the address is kept: the file must outlive the walk.
  walk.file = &file;
  walk.found = BookWalk{};
  walk.found.size = FileSize(file);
  walk.finder.start = walk.finder.length = 0;
  walk.position = 0;
  walk.counter = 0;
  walk.started = false;
}

WalkStep NextStep(DamageWalk& walk) try {
  if (!walk.started) return EnterBook(walk);
  if (walk.position >= walk.found.size) return WalkStep::kEnd;
  // The search in GiveRange may leave the file elsewhere, so each step seeks to the walk's own
  // position.
  Seek(*walk.file, walk.position);
  ReadRecord(*walk.file, walk.record, walk.counter);
  const PhoneRecord& record = walk.record;
  switch (JudgeRecord(record, walk.found.size)) {
    case RecordVerdict::kEnd:
      // Further calls then give kEnd too, while recordsEnd stays at the last record's end.
      walk.position = walk.found.size;  // a short tail follows recordsEnd
      return WalkStep::kEnd;
    case RecordVerdict::kWhole:
      ++walk.found.whole;
      walk.position = walk.found.recordsEnd = record.recordEnd;
      return WalkStep::kRecord;
    case RecordVerdict::kCutShort:
      // A provisional kind: GiveRange turns it into kCutShort if no records follow.
      return GiveRange(walk, record.recordPos, DamageKind::kRecordPastEnd, record.recordLen);
    case RecordVerdict::kDamaged:
      break;
  }
  DamageKind kind = record.recordLen < kMinRecordLength ? DamageKind::kRecordLength : DamageKind::kItemLength;
  return GiveRange(walk, record.recordPos, kind, record.recordLen);
} catch (Failure& failure) {
  NameRoutine(failure, "NextStep");
  throw;
}
