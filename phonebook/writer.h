// The phonebook writer. Outputs are written only by copying: byte ranges of
// an input (the header block, whole records, a record's length field or
// trailer) through CopyBytes, and items that a case filter may change
// through a whole-item buffer. Every write is checked.
#pragma once

#include <cstdint>

#include "base/file_name.h"
#include "phonebook/format.h"
#include "platform/file_layer.h"

// Large enough for any item the format allows, its length field included.
using ItemBuffer = uint8_t[kMaxItemLength];

constexpr int32_t kCopyChunk = 4096;

// Creates (or empties) the output, or ends the job with Refused.
void OpenPhonebookOutput(const FileName& name, PhonebookFile& file);

// Reads the item at the position whole, its length field included, and
// gives its stored length (0 when the length field cannot be read). An item
// that runs past the end of the file ends the job with run-time error
// 100 before any byte of it can be written.
void ReadWholeItem(PhonebookFile& file, ItemBuffer& item, uint16_t& length);
void WriteWholeItem(PhonebookFile& file, const ItemBuffer& item, uint16_t length);

// Copies `count` bytes of the source from `start` to the destination's
// position, in chunks of 4096 bytes and one of the rest. Leaves the source
// at start + count.
void CopyBytes(PhonebookFile& source, PhonebookFile& destination, int32_t start, int32_t count);
