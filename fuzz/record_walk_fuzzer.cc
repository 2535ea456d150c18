// The phonebook walk over arbitrary bytes, as the jobs walk a phonebook:
// whole records, the address item alone, and item by item. Every walk must
// move forward, keep what it reads inside its buffers, and end quietly at
// the end of the records, with the damage message or with a run-time error.
#include "base/failure.h"
#include "driver/driver.h"
#include "fuzz/fuzz_support.h"
#include "phonebook/record_walk.h"

namespace {

enum class Walk { kWholeRecords, kAddressOnly, kItems };

// The six items whole where they lie in the buffer, as the case rewrite
// takes them: each inside its record, and inside the file when it is whole.
void WalkItems(PhonebookFile& file, const PhoneRecord& record, RecordVerdict verdict) {
  Seek(file, record.recordPos + LengthWidths[RecordKind]);
  for (int number = 1; number <= kItemsPerRecord; ++number) {
    int64_t start = FilePosition(file);
    if (verdict == RecordVerdict::kCutShort && start + LengthWidths[ItemKind] > FileSize(file)) return;
    int32_t length = ReadLength(file, ItemKind);
    Require(length >= LengthWidths[ItemKind] || verdict == RecordVerdict::kCutShort, "a whole record's item below 2 bytes");
    Require(start + length <= record.recordEnd - kTrailerLength, "an item past the trailer");
    if (length < LengthWidths[ItemKind]) return;  // would stand still
    Seek(file, start);
    ByteSpan item = TryViewBytes(file, length);
    Require(verdict == RecordVerdict::kCutShort || static_cast<int32_t>(item.size()) == length,
            "a whole record's item not in the file");
  }
}

void WalkPhonebook(FileSystem& files, const FileName& name, Walk walk) {
  PhonebookFile file;
  OpenPhonebookInput(files, name, file);
  EnterRecords(file, name);
  int64_t last = -1;
  int64_t end = WalkRecords(file, name, [&](const PhoneRecord& record, RecordVerdict verdict) {
    Require(record.recordPos > last, "the walk stood still or stepped back");
    Require(record.recordEnd > record.recordPos, "a record found that does not move the walk on");
    Require((verdict == RecordVerdict::kCutShort) == (record.recordEnd > FileSize(file)), "a verdict of the wrong kind");
    last = record.recordPos;
    if (walk == Walk::kAddressOnly) {
      // Every field lies inside the address item and keeps its 255-byte cut.
      for (int n = 1; n <= kFieldCount; ++n) {
        ByteSpan field = Field(record, n);
        Require(field.size() <= 255, "a field past its cut");
        Require(field.empty() || (field.data() >= record.addressItem.data() &&
                                  field.data() + field.size() <= record.addressItem.data() + record.addressItem.size()),
                "a field outside the address item");
      }
    } else if (walk == Walk::kItems) {
      WalkItems(file, record, verdict);
    } else {
      Require(record.noteLen >= 0 && record.noteLen <= kMaxItemLength, "a note length out of range");
    }
  });
  // What follows the records is a short tail, or nothing.
  Require(end > last && FileSize(file) - end < LengthWidths[RecordKind], "the walk ended before a record");
  CloseFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem files;
  files.Put("A.ADR", std::string_view(reinterpret_cast<const char*>(data), size));
  FileName name{MakeShortString("A.ADR"), "A.ADR"};
  for (Walk walk : {Walk::kWholeRecords, Walk::kAddressOnly, Walk::kItems}) {
    RunBelowDriver([&](Run& run) {
      int code = ExitCodeOf(run, [&] { WalkPhonebook(files, name, walk); });
      Require(code == 0 || code == 1 || code == kReadError, "a walk ended with an unexpected code");
    });
  }
  return 0;
}
