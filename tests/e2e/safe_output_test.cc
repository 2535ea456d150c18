// The phonebook a merge or a case change writes appears under its name only
// when the job has finished: a job that ends with a run-time error or on
// damage (and one broken off by a signal, tests/e2e/robustness_process_test.cc)
// leaves the directory as it was, and a file that had the output's name
// keeps its bytes. An output name that is a symbolic link is written
// through it.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/fixture/expected_output.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"

namespace {

namespace fs = std::filesystem;

const std::string kNote = "call after six";

const std::string kOldOutput = "an older file of the output's name, longer than any output written here: " +
                               std::string(4000, '#');

// The old output's bytes, or what stands there instead, in brief.
testing::AssertionResult KeptOldOutput(const std::string& bytes) {
  if (bytes == kOldOutput) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the old output was replaced by " << bytes.size() << " bytes beginning "
                                     << testing::PrintToString(bytes.substr(0, 40));
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  for (size_t at = 0, next; at < line.size(); at = next + 1) {
    next = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, next - at));
  }
  return words;
}

// Runs the program in `directory`, standard output and error in `logs`.
Process Start(const std::string& directory, const std::string& line, const ScratchDir& logs) {
  ProcessOptions options;
  options.args = Words(line);
  options.directory = directory;
  options.output = logs.path + "/out";
  options.error = logs.path + "/err";
  return StartProcess(options);
}

// A mounted file system of 64 KiB, where a phonebook of 1 MB cannot fit;
// unmounted at the end. Mounting needs root: without it, Mounted is false.
struct SmallDisk {
  explicit SmallDisk(const std::string& where) : path(where) {
    mkdir(path.c_str(), 0755);
    mounted = mount("numbrix-test", path.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
  }
  std::string path;
  bool mounted = false;
};

// A job that ends with an error leaves no file behind, and a file of the
// output's name as it was: a record cut short by the end of the file (run-
// time error 100), a full disk (101), damage (1).
TEST(SafeOutputs, AFailedJobLeavesTheDirectoryAsItWas) {
  ScratchDir dir, logs;
  const std::string book = BuildPhonebook({Person("ADAMS", kNote), Person("BAKER"), Person("COOK", kNote)});
  dir.Write("A.ADR", book);
  dir.Write("B.ADR", BuildPhonebook({Person("ALLEN")}));
  dir.Write("CUT.ADR", book.substr(0, ItemOffset(book, RecordOffsets(book)[2], 5) + 12));
  std::string damaged = book;
  SetInt32At(damaged, RecordOffsets(book)[1], 0);
  dir.Write("BAD.ADR", damaged);
  std::string large = BuildPhonebook({});
  for (int i = 0; i < 10000; ++i) large += BuildRecord(Person("R" + std::to_string(100000 + i), i % 2 == 0 ? kNote : ""));
  dir.Write("LARGE.ADR", large);
  SmallDisk full(dir.path + "/FULL");

  struct Case {
    std::string line;
    std::string where;  // the output's directory, below dir
    int code;
    std::string report;  // how the report ends
  };
  const Case cases[] = {
      {"CUT.ADR B.ADR C.ADR", "", 100, "Runtime error 100 at "},
      {"B.ADR CUT.ADR C.ADR", "", 100, "Runtime error 100 at "},
      {"CUT.ADR C.ADR /CU", "", 100, "Runtime error 100 at "},
      {"BAD.ADR B.ADR C.ADR", "", 1, ErrorBlock("phonebook BAD.ADR is damaged at byte " +
                                                std::to_string(RecordOffsets(book)[1]))},
      {"B.ADR BAD.ADR C.ADR", "", 1, ErrorBlock("phonebook BAD.ADR is damaged at byte " +
                                                std::to_string(RecordOffsets(book)[1]))},
      {"BAD.ADR C.ADR /CL", "", 1, ErrorBlock("phonebook BAD.ADR is damaged at byte " +
                                              std::to_string(RecordOffsets(book)[1]))},
      {"LARGE.ADR B.ADR FULL/C.ADR", "FULL", 101, "Runtime error 101 at "},
      {"LARGE.ADR FULL/C.ADR /CU", "FULL", 101, "Runtime error 101 at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.where == "FULL" && !full.mounted) {
      std::printf("skipped (no small disk could be mounted): %s\n", c.line.c_str());
      continue;
    }
    const std::string outputDir = c.where.empty() ? dir.path : dir.path + "/" + c.where;
    const std::string output = c.where.empty() ? "C.ADR" : c.where + "/C.ADR";
    dir.Write(output, kOldOutput);
    const std::map<std::string, uintmax_t> before = DirectoryListing(dir.path), beforeThere = DirectoryListing(outputDir);
    Process process = Start(dir.path, c.line, logs);
    EXPECT_EQ(process.Wait(), c.code);
    const std::string out = logs.Read("out");
    const size_t line = out.rfind(c.report);
    EXPECT_TRUE(line != std::string::npos && (c.code == 1 ? EndsWith(out, c.report)
                                                          : out.find("\r\n", line) == out.size() - 2))
        << out;
    EXPECT_EQ(DirectoryListing(dir.path), before);
    EXPECT_EQ(DirectoryListing(outputDir), beforeThere);
    EXPECT_TRUE(KeptOldOutput(dir.Read(output)));
  }
}

// A symbolic link as the output name: the phonebook lands on its target,
// which may not exist yet, and the link stays as it was.
TEST(SafeOutputs, AnOutputNamedByASymbolicLinkLandsOnItsTarget) {
  ScratchDir dir;
  const std::vector<FixtureRecord> records = {Person("adams", kNote), Person("baker")};
  dir.Write("A.ADR", BuildPhonebook(records));
  dir.Write("B.ADR", BuildPhonebook({Person("allen")}));
  ASSERT_EQ(mkdir((dir.path + "/SUB").c_str(), 0755), 0);
  dir.Write("SUB/REAL.ADR", kOldOutput);
  ASSERT_EQ(symlink("SUB/REAL.ADR", (dir.path + "/LINK.NEW").c_str()), 0);
  ASSERT_EQ(symlink("SUB/NEW.ADR", (dir.path + "/DANGLING.ADR").c_str()), 0);
  std::vector<FixtureRecord> upper = records;
  for (FixtureRecord& r : upper) r = UpperCased(r);
  const std::vector<FixtureRecord> merged = {records[0], Person("allen"), records[1]};

  struct Case {
    std::vector<std::string> words;
    std::string link, target;
    std::string bytes;
  };
  const Case cases[] = {
      {{"A.ADR", "LINK.NEW", "/CU"}, "LINK.NEW", "SUB/REAL.ADR", BuildPhonebook(upper)},
      {{"A.ADR", "B.ADR", "DANGLING.ADR"}, "DANGLING.ADR", "SUB/NEW.ADR", BuildPhonebook(merged)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::map<std::string, uintmax_t> before = DirectoryListing(dir.path);
    const BinaryResult run = RunBinary(c.words, dir.path);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(fs::is_symlink(dir.path + "/" + c.link));
    EXPECT_EQ(fs::read_symlink(dir.path + "/" + c.link), c.target);
    EXPECT_EQ(dir.Read(c.target), c.bytes);
    EXPECT_EQ(DirectoryListing(dir.path), before);
  }
  const std::map<std::string, uintmax_t> sub = {{"REAL.ADR", BuildPhonebook(upper).size()},
                                                {"NEW.ADR", BuildPhonebook(merged).size()}};
  EXPECT_EQ(DirectoryListing(dir.path + "/SUB"), sub);
}

// A finished job replaces a file of the output's name with its phonebook,
// whole, and leaves nothing else behind.
TEST(SafeOutputs, AFinishedJobReplacesAnOlderOutput) {
  ScratchDir dir;
  const std::vector<FixtureRecord> records = {Person("adams", kNote), Person("baker")};
  dir.Write("A.ADR", BuildPhonebook(records));
  dir.Write("B.ADR", BuildPhonebook({Person("allen")}));
  std::vector<FixtureRecord> upper = records;
  for (FixtureRecord& r : upper) r = UpperCased(r);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"A.ADR", "B.ADR", "C.ADR"}, BuildPhonebook({records[0], Person("allen"), records[1]})},
      {{"A.ADR", "C.ADR", "/CU"}, BuildPhonebook(upper)},
  };
  for (const auto& [words, bytes] : cases) {
    SCOPED_TRACE(words.back());
    dir.Write("C.ADR", kOldOutput);
    const std::map<std::string, uintmax_t> before = DirectoryListing(dir.path);
    const BinaryResult run = RunBinary(words, dir.path);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(dir.Read("C.ADR"), bytes);
    std::map<std::string, uintmax_t> after = before;
    after["C.ADR"] = bytes.size();
    EXPECT_EQ(DirectoryListing(dir.path), after);
  }
}

}  // namespace
