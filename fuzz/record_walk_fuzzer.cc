// The phonebook reader over arbitrary bytes, as the jobs walk a phonebook:
// whole records, the address item alone, and item by item. Every walk must
// move forward, keep what it reads inside its buffers, and end quietly, with
// the damage message or with a run-time error.
#include <memory>

#include "base/exit_reasons.h"
#include "driver/driver.h"
#include "fuzz/fuzz_support.h"
#include "phonebook/damage_rule.h"
#include "phonebook/writer.h"
#include "platform/console.h"
#include "platform/report_stream.h"
#include "platform/run_context.h"

namespace {

enum class Walk { kWholeRecords, kAddressOnly, kItems };

// Each item whole where it lies in the buffer, as the case rewrite takes it.
void WalkItems(PhonebookFile& file, const PhoneRecord& record) {
  while (FilePosition(file) < record.recordEnd - kTrailerLength) {
    int64_t start = FilePosition(file);
    int32_t length = ReadLength(file, ItemKind);
    Seek(file, start);
    ByteSpan item = ViewBytes(file, length);
    Require(static_cast<int32_t>(item.size()) == length, "an item view of another length");
    if (length < LengthWidths[ItemKind]) return;  // would stand still
  }
}

void WalkPhonebook(FileSystem& files, const FileName& name, Walk walk) {
  PhonebookFile file;
  OpenPhonebookInput(files, name, file);
  SkipHeaderBlock(file, name);
  PhoneRecord record;
  uint32_t counter = 0;
  uint32_t found = 0;
  int64_t last = -1;
  while (!AtEnd(file)) {
    if (walk == Walk::kItems)
      ReadRecordHeader(file, record);
    else
      ReadRecord(file, record, counter);
    if (!RecordFound(file, record, name)) break;
    ++found;
    Require(record.recordPos > last, "the walk stood still or stepped back");
    Require(record.recordEnd > record.recordPos, "a record found that does not move the walk on");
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
      WalkItems(file, record);
    } else {
      Require(record.noteLen >= 0 && record.noteLen <= kMaxItemLength, "a note length out of range");
    }
    Seek(file, record.recordEnd);
  }
  if (walk != Walk::kItems) Require(counter == found, "the record counter disagrees with the walk");
  CloseFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem files;
  files.Put("A.ADR", std::string_view(reinterpret_cast<const char*>(data), size));
  NullConsole console;
  struct : OutputSink {
    bool IsTerminal() override { return false; }
    int Write(const uint8_t*, size_t) override { return 0; }
  } out;
  FileName name{MakeShortString("A.ADR"), "A.ADR"};
  for (Walk walk : {Walk::kWholeRecords, Walk::kAddressOnly, Walk::kItems}) {
    auto run = std::make_unique<RunContext>(Platform{&files, &console, &out});
    RunScope scope(*run);
    OpenStandardOutput(ReportStream());
    int code = ExitCodeOf([&] { WalkPhonebook(files, name, walk); });
    Require(code == 0 || code == 1 || code == kReadError, "a walk ended with an unexpected code");
  }
  return 0;
}
