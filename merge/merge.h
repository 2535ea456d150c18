// The merge: two phonebooks into a third, in the order of their index and
// name headings, a record of the second input that duplicates the first
// input's current record left out. Records are copied as their raw bytes.
#pragma once

#include "cmdline/run_options.h"

void MergePhonebooks(const FileName& first, const FileName& second, const FileName& output,
                     RunOptions options);
