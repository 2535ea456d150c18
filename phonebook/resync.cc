#include "phonebook/resync.h"

#include <algorithm>
#include <cstring>

#include "phonebook/format.h"
#include "phonebook/reader.h"

namespace {

// Reads go in blocks of this size; the window holds two of the longest
// records and a stretch past them, so it moves on by at least that stretch
// each time it shifts what it holds to its front.
constexpr int64_t kFinderBlock = 32 * 1024;
constexpr int64_t kFinderCapacity = 2 * kMaxWholeRecord + 256 * 1024;

// The `count` bytes at `position`, read into the window as needed, or
// nullptr when the file ends first.
const uint8_t* BytesAt(PhonebookFile& file, RecordFinder& finder, int64_t position, int64_t count) {
  int64_t end = finder.start + finder.length;
  if (position >= finder.start && position + count <= end) return finder.bytes.get() + (position - finder.start);
  if (position + count > FileSize(file)) return nullptr;
  if (!finder.bytes) finder.bytes = std::make_unique<uint8_t[]>(kFinderCapacity);
  // The window keeps the bytes from the position tried on: the next try
  // begins a byte after it, whatever this one read far ahead.
  const int64_t from = std::min(finder.keep, position);
  if (from < finder.start || from > end) {
    finder.start = from;
    finder.length = 0;
  } else if (position + count > finder.start + kFinderCapacity) {
    finder.length = end - from;
    std::memmove(finder.bytes.get(), finder.bytes.get() + (from - finder.start), static_cast<size_t>(finder.length));
    finder.start = from;
  }
  end = finder.start + finder.length;
  int64_t want = std::min({position + count - end + kFinderBlock, kFinderCapacity - finder.length,
                           FileSize(file) - end});
  // Read aside, so the walk's buffer stays where the walk reads.
  ReadAside(file, end, finder.bytes.get() + finder.length, want);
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

namespace {

// Whether the length field at `bytes` could begin a whole record at the
// position: the one test most positions fail, made on the window in place.
inline bool LengthFits(const uint8_t* bytes, int64_t position, int64_t size) {
  const uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return length >= kMinRecordLength && length <= kMaxWholeRecord && position + length <= size;
}

}  // namespace

int64_t FindRecordsAfter(PhonebookFile& file, RecordFinder& finder, int64_t from) {
  const int64_t size = FileSize(file);
  int64_t position = from;
  while (position + kMinRecordLength <= size) {
    finder.keep = position;
    const uint8_t* bytes = BytesAt(file, finder, position, LengthWidths[RecordKind]);
    // The positions whose length field the window holds, passed over in
    // place until one could begin a record.
    const int64_t held = finder.start + finder.length - LengthWidths[RecordKind] + 1 - position;
    int64_t skip = 0;
    while (skip < held && !LengthFits(bytes + skip, position + skip, size)) ++skip;
    position += skip;
    if (skip == held) continue;
    finder.keep = position;
    const int32_t length = WholeRecordAt(file, finder, position);
    if (length != 0) {
      const int64_t next = position + length;
      if (size - next < LengthWidths[RecordKind] || WholeRecordAt(file, finder, next) != 0) return position;
    }
    ++position;
  }
  return size;
}
