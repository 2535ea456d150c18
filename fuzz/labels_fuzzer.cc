// Mailing labels of a fuzzed phonebook, with and without the note text.
#include "fuzz/fuzz_support.h"

namespace {
constexpr JobRow kRows[] = {
    {"/L"}, {"/LN"}, {"/NL"}, {"/L0"}, {"/LN3"}, {"/L1'a''m'"}, {"/NL0"}, {"/LN #3 'b'"},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem files;
  FuzzJob(data, size, kRows, files);
  return 0;
}
