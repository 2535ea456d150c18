/*
 * Pins the key, the check, the UID spelling and the ordinals, first as plain functions and then
 * against states built in memory. The state tests make bytes with MakeState, load them with
 * LoadState and put their questions to the index. The last one carries a small book through a
 * change to upper case.
 */
#include "sync/record_uid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "sync/state_test_support.h"

namespace {

ByteSpan B(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }

TEST(RecordUidTest, TheKeyAndCheckIgnoreLetterCaseAndNothingElse) {
  // For upper-case headings the key is the export's headings key of today,
  // so those UIDs stay what they are.
  EXPECT_EQ(FoldedHeadingsKey(B("ADAMS"), B("MARY ADAMS")), 0x6e4e5e3d38442dc7ull);
  struct Case {
    std::string_view index, name, otherIndex, otherName;
    bool same;
  } cases[] = {
      {"ADAMS", "Mary Adams", "adams", "MARY ADAMS", true},
      {"ADAMS", "Mary Adams", "Adams", "mary adams", true},
      {"AB", "C", "A", "BC", false},
      {"ADAMS", "Mary Adams", "ADAMS", "Mary Adam", false},
      {"\x82T\x82", "x", "\x90T\x90", "x", false},  // code-page letters are not ASCII letters
      {"", "", "", "", true},
  };
  // Key and check are compared apart, so a fold missing from one shows even where the other
  // agrees. Both checks use seed 1, which leaves the headings as the only difference.
  for (const Case& c : cases) {
    const bool sameKey = FoldedHeadingsKey(B(c.index), B(c.name)) == FoldedHeadingsKey(B(c.otherIndex), B(c.otherName));
    const bool sameCheck = HeadingsCheck(B(c.index), B(c.name), 1) == HeadingsCheck(B(c.otherIndex), B(c.otherName), 1);
    EXPECT_EQ(sameKey, c.same) << c.index << "/" << c.name;
    EXPECT_EQ(sameCheck, c.same) << c.index << "/" << c.name;
  }
  EXPECT_NE(HeadingsCheck(B("ADAMS"), B("Mary"), 1), HeadingsCheck(B("ADAMS"), B("Mary"), 2)) << "keyed by the book";
  // Longer than the 64 bytes the check folds at a time: 300 bytes take five pieces, the last of
  // 44.
  const std::string longName(300, 'q');
  EXPECT_EQ(HeadingsCheck(B("X"), B(longName), 3), HeadingsCheck(B("x"), B(std::string(300, 'Q')), 3));
}

TEST(RecordUidTest, ANewUidIsTheStatesBookTheKeyAndAnOrdinalPastEveryGivenOne) {
  EXPECT_EQ(MakeSyncUid("PHONE.ADR", 0x0123456789abcdefull, 1).view(), "numbrix-PHONE.ADR-0123456789abcdef");
  EXPECT_EQ(MakeSyncUid("OLD.ADR", 0x0123456789abcdefull, 12).view(), "numbrix-OLD.ADR-0123456789abcdef-12");
  // Key 20: two entries of one headings (1, 2) and one of headings sharing
  // the key (5); ordinals 3 and 4 left with their records.
  std::string bytes;
  ASSERT_EQ(MakeState(TestHead(), {{10, 1, 0, 0, 1, "a.vcf", "a"}, {20, 5, 0, 0, 1, "b.vcf", "b"},
                                   {20, 5, 0, 0, 2, "c.vcf", "c"}, {20, 6, 0, 0, 5, "d.vcf", "d"}},
                      bytes),
            nullptr);
  auto buffer = std::make_unique<StateReadBuffer>();
  StateIndex index;
  char why[160];
  ASSERT_EQ(LoadState(SourceOver(bytes), index, *buffer, why), nullptr) << why;
  // The last entry of key 20 has ordinal 5, so the next is 6, not the free 3. Two records already
  // given in this run make it 5 + 1 + 2 = 8.
  EXPECT_EQ(NextOrdinal(index, 20, 0), 6u);
  EXPECT_EQ(NextOrdinal(index, 20, 2), 8u);
  EXPECT_EQ(NextOrdinal(index, 10, 0), 2u);
  EXPECT_EQ(NextOrdinal(index, 30, 0), 1u);
  EXPECT_EQ(NextOrdinal(index, 30, 1), 2u);
}

TEST(RecordUidTest, ACaseChangeOfTheWholeBookKeepsEveryContactsEntry) {
  const StateHead head = TestHead();
  const uint64_t seed = StateHashSeed(head);
  const std::pair<std::string, std::string> records[] = {
      {"ADAMS", "Mary Adams"}, {"baker", "mary ann baker"}, {"COOK", "Jo Cook"}, {"COOK", "Jo Cook"}};
  std::vector<TestEntry> entries;
  for (const auto& [index, name] : records) {
    uint64_t key = FoldedHeadingsKey(B(index), B(name)), check = HeadingsCheck(B(index), B(name), seed);
    uint32_t ordinal = 1;
    // Counts the earlier entries of the same key: the first COOK gets 1 and the second 2, so their
    // UIDs and card names differ.
    for (const TestEntry& e : entries) ordinal += e.key == key;
    std::string uid(MakeSyncUid("PHONE.ADR", key, ordinal).view());
    entries.push_back({key, check, 0, 0, ordinal, uid + ".vcf", uid});
  }
  // A state takes its entries only in ascending (key, ordinal), and the keys are hashes, so the
  // order of the records above says nothing about theirs.
  std::sort(entries.begin(), entries.end(), [](const TestEntry& a, const TestEntry& b) {
    return std::tie(a.key, a.ordinal) < std::tie(b.key, b.ordinal);
  });
  std::string bytes;
  ASSERT_EQ(MakeState(head, entries, bytes), nullptr);
  auto buffer = std::make_unique<StateReadBuffer>();
  StateIndex index;
  char why[160];
  ASSERT_EQ(LoadState(SourceOver(bytes), index, *buffer, why), nullptr) << why;
  // The book after "upper case": every record finds an entry, none twice.
  std::vector<size_t> taken;
  for (const auto& [indexHeading, name] : records) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string upperIndex = indexHeading;
    for (char& c : upperIndex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The seed must be the one the entries' checks were made with, or the same headings would give
    // other checks.
    size_t slot = ClaimRecord(index, FoldedHeadingsKey(B(upperIndex), B(upper)), HeadingsCheck(B(upperIndex), B(upper), seed));
    ASSERT_NE(slot, kNoSlot) << name;
    taken.push_back(slot);
  }
  // Sorting brings equal slots together for adjacent_find: the two COOK records must not share an
  // entry.
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());
}

}  // namespace
