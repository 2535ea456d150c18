#include "driver/run_error.h"

#include <cstdio>

#include "driver/console_messages.h"
#include "platform/report_stream.h"

int ReportRunTimeError(Run& run, int code, const char* where) {
  // The report line follows everything written so far.
  char line[300];
  int n = std::snprintf(line, sizeof line, "Runtime error %03d at %s.\r\n", code, where);
  size_t count = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  // A plain report holds nothing but the report: the line goes to standard error.
  WriteLastLine(run.report, reinterpret_cast<const uint8_t*>(line), run.plain ? 0 : count);
  TellStandardError(run, MakeShortString(std::string_view(line, count - 2)));
  return code;
}
