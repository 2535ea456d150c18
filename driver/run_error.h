// The run-time error report: "Runtime error NNN at WHERE." and CR LF on
// standard output, after everything written before it.
#pragma once

#include "platform/run_context.h"

// Writes the report and returns its exit code, NNN. It never throws: a
// standard output that refuses it loses it.
int ReportRunTimeError(Run& run, int code, const char* where);
