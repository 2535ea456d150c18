// The dump's reading: the record length and the address item only.
#include "reports/dump.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_layer.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

// Items 1 to 5 are stepped over by their lengths, never read: per record one
// read of the record length, the six item lengths that the damage check
// walks, five item lengths again, and the address item's length and
// content; one more for the header block.
TEST(DumpFields, ReadsOnlyLengthsAndTheAddressItem) {
  FixtureRecord r;
  r.index = std::string(3000, 'i');
  r.name = std::string(3000, 'n');
  r.phone = std::string(3000, 'p');
  r.note = std::string(3000, 't');
  r.fields = {{1, "KEY"}, {10, "Road"}};
  MemoryFileSystem files;
  files.Put("P.ADR", BuildPhonebook({r, r, r}));
  for (const char* layout : {"/D", "/DC", "/DS"}) {
    SCOPED_TRACE(layout);
    SetFaultPlan(FaultPlan{});
    RunResult result = RunInProcess(std::string("P.ADR ") + layout, files);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(OperationCount(IoOperation::kRead), 1 + 3 * (6 + 8));
  }
}

}  // namespace
