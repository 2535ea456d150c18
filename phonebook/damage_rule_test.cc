#include "phonebook/damage_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/fixture/expected_output.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

// The listing line of a record with an index heading alone.
std::string IndexLine(const std::string& index) {
  return " " + index + std::string(16 - index.size(), ' ') + std::string(42, ' ') + "\r\n";
}

const std::string kTitle = Box("Listing main fields of PHONE.ADR");
std::string Refused(const std::string& words) {
  return "\r\n\r\n" + Box("ERROR: phonebook PHONE.ADR " + words) + "\r\n\r\n";
}
std::string Damaged(size_t offset) { return Refused("is damaged at byte " + std::to_string(offset)); }
// A header length below 4 and one past the end of the file are told apart.
const std::string kBadHeader = Refused("has a damaged header block");
const std::string kHeaderPastEnd = Refused("has a header block that runs past the end of the file");

// Three records A, B, C, and where each begins.
std::string ThreeRecords(std::vector<size_t>& offsets) {
  std::vector<FixtureRecord> records(3);
  records[0].index = "A";
  records[1].index = "B";
  records[2].index = "C";
  std::string bytes = BuildPhonebook(records);
  offsets = RecordOffsets(bytes);
  return bytes;
}

// The walk ends quietly at a short tail and stops with the damage message
// at a record length that cannot be a record, before anything of it shows.
TEST(WalkTest, ShortTailEndsQuietlyAndBadRecordLengthsAreDamage) {
  std::vector<size_t> at;
  const std::string whole = ThreeRecords(at);
  const std::string all = IndexLine("A") + IndexLine("B") + IndexLine("C");
  struct Case {
    const char* what;
    std::string bytes;
    int exitCode;
    std::string out;
  };
  auto withLength = [&](size_t offset, int32_t length) {
    std::string bytes = whole;
    SetInt32At(bytes, offset, length);
    return bytes;
  };
  const Case cases[] = {
      {"tail of 1", WithShortTail(whole, 1), 0, kTitle + all + kDone},
      {"tail of 3", WithShortTail(whole, 3), 0, kTitle + all + kDone},
      {"zero length, 4 bytes left", whole + std::string(4, '\0'), 1, kTitle + all + Damaged(whole.size())},
      {"zero length", withLength(at[1], 0), 1, kTitle + IndexLine("A") + Damaged(at[1])},
      {"negative length", withLength(at[1], -40), 1, kTitle + IndexLine("A") + Damaged(at[1])},
      {"length 19", withLength(at[0], 19), 1, kTitle + Damaged(at[0])},
      {"length 1", withLength(at[2], 1), 1, kTitle + IndexLine("A") + IndexLine("B") + Damaged(at[2])},
      {"length past the end", withLength(at[1], 1 << 30), 0, kTitle + IndexLine("A") + IndexLine("B") + kDone},
      {"header length 3", withLength(0, 3), 1, kTitle + kBadHeader},
      {"header length -1", withLength(0, -1), 1, kTitle + kBadHeader},
      {"header length -2^31", withLength(0, INT32_MIN), 1, kTitle + kBadHeader},
      // A header block longer than the file: not a phonebook (a text file, random bytes).
      {"header past the end", withLength(0, 1 << 20), 1, kTitle + kHeaderPastEnd},
      {"header just past the end", withLength(0, static_cast<int32_t>(whole.size()) + 1), 1, kTitle + kHeaderPastEnd},
      {"header to the end", withLength(0, static_cast<int32_t>(whole.size())), 0, kTitle + kDone},
      {"header cut short", whole.substr(0, 3), 0, kTitle + kDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem disk;
    disk.Put("PHONE.ADR", c.bytes);
    RunResult run = RunInProcess("PHONE.ADR", disk);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
  }
}

}  // namespace
