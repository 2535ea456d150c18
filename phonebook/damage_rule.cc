#include "phonebook/damage_rule.h"

#include "base/exit_reasons.h"

void ReportDamage(const FileName& name, int32_t offset) { throw Damaged{name, offset}; }

bool RecordFound(const PhonebookFile& file, const PhoneRecord& record, const FileName& name) {
  if (record.recordLen >= kMinRecordLength) return true;
  int64_t left = FileSize(file) - record.recordPos;
  if (record.recordLen == 0 && left < LengthWidths[RecordKind]) return false;
  ReportDamage(name, record.recordPos);
}

namespace {

// A length below 2 would never move on, and an item that runs past the
// trailer would take the trailer or the next record for item bytes.
bool ItemOutside(int32_t start, int32_t length, const PhoneRecord& record) {
  return length < LengthWidths[ItemKind] ||
         AddPosition(start, length) > record.recordEnd - kTrailerLength;
}

}  // namespace

void CheckRecordItems(PhonebookFile& file, const PhoneRecord& record, const FileName& name) {
  const IoPlace place("CheckRecordItems");
  const int32_t back = FilePosition(file);
  int32_t position = AddPosition(record.recordPos, LengthWidths[RecordKind]);
  for (int item = 1; item <= kItemsPerRecord && position < FileSize(file); ++item) {
    Seek(file, position);
    int32_t length = ReadLength(file, ItemKind);
    if (length == 0 && AtEnd(file)) break;  // cut inside the length field
    if (ItemOutside(position, length, record)) ReportDamage(name, record.recordPos);
    position = AddPosition(position, length);
  }
  Seek(file, back);
}

void CheckItemAt(PhonebookFile& file, const PhoneRecord& record, const FileName& name) {
  const int32_t start = FilePosition(file);
  uint8_t field[2];
  BlockRead(file, field, LengthWidths[ItemKind]);
  if (ItemOutside(start, field[0] | field[1] << 8, record)) ReportDamage(name, record.recordPos);
  Seek(file, start);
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
