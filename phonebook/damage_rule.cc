#include "phonebook/damage_rule.h"

#include "base/exit_reasons.h"

void ReportDamage(const FileName& name, int64_t offset) { throw Damaged{name, offset}; }

bool RecordFound(const PhonebookFile& file, const PhoneRecord& record, const FileName& name) {
  if (record.recordLen >= kMinRecordLength) return true;
  int64_t left = FileSize(file) - record.recordPos;
  if (record.recordLen == 0 && left < LengthWidths[RecordKind]) return false;
  ReportDamage(name, record.recordPos);
}

void CheckRecordItems(const PhoneRecord& record, const FileName& name) {
  if (!record.itemsFit) ReportDamage(name, record.recordPos);
}

void CheckItemAt(PhonebookFile& file, const PhoneRecord& record, const FileName& name) {
  const int64_t start = FilePosition(file);
  if (!ItemFits(start, ReadLengthChecked(file, ItemKind), record.recordEnd)) ReportDamage(name, record.recordPos);
  Seek(file, start);
}

void CheckHeaderBlock(const PhonebookFile& file, const PhoneRecord& header, const FileName& name) {
  if (FileSize(file) < LengthWidths[RecordKind]) return;
  if (header.recordLen < LengthWidths[RecordKind] || header.recordEnd > FileSize(file)) ReportDamage(name, 0);
}

void SkipHeaderBlock(PhonebookFile& file, const FileName& name) {
  const IoPlace place("SkipHeaderBlock");
  PhoneRecord header;
  ReadRecordHeader(file, header);
  CheckHeaderBlock(file, header, name);
  Seek(file, header.recordEnd);
}
