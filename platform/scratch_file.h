// A scratch file: unnamed from the start where the file system allows it
// (O_TMPFILE), else named by mkstemp and unlinked at once, so nothing is
// left behind whatever ends the run. It lives in TMPDIR's folder (/tmp
// when unset), and holds what a table spills when it outgrows its memory.
#pragma once

#include <cstddef>
#include <cstdint>

// The scratch file's descriptor; throws the Failure that says why none
// can be made (kRefused, the folder named).
int OpenScratchFile();
// Appends `count` bytes; throws a Failure of kIo (a full disk among them).
void AppendScratch(int fd, const void* bytes, size_t count);
// Reads `count` bytes at `at`, every one of them there; throws a Failure
// of kIo when they are not.
void ReadScratch(int fd, int64_t at, void* bytes, size_t count);
void CloseScratchFile(int fd);
