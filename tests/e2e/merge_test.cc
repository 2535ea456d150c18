// The merge, run through the built program on phonebooks made by the
// fixture builder: the output phonebook and stdout are compared byte for
// byte, with the counters' digits as they land in a redirected stdout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixture/expected_output.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

using Records = std::vector<FixtureRecord>;

const std::string kFirstHeader = "FIRST HEADER \x01\x02\xFF";
const std::string kSecondHeader = "the second header, never copied";
const std::string kTitle = "Merging A.ADR and B.ADR into C.ADR";

std::string Counter(int count) {
  if (count == 0) return "";
  std::string digits = std::to_string(count);
  if (digits.size() > 3) digits.insert(digits.size() - 3, ",");
  return digits;
}

// The digits the counters write before each copy. `steps` names the copies
// in order: A and B a record of that input, D a duplicate pair (the first
// input's copy written, the second's stepped over).
std::string Progress(const std::string& steps, int firstCount, int secondCount) {
  int read1 = std::min(1, firstCount), read2 = std::min(1, secondCount), written = 1;
  std::string out;
  for (char step : steps) {
    out += Counter(read1) + Counter(read2) + Counter(written);
    ++written;
    if (step != 'B') read1 = std::min(read1 + 1, firstCount);
    if (step != 'A') read2 = std::min(read2 + 1, secondCount);
  }
  return out;
}

FixtureRecord Person(const std::string& index, const std::string& name = "Ann") {
  FixtureRecord r;
  r.index = index;
  r.name = name;
  r.phone = "555-" + index;
  r.item4 = "four";
  r.fields = {{1, index}, {2, name}, {13, "Springfield"}};
  r.note = "Note of " + index;
  r.trailer = "T" + index.substr(0, 3);
  r.trailer.resize(4, '.');
  return r;
}

FixtureRecord With(FixtureRecord r, void (*change)(FixtureRecord&)) {
  change(r);
  return r;
}

struct Merged {
  BinaryResult run;
  std::string output;
  bool outputExists = false;
};

Merged Merge(const std::string& first, const std::string& second,
             const std::string& outputName = "C.ADR") {
  ScratchDir dir;
  dir.Write("A.ADR", first);
  dir.Write("B.ADR", second);
  Merged m;
  m.run = RunBinary({"A.ADR", "B.ADR", outputName}, dir.path);
  m.outputExists = dir.Exists("C.ADR");
  m.output = dir.Read("C.ADR");
  // However the merge ended, no temporary file of its output is left.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    EXPECT_EQ(entry.path().filename().string().find(".numbrix-"), std::string::npos) << entry.path();
  return m;
}

struct MergeCase {
  const char* what;
  Records first;
  Records second;
  std::string steps;
  Records output;
};

const FixtureRecord kAdams = Person("ADAMS"), kBaker = Person("BAKER"), kCarter = Person("CARTER");
const FixtureRecord kSmithJohn = Person("SMITH", "John");
const FixtureRecord kSmithJohnOther = With(kSmithJohn, [](FixtureRecord& r) {
  r.fields.push_back({10, "Elm St"});
});
const FixtureRecord kShortNote = With(kAdams, [](FixtureRecord& r) {
  r.note.reset();
  r.shortEmptyNote = true;
});
const FixtureRecord kLeadInNote = With(kAdams, [](FixtureRecord& r) { r.note.reset(); });
const FixtureRecord kSixByteNote = With(kAdams, [](FixtureRecord& r) { r.note = "sixsix"; });
const FixtureRecord kLongNoteA =
    With(kAdams, [](FixtureRecord& r) { r.note = std::string(5000, 'n') + "a"; });
const FixtureRecord kLongNoteB =
    With(kAdams, [](FixtureRecord& r) { r.note = std::string(5000, 'n') + "b"; });

const MergeCase kCases[] = {
    {"both inputs empty", {}, {}, "", {}},
    {"first input empty", {}, {kBaker, kAdams}, "BB", {kBaker, kAdams}},
    {"second input empty", {kCarter, kAdams}, {}, "AA", {kCarter, kAdams}},
    {"interleaved", {kAdams, kCarter}, {kBaker}, "ABA", {kAdams, kBaker, kCarter}},
    {"identical inputs",
     {kAdams, kBaker, kCarter},
     {kAdams, kBaker, kCarter},
     "DDD",
     {kAdams, kBaker, kCarter}},
    {"identical unsorted inputs",
     {kCarter, kAdams, kBaker},
     {kCarter, kAdams, kBaker},
     "DDD",
     {kCarter, kAdams, kBaker}},
    {"equal headings that are not duplicates",
     {kSmithJohn},
     {kSmithJohnOther},
     "BA",
     {kSmithJohnOther, kSmithJohn}},
    {"empty notes of 8 and 2 bytes", {kLeadInNote}, {kShortNote}, "D", {kLeadInNote}},
    {"empty notes of 2 and 8 bytes", {kShortNote}, {kLeadInNote}, "D", {kShortNote}},
    {"notes of 8 and 14 bytes", {kLeadInNote}, {kSixByteNote}, "BA", {kSixByteNote, kLeadInNote}},
    {"long notes that differ in the last byte",
     {kLongNoteA},
     {kLongNoteB},
     "BA",
     {kLongNoteB, kLongNoteA}},
    {"long notes that agree", {kLongNoteA, kBaker}, {kLongNoteA}, "DA", {kLongNoteA, kBaker}},
    {"a record twice in one input", {kAdams, kAdams}, {kAdams}, "DA", {kAdams, kAdams}},
    {"unsorted inputs: a pair that misses",
     {kBaker, kAdams},
     {kAdams},
     "BAA",
     {kAdams, kBaker, kAdams}},
    {"descending inputs",
     {kCarter, kAdams},
     {kBaker, kAdams},
     "BBAA",
     {kBaker, kAdams, kCarter, kAdams}},
};

TEST(MergeEndToEnd, WritesRecordsInOrderAndDropsDuplicates) {
  for (const MergeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Merged m =
        Merge(BuildPhonebook(c.first, kFirstHeader), BuildPhonebook(c.second, kSecondHeader));
    EXPECT_EQ(m.run.exitCode, 0);
    EXPECT_EQ(m.output, BuildPhonebook(c.output, kFirstHeader));
    int firstCount = static_cast<int>(c.first.size()),
        secondCount = static_cast<int>(c.second.size());
    EXPECT_EQ(m.run.out, Box(kTitle) + Progress(c.steps, firstCount, secondCount) +
                             Box("NUMBRIX processing done"));
  }
}

// 120 and 80 records, 17 of them in both: the counters end at 120, 80 and
// the 183 records of the output.
TEST(MergeEndToEnd, CountersEndAtTheRecordCounts) {
  Records first, second, output;
  auto key = [](int i, const char* suffix) {
    char text[16];
    std::snprintf(text, sizeof text, "K%03d%s", i, suffix);
    return std::string(text);
  };
  for (int i = 0; i < 120; ++i) first.push_back(Person(key(i, "")));
  for (int i = 0; i < 17; ++i) second.push_back(Person(key(i, "")));
  for (int i = 17; i < 80; ++i) second.push_back(Person(key(i, "x")));
  std::string steps(17, 'D');
  for (int i = 0; i < 120; ++i) {
    output.push_back(first[i]);
    if (i >= 17 && i < 80) {
      output.push_back(Person(key(i, "x")));
      steps += "AB";
    } else if (i >= 17) {
      steps += "A";
    }
  }
  Merged m = Merge(BuildPhonebook(first, kFirstHeader), BuildPhonebook(second, kSecondHeader));
  EXPECT_EQ(m.run.exitCode, 0);
  EXPECT_EQ(output.size(), 183u);
  EXPECT_EQ(m.output, BuildPhonebook(output, kFirstHeader));
  const std::string done = Box("NUMBRIX processing done");
  EXPECT_EQ(m.run.out, Box(kTitle) + Progress(steps, 120, 80) + done);
  EXPECT_EQ(m.run.out.substr(m.run.out.size() - done.size() - 8, 8), "12080183");
}

TEST(MergeEndToEnd, RecordCutByTheEndOfTheFileEndsWithReadErrorAtItsCopy) {
  // ADAMS and a cut CARTER in one input, ZED in the other: the cut record
  // is still copied, before ZED whatever of its headings could be read,
  // and its copy ends the run.
  const std::string whole = BuildPhonebook({kAdams, kCarter});
  const size_t lastLength = whole.size() - RecordOffsets(whole).back();
  // Bytes cut off the end: one of the trailer, the whole trailer (the input
  // then stands at its end right after the record is read), into the address
  // item, into the index heading, right after the record length.
  const size_t cuts[] = {1, 4, 12, lastLength - 8, lastLength - 4};
  const FixtureRecord zed = Person("ZED");
  const std::string expected = BuildPhonebook({kAdams}, kFirstHeader);
  const std::string error = "Runtime error 100 at CopyBytes.\r\n";
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    auto cutBook = [cut](const std::string& header) {
      std::string bytes = BuildPhonebook({kAdams, kCarter}, header);
      return Truncated(bytes, bytes.size() - cut);
    };
    // A merge that fails leaves no output behind.
    Merged m = Merge(cutBook(kFirstHeader), BuildPhonebook({zed}, kSecondHeader));
    EXPECT_EQ(m.run.exitCode, 100);
    EXPECT_FALSE(m.outputExists);
    EXPECT_EQ(m.run.out, Box(kTitle) + Progress("AA", 2, 1) + error);

    m = Merge(BuildPhonebook({zed}, kFirstHeader), cutBook(kSecondHeader));
    EXPECT_EQ(m.run.exitCode, 100);
    EXPECT_FALSE(m.outputExists);
    EXPECT_EQ(m.run.out, Box(kTitle) + Progress("BB", 1, 2) + error);
  }
}

TEST(MergeEndToEnd, CutDuplicateInTheSecondInputIsReportedLikeACutCopy) {
  // The second input's copy of a duplicate is only stepped over, but its cut
  // must not pass unnoticed: the run ends as it does with the inputs swapped.
  const std::string whole = BuildPhonebook({kAdams}, kSecondHeader);
  Merged m = Merge(BuildPhonebook({kAdams}, kFirstHeader), Truncated(whole, whole.size() - 2));
  EXPECT_EQ(m.run.exitCode, 100);
  EXPECT_FALSE(m.outputExists);
  EXPECT_EQ(m.run.out, Box(kTitle) + Progress("D", 1, 1) + "Runtime error 100 at MergePhonebooks.\r\n");
}

TEST(MergeEndToEnd, AShortTailEndsItsInputQuietly) {
  const std::string second = BuildPhonebook({kBaker}, kSecondHeader);
  std::string tailed = WithShortTail(BuildPhonebook({kAdams}, kFirstHeader), 3);
  Merged m = Merge(tailed, second);
  EXPECT_EQ(m.run.exitCode, 0);
  EXPECT_EQ(m.output, BuildPhonebook({kAdams, kBaker}, kFirstHeader));
  EXPECT_EQ(m.run.out, Box(kTitle) + Progress("AB", 1, 1) + Box("NUMBRIX processing done"));
}

TEST(MergeEndToEnd, MissingInputLeavesNoOutput) {
  for (const char* missing : {"A.ADR", "B.ADR"}) {
    SCOPED_TRACE(missing);
    ScratchDir dir;
    for (const char* name : {"A.ADR", "B.ADR"})
      if (std::string(name) != missing) dir.Write(name, BuildPhonebook({kAdams}));
    BinaryResult run = RunBinary({"A.ADR", "B.ADR", "C.ADR"}, dir.path);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, Box(kTitle) + "\r\n\r\n" +
                           Box(std::string("ERROR: cannot open input file ") + missing) +
                           "\r\n\r\n");
    EXPECT_FALSE(dir.Exists("C.ADR"));
  }
}

TEST(MergeEndToEnd, FullDiskEndsWithWriteError) {
  ScratchDir dir;
  dir.Write("A.ADR", BuildPhonebook({kAdams}, kFirstHeader));
  dir.Write("B.ADR", BuildPhonebook({kBaker}, kSecondHeader));
  ASSERT_EQ(symlink("/dev/full", (dir.path + "/FULL.ADR").c_str()), 0);
  BinaryResult run = RunBinary({"A.ADR", "B.ADR", "FULL.ADR"}, dir.path);
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_EQ(run.out, Box("Merging A.ADR and B.ADR into FULL.ADR") + Progress("AB", 1, 1) +
                         "Runtime error 101 at MergePhonebooks.\r\n");
}

}  // namespace
