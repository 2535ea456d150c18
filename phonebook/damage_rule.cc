#include "phonebook/damage_rule.h"

#include <utility>

#include "base/failure.h"
#include "phonebook/resync.h"

HeaderVerdict JudgeHeader(int32_t headerLen, int64_t fileSize) {
  if (fileSize < LengthWidths[RecordKind]) return HeaderVerdict::kTooShort;
  if (headerLen < LengthWidths[RecordKind] || headerLen > fileSize) return HeaderVerdict::kDamaged;
  return HeaderVerdict::kWhole;
}

RecordVerdict JudgeRecord(const PhoneRecord& record, int64_t fileSize) {
  if (record.recordLen < kMinRecordLength) {
    bool shortTail = record.recordLen == 0 && fileSize - record.recordPos < LengthWidths[RecordKind];
    return shortTail ? RecordVerdict::kEnd : RecordVerdict::kDamaged;
  }
  if (!record.itemsFit) return RecordVerdict::kDamaged;
  return record.recordEnd > fileSize ? RecordVerdict::kCutShort : RecordVerdict::kWhole;
}

DamageKind HeaderDamage(int32_t headerLen) {
  return headerLen < LengthWidths[RecordKind] ? DamageKind::kHeaderLength : DamageKind::kHeaderPastEnd;
}

DamageKind RecordDamage(const PhoneRecord& record) {
  return record.recordLen < kMinRecordLength ? DamageKind::kRecordLength : DamageKind::kItemLength;
}

DamageKind PastEndDamage(PhonebookFile& file, int64_t recordPos) {
  RecordFinder finder;
  bool goesOn = FindRecordsAfter(file, finder, recordPos + 1) < FileSize(file);
  return goesOn ? DamageKind::kRecordPastEnd : DamageKind::kCutShort;
}

void ReportDamage(const FileName& name, int64_t offset, DamageKind damage) {
  Failure failure;
  failure.reason = Reason::kDamaged;
  failure.file = name;
  failure.at = offset;
  failure.damage = damage;
  Fail(std::move(failure));
}
