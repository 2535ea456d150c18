// Where numbrix-export's bytes go, and how its failures end the run.
//
// The outputs are the one safe output of platform/atomic_output.h: standard
// output, a file (-o, the PDF) that takes its name only when whole, or a
// vdir whose new cards appear only at the end. A failed run leaves no new
// file behind.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/failure.h"

#include "export/byte_out.h"
#include "platform/atomic_output.h"
#include "platform/output_set.h"

// The export's ways of failing, as the Failure of base/failure.h that
// main() alone words: "NAME: the errno's words" (kWriteFailed), a usage
// error (kBadCommand), a command that cannot be done as asked (kRefused).
[[noreturn]] void FailWriting(std::string_view name, int error);
[[noreturn]] void FailUsage(std::string text);
[[noreturn]] void FailRefused(std::string text);
// The FileName of a path the export names in its messages.
FileName ExportFileName(std::string_view path);

// A file descriptor and the name its failures are reported under.
struct OutputTarget {
  int fd = 1;
  const char* name = "standard output";
};

// ByteOut's drain: writes the buffer to the OutputTarget in out.target.
void DrainToTarget(ByteOut& out);

// The -o file or the PDF, in the run's set: opened before any work; a
// failure ends the run (exit 1) with the output's name and the reason.
AtomicOutput& OpenOutputFile(OutputSet& outputs, const char* name);

// The vdir, in the run's set: each card is made in its staging folder, and
// all take their names at the commit.
FolderOutput& OpenVdir(OutputSet& outputs, const char* dir);
int CreateCard(FolderOutput& vdir, const char* fileName);

// Standard output written out and closed, before an output is committed
// and before a run that wrote only there ends with 0.
void CloseExportOutput();

// The run's last step that can fail: standard output closed, then every
// output committed (platform/output_set.h). A vdir's commit that fails part
// way in an existing folder says how many cards it had replaced.
void CommitExportOutputs(OutputSet& outputs);
