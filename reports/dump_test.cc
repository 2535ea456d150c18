// The dump's reading: the record length and the address item only.
#include "reports/dump.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_layer.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

// Items 1 to 5 are stepped over by their lengths: large headings and notes
// before the address item leave the dump with the address fields alone.
TEST(DumpFields, LargeItemsBeforeTheAddressItemAreSteppedOver) {
  FixtureRecord r;
  r.index = std::string(3000, 'i');
  r.name = std::string(3000, 'n');
  r.phone = std::string(3000, 'p');
  r.note = std::string(3000, 't');
  r.fields = {{1, "KEY"}, {10, "Road"}};
  MemoryFileSystem files;
  files.Put("P.ADR", BuildPhonebook({r, r, r}));
  std::string line = "\"KEY\", ";
  for (int n = 2; n <= 24; ++n) line += n == 10 ? "\"Road\"" : "\"\"", line += n < 24 ? ", " : "\r\n";
  RunResult result = RunInProcess("P.ADR /DC", files);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find(line + line + line), std::string::npos);
  EXPECT_EQ(result.out.find("iii"), std::string::npos);
  EXPECT_EQ(result.out.find("ttt"), std::string::npos);
}

}  // namespace
