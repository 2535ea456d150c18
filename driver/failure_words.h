// The words of a run's failure, for both contact programs: each calls this
// at its one catch site, so the same fact reads the same in either.
#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "base/failure.h"

// The text as standard error shows it: each control byte (C0 but TAB and
// LF, DEL, C1 as a byte or in UTF-8) as \xHH, so that no file name or
// contact's text drives the terminal.
std::string EscapedText(std::string_view text);
// fprintf to standard error, the text escaped so.
[[gnu::format(printf, 1, 2)]] void PrintError(const char* format, ...);
// The same to standard output, for the lines --dry-run shows to a user.
[[gnu::format(printf, 1, 2)]] void PrintShown(const char* format, ...);

// getopt_long's '?' in words, from its optind and optopt: an unknown
// option, or a long one given a value it does not take (optopt then holds
// the option's code, which the usual "-C" would show as a stray byte).
std::string RejectedOption(char** argv, const char* shortOptions);

// Writes "PROGRAM: what went wrong" (and, for a usage error, the usage
// lines and the --help hint) on standard error and gives the exit status:
// 2 for a command that cannot be done as given, 1 for the others.
int WordFailure(const Failure& failure, const char* program, const char* usage);

// Runs a contact program's whole run, `step` giving its exit status, and
// turns every failure it throws into words and a status: the program's one
// catch site.
template <typename Step>
int ExitStatusOfRun(const char* program, const char* usage, Step step) {
  try {
    return step();
  } catch (const Failure& failure) {
    return WordFailure(failure, program, usage);
  } catch (const std::bad_alloc&) {
    PrintError("%s: not enough memory\n", program);
  } catch (const std::exception& error) {
    PrintError("%s: %s\n", program, error.what());
  }
  return 1;
}
