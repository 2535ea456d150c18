#include "app/driver/driver.h"

#include "app/console_messages.h"
#include "app/report_stream.h"
#include "app/run_error.h"
#include "casefix/rewrite.h"
#include "merge/merge.h"
#include "platform/file_layer.h"
#include "reports/dump.h"
#include "reports/labels.h"
#include "reports/listing.h"

namespace {

using JobFunction = void (*)(const ParsedCommand&);

struct JobEntry {
  uint8_t mode;
  JobFunction run;
};

// One line per job; the jobs receive their own copy of the options.
constexpr JobEntry kJobs[] = {
    {0, [](const ParsedCommand& c) { ListMainFields(c.first, c.options); }},
    {1, [](const ParsedCommand& c) { MergePhonebooks(c.first, c.second, c.third, c.options); }},
    {2, [](const ParsedCommand& c) { PrintLabels(c.first, c.options); }},
    {3, [](const ParsedCommand& c) { DumpFields(c.first, c.options); }},
    {4, [](const ParsedCommand& c) { DumpFields(c.first, c.options); }},
    {5, [](const ParsedCommand& c) { DumpFields(c.first, c.options); }},
    {6, [](const ParsedCommand& c) { RewriteCase(c.first, c.third, UpperFilter, c.options); }},
    {7, [](const ParsedCommand& c) { RewriteCase(c.first, c.third, LowerFilter, c.options); }},
    {8, [](const ParsedCommand& c) { RewriteCase(c.first, c.third, FirstWordFilter, c.options); }},
    {9, [](const ParsedCommand& c) { RewriteCase(c.first, c.third, InitialCapsFilter, c.options); }},
};

JobFunction FindJob(uint8_t mode) {
  for (const JobEntry& job : kJobs)
    if (job.mode == mode && job.run) return job.run;
  return nullptr;
}

void WriteClearScreenSequence() {
  TextStream& screen = ScreenControlStream();
  if (!screen.immediate) return;  // a file never receives it
  static const uint8_t kSequence[] = {27, '[', '2', 'J', '\r', '\n'};
  WriteStream(screen, kSequence, sizeof kSequence);
}

}  // namespace

int RunProgram(const CommandWords& words, const Platform& platform) {
  SetCurrentPlatform(platform);
  IoResult();
  int code = 0;
  try {
    platform.console->Prepare();
    OpenStandardOutput(ReportStream());
    OpenStandardOutput(ScreenControlStream());
    platform.console->ClearScreen();
    WriteClearScreenSequence();
    ParsedCommand command = ParseCommandLine(words);
    JobFunction job = FindJob(command.options.mode);
    if (!job) FatalError("this job is not available");
    job(command);
    ShowTitleBox(MakeShortString("NUMBRIX processing done"), true);
    CloseStream(ReportStream());
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  try {
    CloseStream(ReportStream());
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  ReleaseOpenFiles();
  return code;
}

void FlushForBreak() {
  FlushReportForBreak();
  FlushOpenOutputs();
}
