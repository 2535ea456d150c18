// The driver's words for a run that ends early: the error box of a refusal
// or a damaged phonebook, and the line on standard error that repeats the
// words when the report does not reach the screen.
#pragma once

#include <string_view>

#include "base/failure.h"
#include "base/short_string.h"
#include "platform/run_context.h"

// The words of the error box for a failure that is not a run-time error:
// "phonebook NAME is damaged at byte N", "cannot open input file NAME",
// "input file NAME is not a regular file", a malformed word's message...
ShortString RefusalMessage(const Failure& failure);

// The message in an "ERROR: " box between empty lines, with a beep; a
// plain run says it on standard error alone. The caller ends the run with
// exit code 1, so a failure never looks like success to a script.
void ShowErrorBox(Run& run, const ShortString& message);

// "numbrix: TEXT" and LF on standard error, only when standard output is
// not the terminal (or the run is plain, with no box to say it): a user who
// redirected the report still sees why it ended. Never throws.
void TellStandardError(Run& run, const ShortString& text);
// The same line whatever standard output is: a warning, a usage error.
void WarnStandardError(Run& run, std::string_view text);
