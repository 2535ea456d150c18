// The case rewrite: a copy of a phonebook with one case filter applied to
// every item of every record. Nothing is decoded: the header block, each
// record length field and each trailer are copied as they stand, and the
// items pass whole through the filter, so the copy keeps the input's layout
// and length.
#pragma once

#include "casefix/filters.h"
#include "cmdline/run_options.h"

// Shows the title and a record counter, writes `output` from `input`, and
// closes both. A damaged record ends the program through FatalError naming
// its offset; an I/O failure ends it with the run-time error report.
void RewriteCase(const FileName& input, const FileName& output, CaseFilter filter,
                 RunOptions options);
