// The report walk: each report visits every record of one phonebook in file
// order (the walk of phonebook/record_walk.h) and writes output only for the
// records its test selects. A record cut short by the end of the file is
// reported with what could be read of it.
#pragma once

#include <string_view>

#include "phonebook/job_request.h"
#include "phonebook/reader.h"
#include "platform/run_context.h"
#include "phonebook/selection.h"

struct ReportJob {
  void (*beforeRecords)(Run& run, const JobOptions& options);  // may be null
  bool (*selected)(const PhoneRecord& record, const Selection& selection);
  // The record lies in the file's buffer: valid until the job reads the
  // file again (the labels' note does, after the fields are written).
  void (*write)(Run& run, PhonebookFile& file, PhoneRecord& record, const JobOptions& options);
};

// Opens the first phonebook, shows the title followed by its name,
// steps over the header block and runs the job's test and output for every
// record; closes the phonebook.
void RunReportWalk(Run& run, FileSystem& files, const JobRequest& command, std::string_view title, const ReportJob& job);
