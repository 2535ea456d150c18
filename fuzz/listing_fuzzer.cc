// The main-field listing of a fuzzed phonebook, with and without the
// notes-only switch, range limits and key fields.
#include "fuzz/fuzz_support.h"

namespace {
constexpr JobRow kRows[] = {
    {""}, {"/N"}, {"'b' 'm'"}, {"'' 'zz'"}, {"#3 'a'"}, {"/N 'x' 'y'"}, {"#24"}, {"'~' #10"},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem files;
  FuzzJob(data, size, kRows, files);
  return 0;
}
