#include "phonebook/reader.h"

#include <algorithm>
#include <cstring>

#include "base/exit_reasons.h"

void OpenPhonebookInput(const FileName& name, PhonebookFile& file) {
  if (FileAttributes(name.typed) & kDirectoryAttribute) throw CannotOpen{name, OpenFailure::kNoSuchInput};
  // Inputs are only read, so a read-only phonebook opens like any other.
  int error = OpenExisting(file, name.typed);
  if (error == kNotRegularFile) throw CannotOpen{name, OpenFailure::kNotRegular};
  if (error != 0) throw CannotOpen{name, OpenFailure::kInput};
}

int32_t DecodeLength(const uint8_t* bytes, LengthKind kind) {
  if (kind == ItemKind) return bytes[0] | bytes[1] << 8;
  uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int32_t>(value);
}

int32_t ReadLength(PhonebookFile& file, LengthKind kind) {
  uint8_t bytes[4] = {};
  if (!TryRead(file, bytes, LengthWidths[kind])) return 0;
  return DecodeLength(bytes, kind);
}

int32_t ReadLengthChecked(PhonebookFile& file, LengthKind kind) {
  uint8_t bytes[4] = {};
  BlockRead(file, bytes, LengthWidths[kind]);
  return DecodeLength(bytes, kind);
}

void SkipItems(PhonebookFile& file, uint8_t count) {
  const IoPlace place("SkipItems");
  for (int i = 0; i < count; ++i) {
    int64_t start = FilePosition(file);
    Seek(file, start + ReadLength(file, ItemKind));
  }
}

namespace {

// The content of the item at the position, where it lies in the buffer,
// as far as the file holds it (the position moves past what it holds), and
// the content length the item's length field gives.
ByteSpan ItemContent(PhonebookFile& file, int32_t& content) {
  content = ReadLength(file, ItemKind) - LengthWidths[ItemKind];
  if (content <= 0) return {};
  return TryViewBytes(file, content);
}

// ReadItemString into its place in the record: the first 255 bytes, when
// the file holds them, and the position after the item.
void ReadItemStringInto(PhonebookFile& file, ShortString& text) {
  const IoPlace place("ReadItemString");
  text.len = 0;
  int32_t content = 0;
  int64_t start = FilePosition(file);
  ByteSpan view = ItemContent(file, content);
  size_t take = static_cast<size_t>(std::min(content, kShortStringMax));
  if (content <= 0 || view.size() < take) return;
  Assign(text, view.data(), take);
  if (view.size() < static_cast<size_t>(content)) Seek(file, start + LengthWidths[ItemKind] + content);
}

}  // namespace

ShortString ReadItemString(PhonebookFile& file) {
  ShortString text;
  ReadItemStringInto(file, text);
  return text;
}

void DecodeAddressContent(ByteSpan bytes, PhoneRecord& record) {
  for (ShortString& field : record.fields) field.len = 0;
  // bytes[0] is the lead byte, bytes[1] the first tag. Each entry is taken
  // as it comes, so a tag met twice keeps its later text; a last text
  // without its zero byte, even of one byte, ends at the end of the content.
  const uint8_t* content = bytes.data();
  const int64_t size = static_cast<int64_t>(bytes.size());
  int64_t tag = size > 1 ? content[1] : 0;
  int64_t k = 2;
  while (k < size) {
    const uint8_t* text = content + k;
    const void* zero = std::memchr(text, 0, static_cast<size_t>(size - k));
    int64_t end = zero ? static_cast<const uint8_t*>(zero) - content : size;
    if (tag >= 1 && tag <= kFieldCount) Assign(record.fields[tag], text, static_cast<size_t>(end - k));
    tag = end + 1 < size ? content[end + 1] : 0;
    k = end + 2;
  }
}

void ReadAddressFields(PhonebookFile& file, PhoneRecord& record) {
  int32_t content = 0;
  ByteSpan view = ItemContent(file, content);
  // An item cut by the end of the file holds no fields at all.
  if (content <= 0 || view.size() < static_cast<size_t>(content)) view = {};
  DecodeAddressContent(view, record);
}

void ReadRecordHeader(PhonebookFile& file, PhoneRecord& record) {
  const IoPlace place("ReadRecordHeader");
  record.recordPos = FilePosition(file);
  record.recordLen = ReadLength(file, RecordKind);
  record.recordEnd = record.recordPos + record.recordLen;
}

void ReadRecord(PhonebookFile& file, PhoneRecord& record, uint32_t& counter) {
  const IoPlace place("ReadRecord");
  ReadRecordHeader(file, record);
  if (record.recordLen == 0) return;
  ++counter;
  ReadItemStringInto(file, record.indexHeading);
  ReadItemStringInto(file, record.nameHeading);
  ReadItemStringInto(file, record.phoneHeading);
  SkipItems(file, 1);
  record.notePos = FilePosition(file);
  record.noteLen = ReadLength(file, ItemKind);
  Seek(file, record.notePos + record.noteLen);
  ReadAddressFields(file, record);
}
