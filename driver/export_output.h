// Where numbrix-export's bytes go: standard output, a file made whole only
// at the end, or a folder of one .vcf file per contact (a vdir) whose files
// appear only at the end. A failed run leaves no new file behind.
#pragma once

#include "export/byte_out.h"

// Why an output could not be written: NAME and the reason.
struct OutputError {
  char name[4096];
  char message[600];
};

[[noreturn]] void ThrowOutputError(const char* name, const char* message);

// A file descriptor and the name its failures are reported under.
struct OutputTarget {
  int fd = 1;
  const char* name = "standard output";
};

// ByteOut's drain: writes the buffer to the OutputTarget in out.target.
void DrainToTarget(ByteOut& out);

// The file `name` written under a temporary name beside it; returns its
// descriptor. CommitFile closes it (unless it is -1: closed already) and
// renames it over `name`.
int BeginFile(const char* name);
void CommitFile(int fd, const char* name);

// The vdir: files are made in a hidden folder inside `dir`, then moved in.
void BeginVdir(const char* dir);
int CreateVdirFile(const char* fileName);
void CommitVdir(const char* dir);

// Removes what a failed run made: the temporary file or the hidden folder.
void AbandonOutputs();
