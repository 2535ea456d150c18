// Finding where the records go on past damage.
//
// The format has no markers, but a whole record is easy to recognise: a
// length of at least 20, six items of at least 2 bytes each that fill it
// exactly to its 4-byte trailer, inside the file. Two of them in a row by
// chance are vanishingly rare, so from a damaged position the records go on
// at the next position where two whole records stand one after the other,
// or where one whole record ends at the end of the file (a short tail of 1
// to 3 bytes may follow it, as after any last record).
//
// The search slides a window of fixed size over the file: every position is
// tried, each try looks at 7 lengths at most, and every byte is read from
// the file once, so it takes time linear in the bytes it passes over. It
// reads beside the walk, so the walk's own buffer is never pulled away.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/file_layer.h"

// The longest record recognised past damage: its length field, six items of
// the largest length and its trailer.
constexpr int64_t kMaxWholeRecord = 4 + 6 * 65535 + 4;

// The window over the file that the search reads through; it keeps what it
// read across searches of one file, and is allocated once.
struct RecordFinder {
  std::unique_ptr<uint8_t[]> bytes;
  int64_t start = 0;   // file position of bytes[0]
  int64_t length = 0;  // bytes held
  int64_t keep = 0;    // the position tried: a shift keeps the bytes from it on
};

// The length of the whole record at `position` (the test above), or 0.
int32_t WholeRecordAt(PhonebookFile& file, RecordFinder& finder, int64_t position);

// The first position at or after `from` where the records go on, or the
// file's size when none does. The file's position and buffer stay as they
// are (platform/file_layer.h, ReadAside).
int64_t FindRecordsAfter(PhonebookFile& file, RecordFinder& finder, int64_t from);
