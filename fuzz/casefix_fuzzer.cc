// Each case filter over a fuzzed phonebook. A rewrite that ends normally
// has the input's length; one that ends early never wrote more than that.
#include "fuzz/fuzz_support.h"

namespace {
constexpr JobRow kRows[] = {
    {"/CU"}, {"/CL"}, {"/CI"}, {"/CF"}, {"/CU1"}, {"/CL2"}, {"/CI6"}, {"/CF2"},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem files;
  FuzzRun run = FuzzJob(data, size, kRows, files);
  std::vector<uint8_t>* output = files.Find("A.NEW");
  if (!output) return 0;
  size_t inputSize = PhonebookOf(data, size).size();
  Require(output->size() <= inputSize, "the rewrite wrote more than its input holds", &run);
  if (run.exitCode == 0) Require(output->size() == inputSize, "the rewrite changed the length", &run);
  return 0;
}
