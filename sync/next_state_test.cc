#include "sync/next_state.h"

#include <gtest/gtest.h>

#include <memory>

#include "sync/record_uid.h"
#include "sync/state_test_support.h"

namespace {

struct Reader {
  std::unique_ptr<StateReadBuffer> buffer = std::make_unique<StateReadBuffer>();
  StateIndex index;
  char why[160] = "";
};

void LoadInto(const std::string& bytes, Reader& r) {
  ASSERT_EQ(LoadState(SourceOver(bytes), r.index, *r.buffer, r.why), nullptr) << r.why;
}

std::string Text(ByteSpan bytes) { return {bytes.begin(), bytes.end()}; }

std::string WriteNext(const StateIndex& old, std::vector<FreshEntry>& fresh) {
  std::string out;
  auto buffers = std::make_unique<NextStateBuffers>();
  AdoptedTexts adopted{[](const FreshEntry&, ByteSpan& name, ByteSpan& uid, void*) {
                         static const std::string n = "5f1c-phone-made.vcf", u = "urn:uuid:5f1c";
                         name = TextBytes(n);
                         uid = TextBytes(u);
                         return true;
                       },
                       nullptr};
  StateSink sink{[](const uint8_t* b, size_t n, void* c) { static_cast<std::string*>(c)->append((const char*)b, n); },
                 &out};
  const char* wrong = WriteNextState(old, fresh, adopted, sink, *buffers);
  EXPECT_EQ(wrong, nullptr) << wrong;
  return out;
}

TEST(NextStateTest, KeepsWhatTheRunKeptWithItsDigestsAndMergesTheNewInOrder) {
  std::string bytes;
  ASSERT_EQ(MakeState(TestHead("OLD.ADR"), {{10, 1, 0xA, 0x1, 1, "a.vcf", "uid-a"},
                                            {30, 3, 0xC, 0x3, 1, "c.vcf", "uid-c"},
                                            {30, 3, 0xD, 0x4, 2, "d.vcf", "uid-d"}},
                      bytes),
            nullptr);
  Reader old;
  LoadInto(bytes, old);
  SetSlotDigests(old.index, 0, 0xAA, 0x11);  // a card written again
  DropSlot(old.index, 1);                   // a contact gone
  std::vector<FreshEntry> fresh = {
      {30, 3, 0xE, 0x5, 3, 0},  // a third record of key 30's headings
      {20, 2, 0xB, 0x2, 1, 0},  // a new record
      {5, 9, 0xF, 0x6, 1, 1},   // a card made on the phone, tied to its new record
  };
  const std::string next = WriteNext(old.index, fresh);
  Reader r;
  LoadInto(next, r);
  EXPECT_EQ(std::string(r.index.head.book, r.index.head.bookLength), "OLD.ADR") << "the state's name, not the file's";
  struct Want {
    uint64_t key, card, fields;
    uint32_t ordinal;
    std::string name, uid;
  } want[] = {
      {5, 0xF, 0x6, 1, "5f1c-phone-made.vcf", "urn:uuid:5f1c"},
      {10, 0xAA, 0x11, 1, "a.vcf", "uid-a"},
      {20, 0xB, 0x2, 1, "numbrix-OLD.ADR-0000000000000014.vcf", "numbrix-OLD.ADR-0000000000000014"},
      {30, 0xD, 0x4, 2, "d.vcf", "uid-d"},
      {30, 0xE, 0x5, 3, "numbrix-OLD.ADR-000000000000001e-3.vcf", "numbrix-OLD.ADR-000000000000001e-3"},
  };
  ASSERT_EQ(r.index.entries, std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    StateEntry e;
    uint8_t texts[2 * kStateTextMax];
    ASSERT_TRUE(ReadSlot(r.index, i, e, texts));
    EXPECT_EQ(e.key, want[i].key) << i;
    EXPECT_EQ(e.cardDigest, want[i].card) << i;
    EXPECT_EQ(e.fieldsDigest, want[i].fields) << i;
    EXPECT_EQ(e.ordinal, want[i].ordinal) << i;
    EXPECT_EQ(Text(e.fileName), want[i].name) << i;
    EXPECT_EQ(Text(e.uid), want[i].uid) << i;
  }
  // Nothing changed in a run: the next state is the old one, byte for byte.
  std::vector<FreshEntry> none;
  EXPECT_EQ(WriteNext(r.index, none), next);
}

TEST(NextStateTest, AFirstSyncWritesItsRecordsAndANewUidNeverTakesAnOldOnesOrdinal) {
  StateIndex first;
  StartState(first, TestHead());
  std::vector<FreshEntry> fresh = {{7, 1, 1, 1, 1, 0}, {7, 1, 2, 2, 2, 0}};
  const std::string bytes = WriteNext(first, fresh);
  Reader r;
  LoadInto(bytes, r);
  ASSERT_EQ(r.index.entries, 2u);
  std::vector<FreshEntry> clash = {{7, 1, 3, 3, 2, 0}};  // ordinal 2 of key 7 is held
  std::string out;
  auto buffers = std::make_unique<NextStateBuffers>();
  StateSink sink{[](const uint8_t* b, size_t n, void* c) { static_cast<std::string*>(c)->append((const char*)b, n); },
                 &out};
  const char* wrong = WriteNextState(r.index, clash, {}, sink, *buffers);
  ASSERT_NE(wrong, nullptr);
  EXPECT_NE(std::string(wrong).find("ascending"), std::string::npos) << wrong;
}

TEST(NextStateTest, ANewRecordsOrdinalFollowsTheStatesAndTheRunsOwnOfItsKey) {
  std::string bytes;
  ASSERT_EQ(MakeState(TestHead(), {{10, 1, 0, 0, 1, "a.vcf", "a"}, {20, 2, 0, 0, 1, "b.vcf", "b"},
                                   {20, 2, 0, 0, 2, "c.vcf", "c"}},
                      bytes),
            nullptr);
  Reader old;
  LoadInto(bytes, old);
  FreshLedger ledger;
  struct Case {
    uint64_t key;
    uint32_t ordinal;
  } cases[] = {{20, 3}, {30, 1}, {20, 4}, {10, 2}, {30, 2}, {30, 3}};
  for (const Case& c : cases) EXPECT_EQ(AddFresh(ledger, old.index, {c.key, 1, 0, 0, 0, 0}), c.ordinal) << c.key;
  // Many keys, the table grown many times: each key's ordinals still run on.
  for (uint32_t round = 1; round <= 40; ++round)
    for (uint64_t key = 1000; key < 1500; ++key) ASSERT_EQ(AddFresh(ledger, old.index, {key << 40, 1, 0, 0, 0, 0}), round);
  const std::string next = WriteNext(old.index, ledger.entries);
  Reader r;
  LoadInto(next, r);
  EXPECT_EQ(r.index.entries, 3u + std::size(cases) + 40 * 500);
}

// One round as the export plans it: the folder listed against the state,
// the phonebook's records claiming their entries, the entries no record
// took, the guard, and the next state.
TEST(NextStateTest, ARoundPlansEveryContactOnceAndLeavesTheStateTheNextRoundNeeds) {
  // Contacts A to F: keys 1 to 6, card digests 1 to 6, fields digests 10 to 60.
  std::vector<TestEntry> entries;
  for (uint64_t n = 1; n <= 6; ++n) {
    std::string uid(MakeSyncUid("PHONE.ADR", n, 1).view()), card = uid;
    card.append(".vcf");
    entries.push_back({n, n, n, 10 * n, 1, card, uid});
  }
  std::string bytes;
  ASSERT_EQ(MakeState(TestHead(), entries, bytes), nullptr);
  Reader r;
  LoadInto(bytes, r);
  StateIndex& index = r.index;
  SyncTally tally;
  // The folder: C and D edited on the phone, E deleted there, G made there.
  const uint64_t cardNow[] = {1, 2, 33, 44, 0, 6};
  for (size_t n = 0; n < 6; ++n)
    if (n != 4) NoteCard(index, TextBytes(entries[n].name), cardNow[n]);
  if (NoteCard(index, TextBytes("G-made-on-the-phone.vcf"), 77) == kNoSlot)
    ++tally[PlanExport({false, false, false, true, false})];
  // The phonebook: B and D edited, F removed, H new.
  const struct {
    uint64_t key, fields;
  } records[] = {{1, 10}, {2, 21}, {3, 30}, {4, 41}, {5, 50}, {8, 80}};
  FreshLedger fresh;
  for (const auto& record : records) {
    size_t slot = ClaimRecord(index, record.key, record.key);
    if (slot == kNoSlot) {
      ++tally[PlanExport({false, true, false, false, false})];
      AddFresh(fresh, index, {record.key, record.key, 88, record.fields, 0, 0});
      continue;
    }
    SyncStep step = PlanExport(SlotSides(index, slot, &record.fields));
    ++tally[step];
    if (step == SyncStep::kRewrite) SetSlotDigests(index, slot, 22, record.fields);
  }
  uint64_t removals = 0;
  for (size_t slot = 0; slot < index.entries; ++slot) {
    if (index.cards[slot] & kMarkClaimed) continue;
    SyncStep step = PlanExport(SlotSides(index, slot, nullptr));
    ++tally[step];
    removals += IsRemoval(step);
    if (step == SyncStep::kRemoveCard || step == SyncStep::kForget) DropSlot(index, slot);
  }
  const SyncStep each[] = {SyncStep::kKeep,       SyncStep::kRewrite,      SyncStep::kEditedThere,
                           SyncStep::kConflict,   SyncStep::kNotMadeAgain, SyncStep::kRemoveCard,
                           SyncStep::kLeaveForeign, SyncStep::kWriteNew};
  for (SyncStep step : each) EXPECT_EQ(tally[step], 1u) << static_cast<int>(step);
  EXPECT_TRUE(MayRemove({removals, 6, std::size(records), false}));

  const std::string nextBytes = WriteNext(index, fresh.entries);
  Reader next;
  LoadInto(nextBytes, next);
  const struct {
    uint64_t key, card, fields;
  } want[] = {{1, 1, 10}, {2, 22, 21}, {3, 3, 30}, {4, 4, 40}, {5, 5, 50}, {8, 88, 80}};
  ASSERT_EQ(next.index.entries, std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    StateEntry e;
    uint8_t texts[2 * kStateTextMax];
    ASSERT_TRUE(ReadSlot(next.index, i, e, texts));
    EXPECT_EQ(e.key, want[i].key) << i;
    EXPECT_EQ(e.cardDigest, want[i].card) << i;
    EXPECT_EQ(e.fieldsDigest, want[i].fields) << i;
  }
  // The edits of C and D stay as the card agreed last: the import takes
  // C, and D stays a conflict until one side gives way.
  EXPECT_EQ(PlanImport(SlotSides(index, 2, &records[2].fields)), SyncStep::kUpdateRecord);
  EXPECT_EQ(PlanImport(SlotSides(index, 3, &records[3].fields)), SyncStep::kConflict);
}

}  // namespace
