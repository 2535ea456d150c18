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

// The counters stand labelled on the row under the title box, on the
// terminal only: drawn before the records and with their last values at the
// end (also between when the first draw is older than the redraw interval).
TEST(MergePhonebooks, CountersStandLabelledOnTheRowUnderTheTitle) {
  MemoryFileSystem files;
  files.Put("A.ADR", BuildPhonebook({Named("ONE")}));
  files.Put("BB.ADR", BuildPhonebook({Named("TWO")}));
  RunResult run = RunInProcess("A.ADR BB.ADR OUTPUT.ADR", files, true);
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_TRUE(run.console.size() == 2 + 2 * 2 || run.console.size() == 2 + 3 * 2) << run.console.size();
  EXPECT_EQ(run.console.front(), "clear");
  EXPECT_EQ(run.console.back(), "beep 560 50");
  for (size_t i = 1; i + 1 < run.console.size(); ++i)
    EXPECT_EQ(run.console[i], i % 2 ? "goto 1 5" : "goto 1 6");
  const std::string title = "Merging A.ADR and BB.ADR into OUTPUT.ADR";
  const std::string edge(title.size() + 2, '\xC4');
  const std::string box = "\xDA" + edge + "\xBF\r\n\xB3 " + title + " \xB3\r\n\xC0" + edge + "\xD9\r\n";
  EXPECT_EQ(run.out.find("\x1b[2J\r\n" + box + "read 0 + 0   written 0"), 0u) << run.out;
  EXPECT_NE(run.out.find("read 1 + 1   written 2\xDA"), std::string::npos) << run.out;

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
  const std::string tail = "read 70,000 + 0   written 70,000\xDA" + edge +
                           "\xBF\r\n\xB3 NUMBRIX processing done \xB3\r\n\xC0" + edge + "\xD9\r\n";
  ASSERT_GT(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}

}  // namespace
