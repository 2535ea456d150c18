// The repair of a phonebook: its header block and every whole record, in
// file order, to one output; every byte it leaves out, whole and in order,
// to another, so nothing of the input is lost. The walk past damage
// (phonebook/damage_walk.h) decides what is whole.
//
// A damaged header block is left out too; the repaired book then begins
// with the smallest header block, its length field alone (4), which no job
// interprets. A file too short to hold a header block repairs to an empty
// phonebook, an empty file. The repaired book is whole by the damage rule.
#pragma once

#include "phonebook/damage_walk.h"
#include "platform/file_layer.h"

using RangeVisitor = void (*)(const DamagedRange& range, void* context);

// Reads `input` from its first byte; writes `fixed` and `rest` (open
// outputs, not closed) and hands each range it leaves out to `visit` (may
// be null). Gives what the walk found. A failed read or write throws as
// every job's does.
BookWalk RepairPhonebook(PhonebookFile& input, PhonebookFile& fixed, PhonebookFile& rest, RangeVisitor visit,
                         void* context);
