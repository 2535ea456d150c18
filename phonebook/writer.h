// The phonebook writer. Outputs are written only by copying: byte ranges of
// an input (the header block, whole records, a record's length field or
// trailer) through CopyBytes, and items that a case filter may change
// through CopyItem. Every write is checked; bytes go from the input's read
// buffer to the output's write buffer with no copy between.
#pragma once

#include <cstdint>

#include "base/file_name.h"
#include "phonebook/format.h"
#include "phonebook/record_walk.h"
#include "platform/file_layer.h"

// Creates (or empties) the output, or ends the job with the Failure
// kCannotCreateOutput.
void OpenPhonebookOutput(FileSystem& files, OutputSet& outputs, const FileName& name, PhonebookFile& file);

// Copies the item at the source's position whole, its length field
// included, to the destination, and gives the place of the copy in the
// destination's buffer (to be changed before the next write) and its
// length. An item that runs past the end of the file ends the job with
// run-time error 100 before any byte of it is written.
uint8_t* CopyItem(PhonebookFile& source, PhonebookFile& destination, uint16_t& length);

// Copies `count` bytes of the source from `start` to the destination's
// position, in large blocks. Leaves the source at start + count; a range
// past the end of the source is error 100.
void CopyBytes(PhonebookFile& source, PhonebookFile& destination, int64_t start, int64_t count);

// The input's header block, checked as the walk enters the records
// (EnterRecords), copied whole to the output: nothing of a file too short
// to hold one. Leaves the input at its first record.
HeaderVerdict CopyHeaderBlock(PhonebookFile& input, const FileName& name, PhonebookFile& output);
