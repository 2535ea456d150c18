// The words of a run's failure, for both contact programs: each calls this
// at its one catch site, so the same fact reads the same in either.
#pragma once

#include "base/failure.h"

// Writes "PROGRAM: what went wrong" (and, for a usage error, the usage
// lines and the --help hint) on standard error and gives the exit status:
// 2 for a command that cannot be done as given, 1 for the others.
int WordFailure(const Failure& failure, const char* program, const char* usage);
