#include "driver/run_error.h"

#include <cstdio>

#include "platform/report_stream.h"

int ReportRunTimeError(const RunTimeError& error) {
  TextStream& stream = ReportStream();
  if (stream.sink) {
    // The report line follows everything written so far. It is tried even
    // when standard output has just refused a block: a line may still pass.
    size_t count = stream.broken ? 0 : stream.used;
    stream.used = 0;
    if (count > 0 && stream.sink->Write(stream.buffer, count) != 0) stream.broken = true;
    char line[300];
    int n = std::snprintf(line, sizeof line, "Runtime error %03d at %s.\r\n", error.code, error.where);
    if (stream.sink->Write(reinterpret_cast<const uint8_t*>(line), static_cast<size_t>(n)) != 0)
      stream.broken = true;
  }
  return error.code;
}
