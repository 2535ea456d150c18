#include "reports/report_walk.h"

#include "phonebook/record_walk.h"
#include "platform/screen_text.h"

void RunReportWalk(Run& run, FileSystem& files, const JobRequest& command, std::string_view title, const ReportJob& job) try {
  const FileName& name = command.first;
  const JobOptions options = command.options;  // the job's own copy
  PhonebookFile file;
  OpenPhonebookInput(files, name, file);
  ShortString box = MakeShortString(title);
  Append(box, name.shown);
  ShowTitleBox(run, box, false);
  EnterRecords(file, name);
  if (job.beforeRecords) job.beforeRecords(run, options);

  WalkRecords(file, name, [&](PhoneRecord& record, RecordVerdict verdict) {
    if (verdict == RecordVerdict::kCutShort) NoteDamage(run, name, record.recordPos, DamageKind::kCutShort);
    if (job.selected(record, options.selection)) job.write(run, file, record, options);
  });
  CloseFile(file);
} catch (Failure& failure) {
  NameRoutine(failure, "RunReportWalk");
  throw;
}
