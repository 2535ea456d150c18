#include "driver/driver.h"

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "driver/command_table.h"
#include "driver/console_messages.h"
#include "driver/run_error.h"
#include "platform/file_layer.h"
#include "platform/report_stream.h"
#include "platform/screen_text.h"

namespace {

constexpr int kRefusedCode = 1;

void WriteClearScreenSequence() {
  static const uint8_t kSequence[] = {27, '[', '2', 'J', '\r', '\n'};
  WriteStream(ScreenControlStream(), kSequence, sizeof kSequence);
}

// Away from the terminal the program makes no console effect at all.
void SilenceConsoleOffTheTerminal(RunContext& run) {
  static NullConsole silent;
  if (!run.platform.out->IsTerminal()) run.platform.console = &silent;
}

// The counters end with their final values, also when the job ends early;
// the screen is a convenience, so a failure to draw them is not the run's.
struct LastProgress {
  ~LastProgress() {
    try {
      ShowLastProgress();
    } catch (const RunTimeError&) {
    }
  }
};

// The output guard: another spelling of an input (./A.ADR, a link) would be
// emptied before it is read.
void GuardOutput(FileSystem& files, const ParsedCommand& command, const ModeGrammar& grammar) {
  if (!WritesOutput(grammar)) return;
  bool merge = grammar.output == OutputName::kThirdName;
  if (SameExistingFile(files, command.output.typed, command.first.typed) ||
      (merge && SameExistingFile(files, command.output.typed, command.second.typed)))
    throw Refused{MakeShortString(kSameNameMessage)};
}

// A switch the program does not know is ignored, as on DOS, but named.
void WarnOfUnknownSwitches(const CommandWords& words, const ParsedCommand& command) {
  for (int i = 0; i < kMaxWords; ++i) {
    if (!(command.unknownSwitches & (1u << i))) continue;
    FlushStream(ReportStream());  // the screen's lines before it stay before it
    WarnStandardError("warning: " + words.whole[i] + " is not a switch of numbrix; ignored");
  }
}

// In a UTF-8 locale the reports are sent in UTF-8 (unless --cp437 asks for
// the DOS bytes) and limits are typed in it; without the C library's table
// both stay bytes.
const CodePage* Utf8CodePage(RunContext& run) {
  if (!run.platform.out->ShowsUtf8() || !LoadCodePage(437, run.codePage)) return nullptr;
  return &run.codePage;
}

void RunCommand(FileSystem& files, const CommandWords& words) {
  const CodePage* utf8 = Utf8CodePage(CurrentRun());
  OpenStandardOutput(ReportStream(), words.cp437 ? nullptr : utf8);
  OpenStandardOutput(ScreenControlStream());
  if (ReportStream().terminal) {
    CurrentPlatform().console->Prepare();
    ScreenClear();
    WriteClearScreenSequence();
  }
  const ParsedCommand command = ParseCommandLine(words, CommandGrammar(), utf8);
  WarnOfUnknownSwitches(words, command);
  const CommandRow& row = RowOf(command.mode);
  GuardOutput(files, command, row.grammar);
  // A report that is the job's output, with no standard output to go to,
  // is a failed write; a merge or a case change still writes its phonebook.
  if (!WritesOutput(row.grammar) && CurrentPlatform().out->ClosedAtStart())
    throw RunTimeError{kWriteError, "report stream"};
  {
    const LastProgress last;
    row.job(files, command, row.title);
  }
  if (!row.title.empty()) ShowTitleBox(MakeShortString("NUMBRIX processing done"), true);
  // The report, the completion box included, is out and standard output
  // closed before an output takes its name: a failure of either keeps the
  // old file, and the commit is the last step that can fail.
  CloseStream(ReportStream());
  if (CurrentPlatform().out->Close() != 0) throw RunTimeError{kWriteError, "report stream"};
  const IoPlace place("CloseOutput");
  CommitFinishedOutputs();
}

// The error box and exit code 1; a standard output that fails under it
// ends the run with the run-time error report instead.
int Refuse(const ShortString& message) {
  try {
    ShowErrorBox(message);
    return kRefusedCode;
  } catch (const RunTimeError& error) {
    return ReportRunTimeError(error);
  } catch (const ReaderGone&) {
    return kReaderGoneCode;
  }
}

// Runs `step`, turning every way out into its words and exit code.
template <typename Step>
int Guarded(Step step) {
  try {
    step();
    return 0;
  } catch (const RunTimeError& error) {
    return ReportRunTimeError(error);
  } catch (const ReaderGone&) {
    return kReaderGoneCode;
  } catch (const Refused& refused) {
    return Refuse(refused.message);
  } catch (const CannotOpen& failure) {
    return Refuse(OpenFailureMessage(failure));
  } catch (const Damaged& damage) {
    return Refuse(DamageMessage(damage));
  } catch (const std::bad_alloc&) {
    return Refuse(MakeShortString("not enough memory"));
  } catch (const std::exception& failure) {
    return Refuse(MakeShortString(failure.what()));
  } catch (...) {
    return Refuse(MakeShortString("unexpected failure"));
  }
}

// A first word that begins with "-" and is no option: a usage error, on
// standard error alone, before anything else is done.
constexpr int kUsageCode = 2;

int RefuseOption(const CommandWords& words) {
  const std::string& word = words.whole[0];
  WarnStandardError(word + ": unknown option (a file of that name is ./" + word +
                    "); type numbrix --help for help");
  return kUsageCode;
}

}  // namespace

int RunProgram(const CommandWords& words, FileSystem& files, RunContext& run) {
  RunScope scope(run);
  if (OptionWordOf(words) == OptionWord::kUnknown) return RefuseOption(words);
  SilenceConsoleOffTheTerminal(run);
  run.holdCommits = true;
  int code = Guarded([&] { RunCommand(files, words); });
  if (int closed = Guarded([] { CloseStream(ReportStream()); })) code = closed;
  ReleaseOpenFiles();
  return code;
}

int ExitCodeOf(const std::function<void()>& step) { return Guarded(step); }

int RunProgram(const CommandWords& words, FileSystem& files, const Platform& platform) {
  auto run = std::make_unique<RunContext>(platform);
  return RunProgram(words, files, *run);
}
