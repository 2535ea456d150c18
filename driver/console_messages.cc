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
  if (!CurrentRun().report.terminal) WarnStandardError(View(text));
}

void WarnStandardError(std::string_view text) {
  OutputSink* errors = CurrentRun().platform.errors;
  if (!errors) return;
  std::string line = "numbrix: ";
  line.append(text);
  line += '\n';
  errors->Write(reinterpret_cast<const uint8_t*>(line.data()), line.size());
}
