#include "phonebook/record_walk.h"

HeaderVerdict EnterRecords(PhonebookFile& file, const FileName& name) try {
  ByteSpan field = PeekBytes(file, LengthWidths[RecordKind]);
  int32_t headerLen = field.size() == LengthWidths[RecordKind] ? DecodeLength(field.data(), RecordKind) : 0;
  HeaderVerdict verdict = JudgeHeader(headerLen, FileSize(file));
  if (verdict == HeaderVerdict::kDamaged) ReportDamage(name, 0, HeaderDamage(headerLen));
  Seek(file, verdict == HeaderVerdict::kWhole ? headerLen : 0);
  return verdict;
} catch (Failure& failure) {
  NameRoutine(failure, "SkipHeaderBlock");
  throw;
}

RecordVerdict ReadNextRecord(PhonebookFile& file, const FileName& name, PhoneRecord& record, uint32_t& counter) {
  ReadRecord(file, record, counter);
  RecordVerdict verdict = JudgeRecord(record, FileSize(file));
  if (verdict == RecordVerdict::kDamaged) ReportDamage(name, record.recordPos, RecordDamage(record));
  return verdict;
}
