// The merge of two fuzzed phonebooks. The first two input bytes tell where
// the rest splits into A.ADR and B.ADR. The output is only ever copied from
// the inputs, so it never holds more bytes than both of them.
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  size_t split = (data[0] | static_cast<size_t>(data[1]) << 8) % (rest.size() + 1);
  std::string a(rest.substr(0, split));
  std::string b(rest.substr(split));
  MemoryFileSystem files;
  files.Put("A.ADR", a);
  files.Put("B.ADR", b);
  FuzzRun run = RunCommand("A.ADR B.ADR C.ADR", files);
  RequireOrderlyEnd(run);
  Require(files.Get("A.ADR") == a && files.Get("B.ADR") == b, "an input phonebook was changed", &run);
  if (std::vector<uint8_t>* output = files.Find("C.ADR"))
    Require(output->size() <= a.size() + b.size(), "the merge wrote more than its inputs hold", &run);
  return 0;
}
