// Invariants rather than crashes.
//
// A case rewrite copies every byte and may change only letters, and only
// inside the texts its gate admits: never a length, a lead byte, a tag or a
// zero byte. Upper and lower case change every letter they admit, in one
// direction; the Phone field keeps its text under upper case. On a
// well-formed phonebook the rewrite always finishes, with the input's length.
//
// The merge of a well-formed phonebook with itself meets every record beside
// its own copy, so it writes that phonebook back byte for byte.
#include "fuzz/fuzz_support.h"

namespace {

enum Direction { kUp, kDown, kEither };

struct CaseRow {
  JobRow job;
  int item;  // the one text item it changes; 0 for all three
  Direction direction;
};

constexpr CaseRow kRows[] = {
    {{"/CU"}, 0, kUp},   {{"/CL"}, 0, kDown},  {{"/CI"}, 0, kEither}, {{"/CF"}, 0, kEither},
    {{"/CU1"}, 1, kUp},  {{"/CL2"}, 2, kDown}, {{"/CI6"}, 6, kEither}, {{"/CF6"}, 6, kEither},
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

bool Admitted(const CaseRow& row, char item) {
  return row.item == 0 ? item == 1 || item == 2 || item == 6 : item == row.item;
}

void CheckRewrite(const CaseRow& row, std::string_view in, const std::string& out, const FuzzRun& run) {
  TextMap map = MapTextItems(in);
  if (map.wellFormed) Require(run.exitCode == 0, "a well-formed phonebook was not rewritten", &run);
  Require(out.size() <= in.size(), "the rewrite wrote more than its input holds", &run);
  if (run.exitCode == 0) Require(out.size() == in.size(), "the rewrite changed the length", &run);
  for (size_t i = 0; i < out.size(); ++i) {
    char was = in[i];
    char now = out[i];
    bool text = map.wellFormed && map.text[i] && Admitted(row, map.item[i]) &&
                !(row.direction == kUp && map.phone[i]);
    if (now != was) {
      Require((IsUpper(was) || IsLower(was)) && (now ^ 0x20) == was, "a byte changed that is no letter", &run);
      if (map.wellFormed) Require(text, "a letter changed outside the texts the gate admits", &run);
      if (row.direction == kUp) Require(IsLower(was), "upper case lowered a letter", &run);
      if (row.direction == kDown) Require(IsUpper(was), "lower case raised a letter", &run);
    } else if (text) {
      if (row.direction == kUp) Require(!IsLower(was), "upper case left a small letter", &run);
      if (row.direction == kDown) Require(!IsUpper(was), "lower case left a capital", &run);
    }
  }
}

void CheckSelfMerge(std::string_view phonebook) {
  MemoryFileSystem files;
  files.Put("A.ADR", phonebook);
  FuzzRun run = RunCommand("A.ADR A.ADR C.ADR", files);
  Require(run.exitCode == 0, "the merge of a phonebook with itself did not finish", &run);
  Require(files.Get("C.ADR") == phonebook, "the merge of a phonebook with itself changed it", &run);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const CaseRow& row = kRows[data[0] % kRowCount];
  std::string_view phonebook = PhonebookOf(data, size);
  MemoryFileSystem files;
  JobRow job[] = {row.job};
  FuzzRun run = FuzzJob(data, size, job, files);
  CheckRewrite(row, phonebook, files.Get("A.NEW"), run);
  if (MapTextItems(phonebook).wellFormed) CheckSelfMerge(phonebook);
  return 0;
}
