// The services a run of the program uses: the disk, the console and
// standard output. main() hands in the real ones; tests and fuzzers hand in
// a MemoryFileSystem, a recording console and a captured output.
#pragma once

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/output_sink.h"

struct Platform {
  FileSystem* files = nullptr;
  Console* console = nullptr;
  OutputSink* out = nullptr;
};

// The platform of the run in progress.
Platform& CurrentPlatform();
void SetCurrentPlatform(const Platform& platform);
