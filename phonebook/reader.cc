#include "phonebook/reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/exit_reasons.h"

int32_t AddPosition(int32_t a, int32_t b) {
  int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

void OpenPhonebookInput(const FileName& name, PhonebookFile& file) {
  if (FileAttributes(name.typed) & kDirectoryAttribute) {
    ShortString message = MakeShortString("input file ");
    Append(message, name.shown);
    Append(message, " does not exist in current directory");
    throw Refused{message};
  }
  // Inputs are only read, so a read-only phonebook opens like any other.
  if (!OpenExisting(file, name.typed)) {
    ShortString message = MakeShortString("cannot open input file ");
    Append(message, name.shown);
    throw Refused{message};
  }
}

int32_t ReadLength(PhonebookFile& file, LengthKind kind) {
  uint8_t bytes[4] = {};
  int32_t width = LengthWidths[kind];
  if (!TryRead(file, bytes, width)) return 0;
  if (kind == ItemKind) return bytes[0] | bytes[1] << 8;
  uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int32_t>(value);
}

int32_t PositionAfterBlock(PhonebookFile& file, LengthKind kind) {
  const IoPlace place("PositionAfterBlock");
  int32_t start = FilePosition(file);
  return AddPosition(start, ReadLength(file, kind));
}

void SkipItems(PhonebookFile& file, LengthKind kind, uint8_t count) {
  const IoPlace place("SkipItems");
  for (int i = 0; i < count; ++i) Seek(file, PositionAfterBlock(file, kind));
}

namespace {

// ReadItemString into its place in the record: a heading is read straight
// where it is kept, with no 256-byte copy per heading.
void ReadItemStringInto(PhonebookFile& file, ShortString& text) {
  const IoPlace place("ReadItemString");
  text.len = 0;
  int32_t content = ReadLength(file, ItemKind) - LengthWidths[ItemKind];
  if (content <= 0) return;
  int32_t take = std::min(content, kShortStringMax);
  if (!TryRead(file, text.text, take)) return;
  text.len = static_cast<uint8_t>(take);
  if (content > take) Seek(file, AddPosition(FilePosition(file), content - take));
}

}  // namespace

ShortString ReadItemString(PhonebookFile& file) {
  ShortString text;
  ReadItemStringInto(file, text);
  return text;
}

void ReadAddressFields(PhonebookFile& file, PhoneRecord& record) {
  for (ShortString& field : record.fields) field.len = 0;
  int32_t contentLength = ReadLength(file, ItemKind) - LengthWidths[ItemKind];
  if (contentLength <= 0) return;
  uint8_t content[kMaxItemLength];
  if (!TryRead(file, content, contentLength)) return;

  // content[0] is the lead byte, content[1] the first tag. Each entry is
  // taken as it comes, so a tag met twice keeps its later text; a last text
  // without its zero byte, even of one byte, ends at the end of the content.
  const int32_t size = contentLength;
  int32_t tag = size > 1 ? content[1] : 0;
  int32_t k = 2;
  while (k < size) {
    const uint8_t* text = content + k;
    const void* zero = std::memchr(text, 0, static_cast<size_t>(size - k));
    int32_t end = zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - content) : size;
    if (tag >= 1 && tag <= kFieldCount)
      Assign(record.fields[tag], text, static_cast<size_t>(end - k));
    tag = end + 1 < size ? content[end + 1] : 0;
    k = end + 2;
  }
}

void ReadRecordHeader(PhonebookFile& file, PhoneRecord& record) {
  const IoPlace place("ReadRecordHeader");
  record.recordPos = FilePosition(file);
  record.recordLen = ReadLength(file, RecordKind);
  record.recordEnd = AddPosition(record.recordPos, record.recordLen);
}

void ReadRecord(PhonebookFile& file, PhoneRecord& record, uint32_t& counter) {
  const IoPlace place("ReadRecord");
  ReadRecordHeader(file, record);
  if (record.recordLen == 0) return;
  ++counter;
  ReadItemStringInto(file, record.indexHeading);
  ReadItemStringInto(file, record.nameHeading);
  ReadItemStringInto(file, record.phoneHeading);
  SkipItems(file, ItemKind, 1);
  record.notePos = FilePosition(file);
  record.noteLen = ReadLength(file, ItemKind);
  Seek(file, AddPosition(record.notePos, record.noteLen));
  ReadAddressFields(file, record);
}
