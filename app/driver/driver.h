// The program's entry: one run, from the command line to the exit code.
#pragma once

#include "cmdline/command_line.h"
#include "platform/platform.h"

// Binds the output streams, clears the screen, parses the words, runs the
// one job the mode names and shows the completion box. Every way out,
// the errors included, unwinds to here: the report stream is flushed, the
// files left open are written out, and the exit code is returned.
int RunProgram(const CommandWords& words, const Platform& platform);

// Flushes what the report stream and the open outputs hold, from inside the
// break handler.
void FlushForBreak();
