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
//
// Every job judges a phonebook by one verdict: the listing, the merge, /CU
// and the export agree with the walk on whether the bytes are whole, end in
// a record cut short, or are damaged, and at which offset; past damage the
// export never stops, and on a whole phonebook gives what the strict walk does.
#include <cstdlib>
#include <vector>

#include "base/failure.h"
#include "export/record_source.h"
#include "fuzz/fuzz_support.h"
#include "phonebook/record_walk.h"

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

enum class Verdict { kWhole, kCutShort, kDamaged };

struct BookVerdict {
  Verdict verdict = Verdict::kWhole;
  int64_t offset = -1;  // of the record cut short or damaged; -1 where none is shown
  bool operator==(const BookVerdict&) const = default;
};

// The walk's own verdict: the first record in file order that is not whole.
BookVerdict WalkVerdict(MemoryFileSystem& files) {
  BookVerdict found;
  RunBelowDriver([&](Run&) {
    const FileName name{MakeShortString("A.ADR"), "A.ADR"};
    try {
      PhonebookFile file;
      OpenPhonebookInput(files, name, file);
      EnterRecords(file, name);
      WalkRecords(file, name, [&](const PhoneRecord& record, RecordVerdict verdict) {
        if (verdict == RecordVerdict::kCutShort) found = {Verdict::kCutShort, record.recordPos};
      });
      CloseFile(file);
    } catch (const Failure& damage) {
      if (damage.reason != Reason::kDamaged) throw;
      found = {Verdict::kDamaged, damage.at};
    }
  });
  return found;
}

// A numbrix job's verdict as its user sees it: done, run-time error 100 at
// the read that ran out, or the damage message with its offset.
BookVerdict ShownVerdict(const FuzzRun& run) {
  if (run.exitCode == 0) return {};
  if (run.exitCode == kReadError) return {Verdict::kCutShort, -1};
  const char* const kDamage = " is damaged at byte ";
  size_t at = run.out.rfind(kDamage);
  // A header block is damaged at byte 0, said in words of its own.
  if (run.exitCode == 1 && at == std::string::npos && run.out.find(" header block") != std::string::npos)
    return {Verdict::kDamaged, 0};
  Require(run.exitCode == 1 && at != std::string::npos, "a job ended neither done, cut short nor damaged", &run);
  return {Verdict::kDamaged, std::strtoll(run.out.c_str() + at + std::strlen(kDamage), nullptr, 10)};
}

// The export's: a record cut short is refused as damage at its offset, a
// header block that cannot be one as not a phonebook.
BookVerdict ExportVerdict(MemoryFileSystem& files) {
  BookVerdict found;
  RunBelowDriver([&](Run&) {
    try {
      ReadContacts(files, "A.ADR", Selection{}, [](const Contact&, void*) {}, nullptr);
    } catch (const Failure& damage) {
      if (damage.reason != Reason::kDamaged) throw;
      found = {Verdict::kDamaged, damage.at};
    }
  });
  return found;
}

// The offsets of the records the export gives, strict or past damage; a
// strict walk that meets damage gives none.
std::vector<int64_t> ExportedOffsets(MemoryFileSystem& files, bool skip) {
  std::vector<int64_t> offsets;
  RunBelowDriver([&](Run&) {
    try {
      ReadContacts(files, "A.ADR", Selection{},
                   [](const Contact& c, void* to) { static_cast<std::vector<int64_t>*>(to)->push_back(c.offset); },
                   &offsets, PastDamage{skip, nullptr, nullptr});
    } catch (const Failure& damage) {
      if (damage.reason != Reason::kDamaged || skip) throw;
      offsets.clear();
    }
  });
  return offsets;
}

// Past damage the export never stops at it, gives records in file order, and
// on a whole phonebook gives what the strict walk gives.
void CheckSkipping(MemoryFileSystem& files, bool whole) {
  const std::vector<int64_t> skipping = ExportedOffsets(files, true);
  for (size_t i = 1; i < skipping.size(); ++i) Require(skipping[i - 1] < skipping[i], "records past damage out of order");
  if (whole) Require(skipping == ExportedOffsets(files, false), "past damage, a whole phonebook's records differ");
}

void CheckOneVerdict(std::string_view phonebook) {
  MemoryFileSystem files;
  files.Put("A.ADR", phonebook);
  files.Put("E.ADR", std::string_view("\4\0\0\0", 4));  // a header block alone
  const BookVerdict walk = WalkVerdict(files);
  const bool cut = walk.verdict == Verdict::kCutShort;
  // numbrix names no offset for a record cut short, and lists it as far as it goes.
  const BookVerdict copied = cut ? BookVerdict{Verdict::kCutShort, -1} : walk;
  const BookVerdict listed = cut ? BookVerdict{} : walk;
  const BookVerdict exported = cut ? BookVerdict{Verdict::kDamaged, walk.offset} : walk;
  FuzzRun listing = RunCommand("A.ADR", files);
  Require(ShownVerdict(listing) == listed, "the listing's verdict is not the walk's", &listing);
  FuzzRun merge = RunCommand("A.ADR E.ADR C.ADR", files);
  Require(ShownVerdict(merge) == copied, "the merge's verdict is not the walk's", &merge);
  FuzzRun upper = RunCommand("A.ADR /CU", files);
  Require(ShownVerdict(upper) == copied, "the case change's verdict is not the walk's", &upper);
  Require(ExportVerdict(files) == exported, "the export's verdict is not the walk's");
  CheckSkipping(files, walk.verdict == Verdict::kWhole);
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
  CheckOneVerdict(phonebook);
  return 0;
}
