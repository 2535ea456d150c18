#include "driver/console_messages.h"

#include <string>

#include "platform/report_stream.h"
#include "platform/run_context.h"
#include "platform/screen_text.h"

ShortString DamageMessage(const Damaged& damage) {
  ShortString message = MakeShortString("phonebook ");
  Append(message, damage.name.shown);
  Append(message, " is damaged at byte ");
  Append(message, std::to_string(damage.offset));
  return message;
}

ShortString OpenFailureMessage(const CannotOpen& failure) {
  const char* lead = "cannot open input file ";
  const char* tail = "";
  switch (failure.which) {
    case OpenFailure::kInput: break;
    case OpenFailure::kNoSuchInput: lead = "input file "; tail = " does not exist in current directory"; break;
    case OpenFailure::kNotRegular: lead = "input file "; tail = " is not a regular file"; break;
    case OpenFailure::kOutput: lead = "cannot open output file "; break;
  }
  ShortString message = MakeShortString(lead);
  Append(message, failure.name.shown);
  Append(message, tail);
  return message;
}

void ShowErrorBox(const ShortString& message) {
  ShortString text = MakeShortString("ERROR: ");
  Append(text, message);
  TellStandardError(text);
  Report("\r\n\r\n");
  ShowTitleBox(text, true);
  Report("\r\n\r\n");
}

void TellStandardError(const ShortString& text) {
  RunContext& run = CurrentRun();
  OutputSink* errors = run.platform.errors;
  if (!errors || run.report.terminal) return;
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
  errors->Write(line, used);
}

void WarnStandardError(std::string_view text) {
  OutputSink* errors = CurrentRun().platform.errors;
  if (!errors) return;
  std::string line = "numbrix: ";
  line.append(text);
  line += '\n';
  errors->Write(reinterpret_cast<const uint8_t*>(line.data()), line.size());
}
