// The program's entry: one run, from the command line to the exit code.
#pragma once

#include <functional>

#include "cmdline/command_line.h"
#include "platform/file_system.h"
#include "platform/run_context.h"

// Opens the run's output streams, clears the screen, parses the
// words, runs the one job the mode's row names on the phonebooks of `files`
// and shows the completion
// box. Every way out unwinds to here as a typed reason, which is worded and
// written here alone: the report stream is flushed, the files left open are
// written out, and the exit code is returned.
int RunProgram(const CommandWords& words, FileSystem& files, Run& run);
// The same on a fresh run of its own.
int RunProgram(const CommandWords& words, FileSystem& files, const Platform& platform);

// Runs one step on `run` as RunProgram runs a job: a way out is
// worded and written, and its exit code returned; 0 when the step returns.
int ExitCodeOf(Run& run, const std::function<void()>& step);
