// The merge order of two records and the duplicate test.
//
// Records go by index heading, then by name heading. Two records are the
// same entry only when their index headings, all 24 address fields and
// their note items agree; an empty note stored as the bare length field and
// one stored as the lead-in alone count as equal.
#pragma once

#include "base/short_string.h"
#include "phonebook/job_request.h"
#include "phonebook/reader.h"

// -1 when the left text sorts before the right one, otherwise 1: equal
// texts give 1, so the second input's record goes first among equals.
int CompareText(ByteSpan left, ByteSpan right);

// -1: the first input's record goes first; 1: the second's; 0: the two are
// duplicates. The records are compared where they lie in the two files'
// buffers; only a note item cut by the end of its file is read again, and
// the file positions are then left wherever that comparison ended.
int CompareRecords(const PhoneRecord& first, const PhoneRecord& second, PhonebookFile& firstFile,
                   PhonebookFile& secondFile, const JobOptions& options);
