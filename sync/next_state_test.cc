#include "sync/next_state.h"

#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
