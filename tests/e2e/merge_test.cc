// The merge, run through the built program on phonebooks made by the
// fixture builder: the output phonebook and stdout are compared byte for
// byte; a redirected stdout holds no counters.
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

// A person whose every item shows whether the merge copied it: item 4, a
// note and a trailer of its own.
FixtureRecord Carried(const std::string& index, const std::string& name = "Ann") {
  FixtureRecord r = Person(index, "Note of " + index);
  r.name = name;
  r.phone = "555-" + index;
  r.item4 = "four";
  for (auto& [tag, text] : r.fields)
    if (tag == 2) text = name;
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
  Records output;
};

const FixtureRecord kAdams = Carried("ADAMS"), kBaker = Carried("BAKER"), kCarter = Carried("CARTER");
const FixtureRecord kSmithJohn = Carried("SMITH", "John");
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
    {"both inputs empty", {}, {}, {}},
    {"first input empty", {}, {kBaker, kAdams}, {kBaker, kAdams}},
    {"second input empty", {kCarter, kAdams}, {}, {kCarter, kAdams}},
    {"interleaved", {kAdams, kCarter}, {kBaker}, {kAdams, kBaker, kCarter}},
    {"identical inputs",
     {kAdams, kBaker, kCarter},
     {kAdams, kBaker, kCarter},
     {kAdams, kBaker, kCarter}},
    {"identical unsorted inputs",
     {kCarter, kAdams, kBaker},
     {kCarter, kAdams, kBaker},
     {kCarter, kAdams, kBaker}},
    {"equal headings that are not duplicates",
     {kSmithJohn},
     {kSmithJohnOther},
     {kSmithJohnOther, kSmithJohn}},
    {"empty notes of 8 and 2 bytes", {kLeadInNote}, {kShortNote}, {kLeadInNote}},
    {"empty notes of 2 and 8 bytes", {kShortNote}, {kLeadInNote}, {kShortNote}},
    {"notes of 8 and 14 bytes", {kLeadInNote}, {kSixByteNote}, {kSixByteNote, kLeadInNote}},
    {"long notes that differ in the last byte",
     {kLongNoteA},
     {kLongNoteB},
     {kLongNoteB, kLongNoteA}},
    {"long notes that agree", {kLongNoteA, kBaker}, {kLongNoteA}, {kLongNoteA, kBaker}},
    {"a record twice in one input", {kAdams, kAdams}, {kAdams}, {kAdams, kAdams}},
    {"unsorted inputs: a pair that misses",
     {kBaker, kAdams},
     {kAdams},
     {kAdams, kBaker, kAdams}},
    {"descending inputs",
     {kCarter, kAdams},
     {kBaker, kAdams},
     {kBaker, kAdams, kCarter, kAdams}},
};

TEST(MergeEndToEnd, WritesRecordsInOrderAndDropsDuplicates) {
  for (const MergeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Merged m =
        Merge(BuildPhonebook(c.first, kFirstHeader), BuildPhonebook(c.second, kSecondHeader));
    EXPECT_EQ(m.run.exitCode, 0);
    EXPECT_EQ(m.output, BuildPhonebook(c.output, kFirstHeader));
    EXPECT_EQ(m.run.out, Box(kTitle) + Box("NUMBRIX processing done"));
  }
}

// 120 and 80 records, 17 of them in both: a redirected report holds no
// counters; on the terminal they end at 120 and 80 read, 183 written.
TEST(MergeEndToEnd, CountersEndAtTheRecordCounts) {
  Records first, second, output;
  auto key = [](int i, const char* suffix) {
    char text[16];
    std::snprintf(text, sizeof text, "K%03d%s", i, suffix);
    return std::string(text);
  };
  for (int i = 0; i < 120; ++i) first.push_back(Carried(key(i, "")));
  for (int i = 0; i < 17; ++i) second.push_back(Carried(key(i, "")));
  for (int i = 17; i < 80; ++i) second.push_back(Carried(key(i, "x")));
  for (int i = 0; i < 120; ++i) {
    output.push_back(first[i]);
    if (i >= 17 && i < 80) output.push_back(Carried(key(i, "x")));
  }
  Merged m = Merge(BuildPhonebook(first, kFirstHeader), BuildPhonebook(second, kSecondHeader));
  EXPECT_EQ(m.run.exitCode, 0);
  EXPECT_EQ(output.size(), 183u);
  EXPECT_EQ(m.output, BuildPhonebook(output, kFirstHeader));
  const std::string done = Box("NUMBRIX processing done");
  EXPECT_EQ(m.run.out, Box(kTitle) + done);

  // On the terminal they end with their final values.
  MemoryFileSystem files;
  files.Put("A.ADR", BuildPhonebook(first, kFirstHeader));
  files.Put("B.ADR", BuildPhonebook(second, kSecondHeader));
  RunResult screen = RunInProcess("A.ADR B.ADR C.ADR", files, true);
  EXPECT_EQ(screen.exitCode, 0);
  EXPECT_TRUE(EndsWith(screen.out, "read 120 + 80   written 183" + done)) << screen.out;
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
  const FixtureRecord zed = Carried("ZED");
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
    EXPECT_EQ(m.run.out, Box(kTitle) + error);

    m = Merge(BuildPhonebook({zed}, kFirstHeader), cutBook(kSecondHeader));
    EXPECT_EQ(m.run.exitCode, 100);
    EXPECT_FALSE(m.outputExists);
    EXPECT_EQ(m.run.out, Box(kTitle) + error);
  }
}

TEST(MergeEndToEnd, CutDuplicateInTheSecondInputIsReportedLikeACutCopy) {
  // The second input's copy of a duplicate is only stepped over, but its cut
  // must not pass unnoticed: the run ends as it does with the inputs swapped.
  const std::string whole = BuildPhonebook({kAdams}, kSecondHeader);
  Merged m = Merge(BuildPhonebook({kAdams}, kFirstHeader), Truncated(whole, whole.size() - 2));
  EXPECT_EQ(m.run.exitCode, 100);
  EXPECT_FALSE(m.outputExists);
  EXPECT_EQ(m.run.out, Box(kTitle) + "Runtime error 100 at MergePhonebooks.\r\n");
}

TEST(MergeEndToEnd, AShortTailEndsItsInputQuietly) {
  const std::string second = BuildPhonebook({kBaker}, kSecondHeader);
  std::string tailed = WithShortTail(BuildPhonebook({kAdams}, kFirstHeader), 3);
  Merged m = Merge(tailed, second);
  EXPECT_EQ(m.run.exitCode, 0);
  EXPECT_EQ(m.output, BuildPhonebook({kAdams, kBaker}, kFirstHeader));
  EXPECT_EQ(m.run.out, Box(kTitle) + Box("NUMBRIX processing done"));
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
  EXPECT_EQ(run.out, Box("Merging A.ADR and B.ADR into FULL.ADR") +
                         "Runtime error 101 at MergePhonebooks.\r\n");
}

}  // namespace
