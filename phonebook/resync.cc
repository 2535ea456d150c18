#include "phonebook/resync.h"

#include <algorithm>
#include <cstring>

#include "phonebook/format.h"
#include "phonebook/reader.h"

namespace {

// Reads go in blocks of this size; the window holds two of the longest
// records and a stretch past them, so it moves on by at least that stretch
// each time it shifts what it holds to its front.
constexpr int64_t kFinderBlock = 16 * 1024;
constexpr int64_t kFinderCapacity = 2 * kMaxWholeRecord + 256 * 1024;

// The `count` bytes at `position`, read into the window as needed, or
// nullptr when the file ends first.
const uint8_t* BytesAt(PhonebookFile& file, RecordFinder& finder, int64_t position, int64_t count) {
  int64_t end = finder.start + finder.length;
  if (position >= finder.start && position + count <= end) return finder.bytes.get() + (position - finder.start);
  if (position + count > FileSize(file)) return nullptr;
  if (!finder.bytes) finder.bytes = std::make_unique<uint8_t[]>(kFinderCapacity);
  if (position < finder.start || position > end) {
    finder.start = position;
    finder.length = 0;
  } else if (position + count > finder.start + kFinderCapacity) {
    const int64_t from = std::clamp(finder.keep, finder.start, position);
    finder.length = end - from;
    std::memmove(finder.bytes.get(), finder.bytes.get() + (from - finder.start), static_cast<size_t>(finder.length));
    finder.start = from;
  }
  end = finder.start + finder.length;
  int64_t want = std::min({position + count - end + kFinderBlock, kFinderCapacity - finder.length,
                           FileSize(file) - end});
  Seek(file, end);
  BlockRead(file, finder.bytes.get() + finder.length, want);
  finder.length += want;
  return finder.bytes.get() + (position - finder.start);
}

}  // namespace

int32_t WholeRecordAt(PhonebookFile& file, RecordFinder& finder, int64_t position) {
  const uint8_t* field = BytesAt(file, finder, position, LengthWidths[RecordKind]);
  if (field == nullptr) return 0;
  const int32_t length = DecodeLength(field, RecordKind);
  if (length < kMinRecordLength || length > kMaxWholeRecord || position + length > FileSize(file)) return 0;
  const int64_t trailer = position + length - kTrailerLength;
  int64_t item = position + LengthWidths[RecordKind];
  for (int n = 0; n < kItemsPerRecord; ++n) {
    if (item + LengthWidths[ItemKind] > trailer) return 0;
    int32_t itemLength = DecodeLength(BytesAt(file, finder, item, LengthWidths[ItemKind]), ItemKind);
    if (itemLength < LengthWidths[ItemKind]) return 0;
    item += itemLength;
  }
  return item == trailer ? length : 0;
}

int64_t FindRecordsAfter(PhonebookFile& file, RecordFinder& finder, int64_t from) {
  const int64_t size = FileSize(file);
  for (int64_t position = from; position + kMinRecordLength <= size; ++position) {
    finder.keep = position;
    int32_t length = WholeRecordAt(file, finder, position);
    if (length == 0) continue;
    int64_t next = position + length;
    if (size - next < LengthWidths[RecordKind] || WholeRecordAt(file, finder, next) != 0) return position;
  }
  return size;
}
