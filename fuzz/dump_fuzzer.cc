// The three field dumps of a fuzzed phonebook.
#include "fuzz/fuzz_support.h"

namespace {
constexpr JobRow kRows[] = {
    {"/D"}, {"/DC"}, {"/DS"}, {"/D'a''m'"}, {"/DC#3"}, {"/DS 'b'"}, {"/D#10"}, {"/N /DC"},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem files;
  FuzzJob(data, size, kRows, files);
  return 0;
}
