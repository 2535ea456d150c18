#include "driver/console_messages.h"

#include <cerrno>
#include <string>

#include "cmdline/command_line.h"
#include "phonebook/damage_walk.h"

#include "platform/report_stream.h"
#include "platform/run_context.h"
#include "platform/screen_text.h"

namespace {

ShortString Around(const char* lead, const FileName& name, std::string_view tail) {
  ShortString message = MakeShortString(lead);
  Append(message, name.shown);
  Append(message, tail);
  return message;
}

// Standard error may be the terminal when the report is not: a typed
// name's control bytes go there as '?' too.
void WriteErrorLine(Run& run, uint8_t* line, size_t used) {
  const ByteMask controls = TerminalControls(run.report.codePage != nullptr);
  for (size_t i = 0; i + 1 < used; ++i)
    if (controls.Has(line[i])) line[i] = '?';
  run.platform.errors->Write(line, used);
}

}  // namespace

ShortString RefusalMessage(const Failure& failure) {
  switch (failure.reason) {
    case Reason::kDamaged: {
      ShortString message = Around("phonebook ", failure.file, " ");
      Append(message, DamageSaid(failure.damage, failure.at));
      return message;
    }
    // A folder in an input's place reads as no such phonebook, as it did on DOS.
    case Reason::kCannotOpenInput:
      if (failure.error == EISDIR) return Around("input file ", failure.file, " does not exist in current directory");
      return Around("cannot open input file ", failure.file, "");
    case Reason::kInputNotRegular: return Around("input file ", failure.file, " is not a regular file");
    case Reason::kCannotCreateOutput: return Around("cannot open output file ", failure.file, "");
    case Reason::kOutputIsInput: return MakeShortString(kSameNameMessage);
    default: return MakeShortString(failure.detail);
  }
}

void ShowErrorBox(Run& run, const ShortString& message) {
  ShortString text = MakeShortString("ERROR: ");
  Append(text, message);
  TellStandardError(run, text);
  if (run.plain) return;  // the line above says it, and the report stays the report
  Report(run, "\r\n\r\n");
  ShowTitleBox(run, text, true);
  Report(run, "\r\n\r\n");
}

void TellStandardError(Run& run, const ShortString& text) {
  OutputSink* errors = run.platform.errors;
  if (!errors || (run.report.terminal && !run.plain)) return;
  // In the report's character set: 4 bytes a byte at most.
  uint8_t line[4 * kShortStringMax + 16];
  size_t used = 0;
  for (uint8_t byte : std::string_view("numbrix: ")) line[used++] = byte;
  if (const CodePage* page = run.report.codePage) {
    uint64_t replaced = 0;
    used += DecodeBytes(*page, {text.text, text.len}, run.report.controls, line + used, replaced);
  } else {
    std::memcpy(line + used, text.text, text.len);
    used += text.len;
  }
  line[used++] = '\n';
  WriteErrorLine(run, line, used);
}

void WarnStandardError(Run& run, std::string_view text) {
  OutputSink* errors = run.platform.errors;
  if (!errors) return;
  std::string line = "numbrix: ";
  line.append(text);
  line += '\n';
  WriteErrorLine(run, reinterpret_cast<uint8_t*>(line.data()), line.size());
}
