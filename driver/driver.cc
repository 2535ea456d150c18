#include "driver/driver.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "base/number_text.h"
#include "driver/command_table.h"
#include "driver/console_messages.h"
#include "driver/run_error.h"
#include "driver/slip_words.h"
#include "phonebook/damage_walk.h"
#include "platform/break_handler.h"
#include "platform/file_layer.h"
#include "platform/report_stream.h"
#include "platform/screen_text.h"

namespace {

constexpr int kRefusedCode = 1;

void WriteClearScreenSequence(Run& run) {
  static const uint8_t kSequence[] = {27, '[', '2', 'J', '\r', '\n'};
  WriteStream(run.screenControl, kSequence, sizeof kSequence);
}

// Away from the terminal the program makes no console effect at all.
void SilenceConsoleOffTheTerminal(Run& run) {
  static NullConsole silent;  // keeps no state: one serves every run
  if (!run.platform.out->IsTerminal()) run.platform.console = &silent;
}

// The counters end with their final values, also when the job ends early;
// the screen is a convenience, so a failure to draw them is not the run's.
struct LastProgress {
  Run& run;
  ~LastProgress() {
    try {
      ShowLastProgress(run);
    } catch (const Failure&) {
    }
  }
};

// The output guard: another spelling of an input (./A.ADR, a link) would be
// emptied before it is read.
void GuardOutput(FileSystem& files, const ParsedCommand& command, const ModeGrammar& grammar) {
  if (!WritesOutput(grammar)) return;
  bool merge = grammar.output == OutputName::kThirdName;
  if (OutputReplacesInput(files, command.output.typed, command.first.typed) ||
      (merge && OutputReplacesInput(files, command.output.typed, command.second.typed)))
    FailOn(Reason::kOutputIsInput, command.output);
}

// A switch the program does not know is ignored, as on DOS, but named.
void WarnOfUnknownSwitches(Run& run, const CommandWords& words, const ParsedCommand& command) {
  for (int i = 0; i < kMaxWords; ++i) {
    if (!(command.unknownSwitches & (1u << i))) continue;
    FlushStream(run.report);  // the screen's lines before it stay before it
    WarnStandardError(run, "warning: " + words.whole[i] + " is not a switch of numbrix; ignored");
  }
}

// The slips the parser noted, a line each, after the unknown switches.
void WarnOfSlips(Run& run, const CommandWords& words, const ParsedCommand& command, const CodePage* typedIn) {
  for (int i = 0; i < command.slipCount; ++i) {
    FlushStream(run.report);
    WarnStandardError(run, SlipWarning(command.slips[i], words, RowOf(command.mode), typedIn));
  }
}

// --codepage N as a number, read as numbrix-export reads it, or 0 when it
// is none; without it, 437.
int CodePageNumber(const CommandWords& words) {
  if (!words.codePageGiven) return 437;
  return static_cast<int>(WholeNumber(words.codePage, 1, 99999).value_or(0));
}

// In a UTF-8 locale the reports are sent in UTF-8 from the phonebook's code
// page (unless --cp437 asks for the DOS bytes) and limits are typed in it;
// without the C library's table both stay bytes.
const CodePage* Utf8CodePage(Run& run, const CommandWords& words) {
  if (!run.platform.out->ShowsUtf8() || !LoadCodePage(CodePageNumber(words), run.codePage)) return nullptr;
  return &run.codePage;
}

void RunCommand(Run& run, FileSystem& files, const CommandWords& words) {
  const CodePage* utf8 = Utf8CodePage(run, words);
  OpenStandardOutput(run, run.report, words.cp437 ? nullptr : utf8);
  OpenStandardOutput(run, run.screenControl);
  if (run.report.terminal && !run.plain) {
    run.platform.console->Prepare();
    ScreenClear(run);
    WriteClearScreenSequence(run);
  }
  const ParsedCommand command = ParseCommandLine(words, CommandGrammar(), utf8);
  WarnOfUnknownSwitches(run, words, command);
  WarnOfSlips(run, words, command, utf8);
  const CommandRow& row = RowOf(command.mode);
  GuardOutput(files, command, row.grammar);
  // A report that is the job's output, with no standard output to go to,
  // is a failed write; a merge or a case change still writes its phonebook.
  if (!WritesOutput(row.grammar) && run.platform.out->ClosedAtStart())
    FailIo(kWriteError, "report stream", EBADF);
  {
    const LastProgress last{run};
    row.job(run, files, command, row.title);
  }
  if (!row.title.empty() && !run.plain) ShowTitleBox(run, MakeShortString("NUMBRIX processing done"), true);
  // The report, the completion box included, is out and standard output
  // closed before an output takes its name: a failure of either keeps the
  // old file, and the commit is the last step that can fail.
  CloseStream(run.report);
  if (int error = run.platform.out->Close()) FailIo(kWriteError, "report stream", error);
  try {
    CommitOutputFiles(run.outputs);
  } catch (Failure& failure) {
    NameRoutine(failure, "CloseOutput");
    throw;
  }
}

// A run-time error's report, or silence for a reader that went away; a
// standard output that fails under the error box ends the run so instead.
int ReportedExitCode(Run& run, const Failure& failure) {
  if (failure.reason == Reason::kIo) return ReportRunTimeError(run, failure.code, failure.place);
  return kReaderGoneCode;
}

// The error box and exit code 1.
int ShowRefusal(Run& run, const ShortString& message) {
  try {
    ShowErrorBox(run, message);
    return kRefusedCode;
  } catch (const Failure& failure) {
    return ReportedExitCode(run, failure);
  }
}

// Runs `step`, turning every way out into its words and exit code: the
// program's one catch site.
template <typename Step>
int ExitCodeOfStep(Run& run, Step step) {
  try {
    step();
    return 0;
  } catch (const Failure& failure) {
    if (failure.reason == Reason::kIo || failure.reason == Reason::kReaderGone) return ReportedExitCode(run, failure);
    if (failure.reason == Reason::kDamaged) NoteDamage(run, failure.file, failure.at, failure.damage);
    return ShowRefusal(run, RefusalMessage(failure));
  } catch (const std::bad_alloc&) {
    return ShowRefusal(run, MakeShortString("not enough memory"));
  } catch (const std::exception& failure) {
    return ShowRefusal(run, MakeShortString(failure.what()));
  } catch (...) {
    return ShowRefusal(run, MakeShortString("unexpected failure"));
  }
}

// A first word that begins with "-" and is no option: a usage error, on
// standard error alone, before anything else is done.
constexpr int kUsageCode = 2;

// Whether the page keeps ASCII's space, letters and digits, as every DOS
// code page does (864 moves only some signs): the report's own words are
// decoded with the phonebook's text, and in an EBCDIC page would not read.
bool KeepsAsciiWords(const CodePage& page) {
  for (int b = ' '; b < 127; ++b) {
    const bool word = b == ' ' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (word && (page.length[b] != 1 || page.utf8[b][0] != b)) return false;
  }
  return true;
}

// --codepage list: the code pages numbrix reads, one a line: those of
// numbrix-export's list that keep ASCII's words.
int ShowCodePages(Run& run) {
  std::string list;
  ForEachCodePage(
      [](int number, void* text) {
        CodePage page;
        if (LoadCodePage(number, page) && KeepsAsciiWords(page))
          *static_cast<std::string*>(text) += std::to_string(number) + "\n";
      },
      &list);
  OutputSink& out = *run.platform.out;
  int error = out.ClosedAtStart() ? EBADF : out.Write(reinterpret_cast<const uint8_t*>(list.data()), list.size());
  if (!error) error = out.Close();
  if (!error) return 0;
  if (error == EPIPE) return kReaderGoneCode;
  WarnStandardError(run, std::string("write error: ") + std::strerror(error));
  return kRefusedCode;
}

// A --codepage the program cannot read with is a usage error; -1: the run goes on.
int CheckCodePage(Run& run, const CommandWords& words) {
  if (!words.codePageGiven) return -1;
  if (words.codePage == "list") return ShowCodePages(run);
  const std::string shown = "'" + words.codePage + "'";
  const int number = CodePageNumber(words);
  std::string why;
  if (words.codePage.empty()) why = "--codepage needs a number";
  else if (number == 0) why = "invalid code page " + shown;
  else if (CodePageLoad load = BuildCodePage(number, run.codePage); load == CodePageLoad::kUnknown)
    why = "unknown code page " + shown;
  else if (load == CodePageLoad::kNotByteByByte)
    why = "code page " + words.codePage + " cannot be read a byte at a time";
  else if (!KeepsAsciiWords(run.codePage))
    why = "code page " + words.codePage + " is no DOS code page: its letters and digits are not ASCII's";
  else return -1;
  WarnStandardError(run, why + " (numbrix --codepage list shows those it reads)");
  return kUsageCode;
}

int RefuseOption(Run& run, const CommandWords& words) {
  const std::string& word = words.whole[0];
  WarnStandardError(run, word + ": unknown option (a file of that name is ./" + word +
                    "); type numbrix --help for help");
  return kUsageCode;
}

// The report showed a cut or damaged phonebook as DOS did, in silence or
// with its error box: one line says what is wrong and where the way on is.
void WarnOfDamage(Run& run, FileSystem& files) {
  DamageNote& note = run.damage;
  if (note.at < 0) return;
  // Cut short, or a record length past the end with records after it.
  if (note.damage == DamageKind::kCutShort) try {
      PhonebookFile file;
      OpenPhonebookInput(files, note.file, file);
      note.damage = PastEndDamage(file, note.at);
      CloseFile(file);
    } catch (const Failure&) {
    }
  WarnStandardError(run, "warning: " + note.file.typed + " " + DamageSaid(note.damage, note.at) +
                             "; " + kRepairHint);
}

}  // namespace

int RunProgram(const CommandWords& words, FileSystem& files, Run& run) {
  if (OptionWordOf(words) == OptionWord::kUnknown) return RefuseOption(run, words);
  if (int code = CheckCodePage(run, words); code >= 0) return code;
  run.plain = words.plain;
  SilenceConsoleOffTheTerminal(run);
  const WatchedOutputs watched(run.outputs, &run);
  int code = ExitCodeOfStep(run, [&] { RunCommand(run, files, words); });
  if (int closed = ExitCodeOfStep(run, [&] { CloseStream(run.report); })) code = closed;
  WarnOfDamage(run, files);
  return code;
}

int ExitCodeOf(Run& run, const std::function<void()>& step) { return ExitCodeOfStep(run, step); }

int RunProgram(const CommandWords& words, FileSystem& files, const Platform& platform) {
  auto run = std::make_unique<Run>(platform);
  return RunProgram(words, files, *run);
}
