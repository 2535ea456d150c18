// The reasons a run ends early. Each is thrown where the failure is met and
// caught by the driver, which alone words it, writes it and picks the exit
// code; so tests and fuzzers can run any job in-process.
#pragma once

#include <cstdint>

#include "base/failure.h"
#include "base/file_name.h"
#include "base/short_string.h"

// A phonebook whose bytes cannot be a record at `offset`.
struct Damaged {
  FileName name;
  int64_t offset;
};

// A phonebook that cannot be opened or created, and why; the driver words it.
enum class OpenFailure : uint8_t {
  kInput,       // an input that cannot be opened
  kNoSuchInput, // an input name that is a directory
  kNotRegular,  // an input that is a pipe, a device or a socket
  kOutput,      // an output that cannot be created
};
struct CannotOpen {
  FileName name;
  OpenFailure which;
};

// A file operation that failed: the run-time error report, exit code `code`.
// `where` names the routine the operation ran in.
struct RunTimeError {
  int code;
  const char* where;
};

// The reader of the report went away (a pipe closed, EPIPE): the run ends
// at once and silently, as a filter that SIGPIPE ended, exit code 141.
struct ReaderGone {};

// A foreseen failure the user can mend: a malformed word, a file that
// cannot be opened. Shown in the error box; exit code 1.
struct Refused {
  ShortString message;
};
