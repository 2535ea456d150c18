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

// Each counter stands under the middle of its file name in the title, on
// the terminal only.
TEST(MergePhonebooks, CountersStandUnderTheirNames) {
  MemoryFileSystem files;
  files.Put("A.ADR", BuildPhonebook({Named("ONE")}));
  files.Put("BB.ADR", BuildPhonebook({Named("TWO")}));
  RunResult run = RunInProcess("A.ADR BB.ADR OUTPUT.ADR", files, true);
  ASSERT_EQ(run.exitCode, 0);
  // 10 + 5/2, 15 + 5 + 6/2, 21 + 5 + 6 + 10/2; drawn before the records and
  // with the last values at the end (also before the second copy when the
  // first draw is older than the redraw interval).
  const std::vector<std::string> counters = {"goto 12 3", "goto 23 3", "goto 37 3", "goto 1 4"};
  ASSERT_TRUE(run.console.size() == 2 + 2 * counters.size() || run.console.size() == 2 + 3 * counters.size())
      << run.console.size();
  EXPECT_EQ(run.console.front(), "clear");
  EXPECT_EQ(run.console.back(), "beep 560 50");
  for (size_t i = 1; i + 1 < run.console.size(); ++i)
    EXPECT_EQ(run.console[i], counters[(i - 1) % counters.size()]);

  MemoryFileSystem redirected;
  redirected.Put("A.ADR", BuildPhonebook({Named("ONE")}));
  redirected.Put("BB.ADR", BuildPhonebook({Named("TWO")}));
  EXPECT_TRUE(RunInProcess("A.ADR BB.ADR OUTPUT.ADR", redirected).console.empty());
}

// Counters are not cut to 16 bits: 70000 records show as 70,000.
TEST(MergePhonebooks, CountersShowTheirTrueValuePast65535) {
  std::vector<FixtureRecord> records(70000, Named("SAME"));
  std::string first = BuildPhonebook(records);
  MemoryFileSystem files;
  files.Put("A.ADR", first);
  files.Put("B.ADR", BuildPhonebook({}));
  RunResult run = RunInProcess("A.ADR B.ADR C.ADR", files, true);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(files.Get("C.ADR"), first);
  const std::string edge(25, '\xC4');
  const std::string tail = "70,00070,000\xDA" + edge +
                           "\xBF\r\n\xB3 NUMBRIX processing done \xB3\r\n\xC0" + edge + "\xD9\r\n";
  ASSERT_GT(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}

}  // namespace
