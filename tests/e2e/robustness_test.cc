// Damaged files and failing disks, in-process on a MemoryFileSystem: a
// small phonebook cut at every byte length through every job, and every
// file operation of a job made to fail or to move only half its bytes. Each
// run must end one of the program's ways (the completion box, the damage
// message, the run-time error report), with what it wrote before intact and
// its inputs untouched. A loop is caught by the alarm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_layer.h"
#include "tests/fixture/expected_output.h"
#include "tests/fixture/failing_disk.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

// Where the run-time error report line begins, when it is the last line.
size_t ReportLineAt(const RunResult& run) {
  std::string head = "Runtime error " + std::to_string(run.exitCode) + " at ";
  size_t at = run.out.rfind(head);
  if (at == std::string::npos || !EndsWith(run.out, ".\r\n") || run.out.find("\r\n", at) != run.out.size() - 2)
    return std::string::npos;
  return at;
}

// Three records with a note, a capital lead byte, a two-line street and
// letters in every item, so that every job has something to do with them.
std::string SmallPhonebook() {
  FixtureRecord adams;
  adams.index = "ADAMS";
  adams.name = "John Adams";
  adams.phone = "555-0101";
  adams.item4 = "Four";
  adams.fields = {{2, "John"}, {3, "Adams"}, {4, "555 ext 4"}, {10, "12 Main St\rApt 4"}, {13, "Boston"}};
  adams.note = "Call after six\r\nBring the files";
  FixtureRecord baker;
  baker.index = "baker";
  baker.name = "mary ann baker";
  baker.leadByte = 'M';
  baker.fields = {{3, "baker"}, {10, "1 Elm"}};
  baker.trailer = "TrLr";
  FixtureRecord cook;
  cook.index = "COOK";
  cook.name = "Cook";
  cook.note = "x";
  cook.fields = {{1, "cook"}, {3, "Cook"}, {10, "Hill Rd"}, {6, "Acme"}};
  return BuildPhonebook({adams, baker, cook});
}

// Where a cut falls in the phonebook, which decides how each job ends.
enum class Cut { kBeforeHeaderLength, kInHeader, kAtRecordEnd, kInRecordLength, kInRecord };

struct CutPlace {
  Cut cut;
  size_t record;  // the record the cut falls in, or the last one before it
  size_t lastEnd; // where the last whole record (or the header) ends
};

CutPlace PlaceOf(const std::string& full, size_t length) {
  const std::vector<size_t> records = RecordOffsets(full);
  const size_t header = records.empty() ? full.size() : records[0];
  if (length < 4) return {Cut::kBeforeHeaderLength, 0, header};
  if (length < header) return {Cut::kInHeader, 0, header};
  for (size_t i = 0; i < records.size(); ++i) {
    size_t end = i + 1 < records.size() ? records[i + 1] : full.size();
    if (length == records[i]) return {Cut::kAtRecordEnd, i, records[i]};
    if (length < records[i] + 4) return {Cut::kInRecordLength, i, records[i]};
    if (length < end) return {Cut::kInRecord, i, records[i]};
  }
  return {Cut::kAtRecordEnd, records.size(), full.size()};
}

enum class JobKind { kReport, kMergeFirst, kMergeSecond, kCaseChange };

struct SweepJob {
  const char* words;
  JobKind kind;
  const char* output;  // the phonebook the job writes, if any
};

constexpr SweepJob kSweepJobs[] = {
    {"A.ADR", JobKind::kReport, nullptr},
    {"A.ADR /N 'a' 'b'", JobKind::kReport, nullptr},
    {"A.ADR /LN", JobKind::kReport, nullptr},
    {"A.ADR /NL0", JobKind::kReport, nullptr},
    {"A.ADR /D", JobKind::kReport, nullptr},
    {"A.ADR /DC #3", JobKind::kReport, nullptr},
    {"A.ADR /DS", JobKind::kReport, nullptr},
    {"A.ADR B.ADR C.ADR", JobKind::kMergeFirst, "C.ADR"},
    {"B.ADR A.ADR C.ADR", JobKind::kMergeSecond, "C.ADR"},
    {"A.ADR /CU", JobKind::kCaseChange, "A.NEW"},
    {"A.ADR /CL", JobKind::kCaseChange, "A.NEW"},
    {"A.ADR /CI", JobKind::kCaseChange, "A.NEW"},
    {"A.ADR /CF6", JobKind::kCaseChange, "A.NEW"},
};

// The exit codes the rules give for a cut: a cut record whose length could
// be read is reported with what could be read of it, copied by the merge up
// to its read error, and refused by the case change as damage or at the
// read of its cut item.
std::vector<int> ExpectedCodes(JobKind kind, Cut cut) {
  // A header block that runs past the end of the file is not a phonebook.
  if (cut == Cut::kInHeader) return {1};
  if (kind == JobKind::kReport) return {0};
  if (cut == Cut::kAtRecordEnd || cut == Cut::kInRecordLength || cut == Cut::kBeforeHeaderLength) return {0};
  return kind == JobKind::kCaseChange ? std::vector<int>{1, 100} : std::vector<int>{100};
}

struct Outcome {
  RunResult run;
  std::string written;
};

// Runs the job on A.ADR and B.ADR on a disk that fails as the plan says;
// the inputs must come out untouched.
Outcome RunOn(const SweepJob& job, const std::string& a, const std::string& b, const FaultPlan& plan = {}) {
  FailingDisk disk;
  MemoryFileSystem& files = disk.memory;
  files.Put("A.ADR", a);
  files.Put("B.ADR", b);
  disk.Plan(plan);
  Outcome outcome{RunInProcess(job.words, disk), job.output ? files.Get(job.output) : ""};
  EXPECT_EQ(files.Get("A.ADR"), a) << job.words;
  if (std::string(job.output ? job.output : "") != "B.ADR") {
    EXPECT_EQ(files.Get("B.ADR"), b) << job.words;
  }
  return outcome;
}

// Ends a test that loops instead of ending.
struct Watchdog {
  explicit Watchdog(unsigned seconds) { alarm(seconds); }
  ~Watchdog() { alarm(0); }
};

TEST(Robustness, EveryJobOnAPhonebookCutAtEveryLength) {
  Watchdog watchdog(120);
  const std::string full = SmallPhonebook();
  // The other input of the merges shares no record with it: a cut record
  // is then always copied, never dropped as a duplicate.
  FixtureRecord aaron;
  aaron.index = "AARON";
  aaron.note = "Other";
  FixtureRecord carter;
  carter.index = "CARTER";
  const std::string other = BuildPhonebook({aaron, carter});
  for (const SweepJob& job : kSweepJobs) {
    // What the job gives for the phonebook cut after each whole record.
    std::vector<Outcome> atEnds;
    for (size_t length : RecordOffsets(full)) atEnds.push_back(RunOn(job, full.substr(0, length), other));
    atEnds.push_back(RunOn(job, full, other));

    for (size_t length = 0; length <= full.size(); ++length) {
      SCOPED_TRACE(std::string(job.words) + " cut at " + std::to_string(length));
      const CutPlace place = PlaceOf(full, length);
      const std::string cut = full.substr(0, length);
      const Outcome got = RunOn(job, cut, other);
      const RunResult& run = got.run;
      std::vector<int> codes = ExpectedCodes(job.kind, place.cut);
      ASSERT_NE(std::find(codes.begin(), codes.end(), run.exitCode), codes.end()) << run.out;

      const Outcome& whole = atEnds[place.record];
      std::string before = whole.run.out.substr(0, whole.run.out.size() - kDone.size());
      if (run.exitCode == 0) {
        EXPECT_TRUE(EndsWith(run.out, kDone)) << run.out;
        if (place.cut != Cut::kInRecord && place.cut != Cut::kInHeader) {
          // A short tail, or nothing past the header length, adds nothing.
          if (job.kind == JobKind::kReport) {
            EXPECT_EQ(run.out, whole.run.out);
          }
          if (job.kind == JobKind::kCaseChange) {
            EXPECT_EQ(got.written, atEnds.back().written.substr(0, length));
          }
          if ((job.kind == JobKind::kMergeFirst || job.kind == JobKind::kMergeSecond) &&
              place.cut == Cut::kInRecordLength) {
            EXPECT_EQ(run.out, whole.run.out);
            EXPECT_EQ(got.written, whole.written);
          }
        } else {
          EXPECT_TRUE(StartsWith(run.out, before)) << run.out;
        }
      } else if (run.exitCode == 1) {
        const std::string words = place.cut == Cut::kInHeader
                                      ? "has a header block that runs past the end of the file"
                                      : "is damaged at byte " + std::to_string(RecordOffsets(full)[place.record]);
        EXPECT_TRUE(EndsWith(run.out, ErrorBlock("phonebook A.ADR " + words))) << run.out;
      } else {
        EXPECT_NE(ReportLineAt(run), std::string::npos) << run.out;
      }
      // What a case change wrote before it stopped is the start of the whole rewrite.
      if (run.exitCode != 0 && job.kind == JobKind::kCaseChange) {
        EXPECT_TRUE(StartsWith(atEnds.back().written, got.written));
      }
    }
  }
}

// Fault injection: each disk operation of a kind, one after another, fails
// or moves half its bytes. The disk moves a few bytes at a time, so the
// faults fall all through the files, inside records and between them.
struct FaultKind {
  DiskOperation operation;
  bool shortTransfer;
  int code;  // the run-time error it must end with; 0 for short reads (below)
};

constexpr FaultKind kFaultKinds[] = {
    {DiskOperation::kRead, false, 100},  {DiskOperation::kRead, true, 0},
    {DiskOperation::kWrite, false, 101}, {DiskOperation::kWrite, true, 101},
    {DiskOperation::kClose, false, 101},
};
constexpr int64_t kDiskPiece = 16;

constexpr SweepJob kFaultJobs[] = {
    {"A.ADR B.ADR C.ADR", JobKind::kMergeFirst, "C.ADR"},
    {"A.ADR /CU", JobKind::kCaseChange, "A.NEW"},
    {"A.ADR B.ADR /CI2", JobKind::kCaseChange, "B.ADR"},
    {"A.ADR /LN", JobKind::kReport, nullptr},
};

// The second input of the merge: a record of A again (a duplicate, so that
// the notes are compared on disk) and one that sorts between A's records.
std::string SecondInput() {
  std::string a = SmallPhonebook();
  std::vector<size_t> records = RecordOffsets(a);
  std::string second = BuildPhonebook({});
  second += a.substr(records[0], records[1] - records[0]);
  FixtureRecord between;
  between.index = "BA";
  between.fields = {{1, "ba"}};
  return second + BuildRecord(between);
}

// Runs in a row that a failure left as the clean run was, after which a
// fault sweep of one operation kind is taken to have passed them all. A read
// that fails always shows; one that comes short may pass unnoticed (it reads
// as nothing, as at the end of a file): the streak is kept well above the
// reads of a record.
constexpr int kUnchangedStreak = 64;

TEST(Robustness, EveryFileOperationOfAJobFailsInTurn) {
  Watchdog watchdog(120);
  const std::string a = SmallPhonebook();
  const std::string b = SecondInput();
  for (const SweepJob& job : kFaultJobs) {
    const Outcome clean = RunOn(job, a, job.kind == JobKind::kMergeFirst ? b : "");
    ASSERT_EQ(clean.run.exitCode, 0) << job.words << clean.run.out;
    for (const FaultKind& kind : kFaultKinds) {
      // The k-th operation of the kind fails, for k = 1, 2, ... until the runs
      // come out as the clean one in all a user sees: there are no more such
      // operations. A failed read may pass unnoticed, so the sweep ends only
      // after a streak of such runs.
      int unchanged = 0;
      for (int64_t k = 1; unchanged < kUnchangedStreak; ++k) {
        ASSERT_LT(k, 100000) << "the sweep does not end";
        SCOPED_TRACE(std::string(job.words) + ": operation " + std::to_string(static_cast<int>(kind.operation)) +
                     (kind.shortTransfer ? " short" : " failed") + " at " + std::to_string(k));
        const FaultPlan plan{kind.operation, k, kind.shortTransfer, kDiskPiece};
        const Outcome got = RunOn(job, a, job.kind == JobKind::kMergeFirst ? b : "", plan);
        const RunResult& run = got.run;
        if (run.exitCode == 0 && run.out == clean.run.out && got.written == clean.written) {
          // Every job reads its input, and a read that fails at once shows.
          ASSERT_FALSE(kind.operation == DiskOperation::kRead && k == 1) << job.words;
          ++unchanged;
          continue;
        }
        unchanged = 0;
        std::string shown;  // stdout before the way out
        if (kind.code != 0) {
          ASSERT_EQ(run.exitCode, kind.code) << run.out;
        }
        if (run.exitCode == 0) {
          // A tolerated read that came short reads as nothing, as at the end of the file.
          ASSERT_EQ(kind.operation, DiskOperation::kRead);
          ASSERT_TRUE(kind.shortTransfer);
          EXPECT_TRUE(EndsWith(run.out, kDone)) << run.out;
          continue;
        }
        if (run.exitCode == 1) {
          ASSERT_EQ(kind.operation, DiskOperation::kRead);
          ASSERT_TRUE(kind.shortTransfer);
          size_t box = run.out.rfind("\r\n\r\n\xDA");
          ASSERT_NE(box, std::string::npos) << run.out;
          EXPECT_NE(run.out.find(" is damaged at byte ", box), std::string::npos) << run.out;
          shown = run.out.substr(0, box);
        } else {
          if (kind.operation == DiskOperation::kRead) {
            ASSERT_EQ(run.exitCode, 100) << run.out;
          }
          size_t line = ReportLineAt(run);
          ASSERT_NE(line, std::string::npos) << run.out;
          shown = run.out.substr(0, line);
        }
        // Everything written before the failure is there, as a clean run wrote
        // it. (After a read that failed unchecked the run may have gone on
        // another way: it read nothing there, as at the end of a file.)
        if (kind.operation == DiskOperation::kRead) continue;
        EXPECT_TRUE(StartsWith(clean.run.out, shown)) << run.out;
        if (job.output) {
          EXPECT_TRUE(StartsWith(clean.written, got.written)) << "output of " << got.written.size() << " bytes";
        }
      }
    }
  }
}

}  // namespace
