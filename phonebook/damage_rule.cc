#include "phonebook/damage_rule.h"

#include "base/failure.h"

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

void ReportDamage(const FileName& name, int64_t offset) { 
  Failure damage;
  damage.reason = Reason::kDamaged;
  damage.file = name;
  damage.at = offset;
  Fail(damage);
 }
