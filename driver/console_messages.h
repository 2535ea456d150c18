// The driver's words for a run that ends early: the error box of a refusal
// or a damaged phonebook, and the line on standard error that repeats the
// words when the report does not reach the screen.
#pragma once

#include <string_view>

#include "base/exit_reasons.h"
#include "base/short_string.h"

// "phonebook NAME is damaged at byte N".
ShortString DamageMessage(const Damaged& damage);

// "cannot open input file NAME", "input file NAME is not a regular file",
// and the others of an open that failed.
ShortString OpenFailureMessage(const CannotOpen& failure);

// The message in an "ERROR: " box between empty lines, with a beep. The
// caller ends the run with exit code 1, so a failure never looks like
// success to a script.
void ShowErrorBox(const ShortString& message);

// "numbrix: TEXT" and LF on standard error, only when standard output is
// not the terminal: a user who redirected the report still sees why it
// ended. Never throws.
void TellStandardError(const ShortString& text);
// The same line whatever standard output is: a warning, a usage error.
void WarnStandardError(std::string_view text);
