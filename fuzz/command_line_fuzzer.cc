// Any command line, on a disk that holds nothing: the parser, the help and
// every job's opening must end the program one of its own ways.
#include <string_view>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  MemoryFileSystem files;
  FuzzRun run = RunCommand(std::string_view(reinterpret_cast<const char*>(data), size), files);
  RequireOrderlyEnd(run, true);
  // With no input to open, no job may get as far as creating its output.
  Require(files.files.empty(), "a file was created although no input exists", &run);
  return 0;
}
