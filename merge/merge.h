// The merge: two phonebooks into a third, in the order of their index and
// name headings, a record of the second input that duplicates the first
// input's current record left out. Records are copied as their raw bytes.
#pragma once

#include <string_view>

#include "phonebook/job_request.h"
#include "platform/file_system.h"
#include "platform/run_context.h"

// The title box holds the title, then the three names.
void MergePhonebooks(Run& run, FileSystem& files, const JobRequest& command, std::string_view title);
