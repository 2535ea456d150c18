// The case rewrite: a copy of a phonebook with one case filter applied to
// the six items of every record. The records are walked and judged as every
// job walks them; nothing is decoded for the copy: the header block, each
// record length field, whatever a record holds past its sixth item and each
// trailer are copied as they stand, and the items pass whole through the
// filter, so the copy keeps the input's layout and length.
#pragma once

#include <string_view>

#include "phonebook/job_request.h"
#include "platform/file_system.h"
#include "platform/run_context.h"
#include "casefix/filters.h"

// Shows the title and a record counter, writes the command's output
// from its first name through `filter`, and closes both. A damaged record
// ends the job with kDamaged; an I/O failure with kIo.
void RewriteCase(Run& run, FileSystem& files, const JobRequest& command, std::string_view title, CaseFilter filter);

// The four case jobs.
void ChangeToUpperCase(Run& run, FileSystem& files, const JobRequest& command, std::string_view title);
void ChangeToLowerCase(Run& run, FileSystem& files, const JobRequest& command, std::string_view title);
void CapitalizeFirstWords(Run& run, FileSystem& files, const JobRequest& command, std::string_view title);
void CapitalizeInitials(Run& run, FileSystem& files, const JobRequest& command, std::string_view title);
