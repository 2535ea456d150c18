#include "phonebook/damage_rule.h"

#include "base/exit_reasons.h"

void ReportDamage(const FileName& name, int32_t offset) { throw Damaged{name, offset}; }

bool RecordFound(const PhonebookFile& file, const PhoneRecord& record, const FileName& name) {
  if (record.recordLen >= kMinRecordLength) return true;
  int64_t left = FileSize(file) - record.recordPos;
  if (record.recordLen == 0 && left < LengthWidths[RecordKind]) return false;
  ReportDamage(name, record.recordPos);
}

void CheckRecordItems(PhonebookFile& file, const PhoneRecord& record, const FileName& name) {
  const IoPlace place("CheckRecordItems");
  const int32_t back = FilePosition(file);
  const int32_t trailer = record.recordEnd - kTrailerLength;
  int32_t position = AddPosition(record.recordPos, LengthWidths[RecordKind]);
  for (int item = 1; item <= kItemsPerRecord && position < FileSize(file); ++item) {
    Seek(file, position);
    int32_t length = ReadLength(file, ItemKind);
    if (length == 0 && AtEnd(file)) break;  // cut inside the length field
    position = AddPosition(position, length);
    if (length < LengthWidths[ItemKind] || position > trailer) ReportDamage(name, record.recordPos);
  }
  Seek(file, back);
}

void CheckHeaderBlock(const PhonebookFile& file, const PhoneRecord& header, const FileName& name) {
  if (FileSize(file) >= LengthWidths[RecordKind] && header.recordLen < LengthWidths[RecordKind])
    ReportDamage(name, 0);
}

void SkipHeaderBlock(PhonebookFile& file, const FileName& name) {
  const IoPlace place("SkipHeaderBlock");
  PhoneRecord header;
  ReadRecordHeader(file, header);
  CheckHeaderBlock(file, header, name);
  Seek(file, header.recordEnd);
}
