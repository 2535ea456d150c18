#include "phonebook/damage_rule.h"

#include <utility>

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

Damage HeaderDamage(int32_t headerLen) {
  return headerLen < LengthWidths[RecordKind] ? Damage::kHeaderBlock : Damage::kHeaderPastEnd;
}

void ReportDamage(const FileName& name, int64_t offset, Damage damage) {
  Failure failure;
  failure.reason = Reason::kDamaged;
  failure.file = name;
  failure.at = offset;
  failure.damage = damage;
  Fail(std::move(failure));
}

std::string DamageWords(Damage damage, int64_t at) {
  const std::string byte = std::to_string(at);
  switch (damage) {
    case Damage::kRecord: return "is damaged at byte " + byte;
    case Damage::kCutShort: return "is cut short in the record at byte " + byte;
    case Damage::kPastEnd: return "has a record length at byte " + byte + " that runs past the end of the file";
    case Damage::kHeaderBlock: return "has a damaged header block";
    case Damage::kHeaderPastEnd: return "has a header block that runs past the end of the file";
  }
  return "is damaged at byte " + byte;
}
