#include "merge/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

FixtureRecord Named(const std::string& index) {
  FixtureRecord r;
  r.index = index;
  r.fields = {{1, index}};
  return r;
}

// Each counter stands under the middle of its file name in the title.
TEST(MergePhonebooks, CountersStandUnderTheirNames) {
  MemoryFileSystem files;
  files.Put("A.ADR", BuildPhonebook({Named("ONE")}));
  files.Put("BB.ADR", BuildPhonebook({Named("TWO")}));
  RunResult run = RunInProcess("A.ADR BB.ADR OUTPUT.ADR", files);
  ASSERT_EQ(run.exitCode, 0);
  // 10 + 5/2, 15 + 5 + 6/2, 21 + 5 + 6 + 10/2; once before the records and
  // once before each of the two copies.
  const std::vector<std::string> counters = {"goto 12 3", "goto 23 3", "goto 37 3", "goto 1 4"};
  std::vector<std::string> expected = {"clear"};
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), counters.begin(), counters.end());
  expected.push_back("beep 560 50");
  EXPECT_EQ(run.console, expected);
}

// Counters are not cut to 16 bits: 70000 records show as 70,000.
TEST(MergePhonebooks, CountersShowTheirTrueValuePast65535) {
  std::vector<FixtureRecord> records(70000, Named("SAME"));
  std::string first = BuildPhonebook(records);
  MemoryFileSystem files;
  files.Put("A.ADR", first);
  files.Put("B.ADR", BuildPhonebook({}));
  RunResult run = RunInProcess("A.ADR B.ADR C.ADR", files);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(files.Get("C.ADR"), first);
  const std::string edge(25, '\xC4');
  const std::string tail = "70,00070,000\xDA" + edge +
                           "\xBF\r\n\xB3 NUMBRIX processing done \xB3\r\n\xC0" + edge + "\xD9\r\n";
  ASSERT_GT(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}

}  // namespace
