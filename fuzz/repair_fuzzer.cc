// The repair of any bytes. The repaired phonebook and its rest hold every
// input byte, in order: the header block and whole records in one, what
// lies between them in the other. The repaired phonebook is whole: its walk
// past damage finds the same records and no range, and every numbrix job
// and the export read it to the end without damage.
#include <string>

#include "base/failure.h"
#include "export/record_source.h"
#include "fuzz/fuzz_support.h"
#include "phonebook/repair.h"

namespace {

BookWalk Repair(MemoryFileSystem& files) {
  BookWalk found;
  RunBelowDriver([&](Run&) {
    OutputSet outputs;
    PhonebookFile input, fixed, rest;
    Require(OpenExisting(files, input, "A.ADR") == 0, "the input did not open");
    Require(CreateFile(files, outputs, fixed, "FIXED.ADR") == 0 && CreateFile(files, outputs, rest, "FIXED.REST") == 0,
            "an output was not created");
    found = RepairPhonebook(input, fixed, rest, nullptr, nullptr);
    CloseFile(fixed);
    CloseFile(rest);
    CommitOutputFiles(outputs);
  });
  return found;
}

// The input rebuilt from the repaired book and its rest, in the order the
// walk of the input gives its pieces.
void RequireEveryByte(const std::string& input, const std::string& fixed, const std::string& rest,
                      const BookWalk& repaired) {
  size_t done = 0, inFixed = 0, inRest = 0;
  auto take = [&](const std::string& from, size_t& at, size_t end, const char* what) {
    Require(end >= done && from.compare(at, end - done, input, done, end - done) == 0, what);
    at += end - done;
    done = end;
  };
  if (repaired.headerEnd > 0) {
    take(fixed, inFixed, static_cast<size_t>(repaired.headerEnd), "the repair does not begin with the header block");
  } else if (repaired.header == HeaderVerdict::kDamaged) {
    Require(fixed.compare(0, 4, std::string("\4\0\0\0", 4)) == 0, "the repair does not begin with a header block");
    inFixed = 4;
  }
  MemoryFileSystem files;
  files.Put("A.ADR", input);
  PhonebookFile file;
  Require(OpenExisting(files, file, "A.ADR") == 0, "the input did not open again");
  WalkPastDamage(
      file,
      [&](const PhoneRecord& record) {
        take(rest, inRest, static_cast<size_t>(record.recordPos), "the rest does not hold a left-out range");
        take(fixed, inFixed, static_cast<size_t>(record.recordEnd), "the repair does not hold a whole record");
      },
      [](const DamagedRange&) {});
  take(rest, inRest, input.size(), "the rest does not hold the bytes after the records");
  Require(inFixed == fixed.size() && inRest == rest.size(), "the repair or its rest holds bytes of its own");
}

// The repaired book walked past damage: the same records, no range, no tail.
void RequireWhole(const std::string& fixed, const BookWalk& repaired) {
  MemoryFileSystem files;
  files.Put("FIXED.ADR", fixed);
  PhonebookFile file;
  Require(OpenExisting(files, file, "FIXED.ADR") == 0, "the repair did not open");
  BookWalk found = WalkPastDamage(file, [](const PhoneRecord&) {}, [](const DamagedRange&) {});
  Require(found.ranges == 0 && found.whole == repaired.whole, "the repair is not whole");
  Require(found.recordsEnd == found.size || found.size == 0, "the repair ends in a tail");
}

// Every job of numbrix, and the export, read the repaired book to its end.
void RequireJobsRead(MemoryFileSystem& files) {
  files.Put("B.ADR", files.Get("FIXED.ADR"));
  for (const char* words : {"FIXED.ADR", "FIXED.ADR /L", "FIXED.ADR /LN", "FIXED.ADR /D", "FIXED.ADR /DC",
                            "FIXED.ADR OUT.ADR /CU", "FIXED.ADR OUT.ADR /CF", "FIXED.ADR B.ADR OUT.ADR"}) {
    FuzzRun run = RunCommand(words, files);
    RequireOrderlyEnd(run);
    Require(run.exitCode == 0, "a job did not read the repair to its end", &run);
  }
  try {
    ReadContacts(files, "FIXED.ADR", Selection{}, [](const Contact&, void*) {}, nullptr);
  } catch (const Failure&) {
    Finding("the export did not read the repair");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  MemoryFileSystem files;
  files.Put("A.ADR", input);
  const BookWalk found = Repair(files);
  const std::string fixed = files.Get("FIXED.ADR"), rest = files.Get("FIXED.REST");
  Require(files.Get("A.ADR") == input, "the input was changed");
  RequireEveryByte(input, fixed, rest, found);
  RequireWhole(fixed, found);
  RequireJobsRead(files);
  return 0;
}
