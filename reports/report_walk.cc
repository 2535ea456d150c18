#include "reports/report_walk.h"

#include "phonebook/record_walk.h"
#include "platform/screen_text.h"

void RunReportWalk(FileSystem& files, const JobRequest& command, std::string_view title, const ReportJob& job) {
  const IoPlace place("RunReportWalk");
  const FileName& name = command.first;
  const JobOptions options = command.options;  // the job's own copy
  PhonebookFile file;
  OpenPhonebookInput(files, name, file);
  ShortString box = MakeShortString(title);
  Append(box, name.shown);
  ShowTitleBox(box, false);
  EnterRecords(file, name);
  if (job.beforeRecords) job.beforeRecords(options);

  WalkRecords(file, name, [&](PhoneRecord& record, RecordVerdict) {
    if (job.selected(record, options.selection)) job.write(file, record, options);
  });
  CloseFile(file);
}
