// The field dump: all 24 address fields of each record in range, in one of
// three layouts, a job each: vertical (one field a line under a
// legend of the field names), comma-delimited (one record a line, each field
// in double quotes) or space-delimited (one record a line, each field
// right-aligned in a column of fixed width).
//
// The record is read in place; of it the dump decodes the address item.
#pragma once

#include <string_view>

#include "phonebook/job_request.h"
#include "base/short_string.h"
#include "phonebook/format.h"
#include "phonebook/reader.h"
#include "platform/run_context.h"

void DumpVertical(Run& run, FileSystem& files, const JobRequest& command, std::string_view title);
void DumpCommaDelimited(Run& run, FileSystem& files, const JobRequest& command, std::string_view title);
void DumpSpaceDelimited(Run& run, FileSystem& files, const JobRequest& command, std::string_view title);
