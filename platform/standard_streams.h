// The three standard descriptors at the start and the end of a program.
#pragma once

// A descriptor of 0, 1 or 2 that is closed would be taken by the next file
// the program opens, and a report or a warning would be written into an
// output: each one closed is opened on /dev/null. Returns the closed ones
// as bits (1 << descriptor), so a program can tell that its standard
// output had nowhere to go.
int OpenClosedStandardDescriptors();
constexpr int kStandardOutputWasClosed = 1 << 1;
// Standard output was closed when the program began (it now writes to
// /dev/null): a text that is the program's whole output has nowhere to go.
bool StandardOutputWasClosedAtStart();

// Flushes and closes standard output (the C library's stream and descriptor
// 1), so that a write the kernel reports only now is not lost: returns 0,
// or the errno value of the failure (EIO when none is known). A run calls
// it once, as its last step that writes.
int CloseStandardOutput();
