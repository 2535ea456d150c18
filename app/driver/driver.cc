#include "app/driver/driver.h"

#include <iterator>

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

// The jobs by mode: entry N runs the job of OutputMode N. Each job receives
// its own copy of the options.
constexpr JobFunction kJobs[] = {
    [](const ParsedCommand& c) { ListMainFields(c.first, c.options); },
    [](const ParsedCommand& c) { MergePhonebooks(c.first, c.second, c.third, c.options); },
    [](const ParsedCommand& c) { PrintLabels(c.first, c.options); },
    [](const ParsedCommand& c) { DumpFields(c.first, c.options); },  // vertical
    [](const ParsedCommand& c) { DumpFields(c.first, c.options); },  // comma-delimited
    [](const ParsedCommand& c) { DumpFields(c.first, c.options); },  // space-delimited
    [](const ParsedCommand& c) { RewriteCase(c.first, c.third, UpperFilter, c.options); },
    [](const ParsedCommand& c) { RewriteCase(c.first, c.third, LowerFilter, c.options); },
    [](const ParsedCommand& c) { RewriteCase(c.first, c.third, FirstWordFilter, c.options); },
    [](const ParsedCommand& c) { RewriteCase(c.first, c.third, InitialCapsFilter, c.options); },
};
static_assert(std::size(kJobs) == kInitialCaps + 1, "one job for every mode");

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
    kJobs[command.options.mode](command);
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
