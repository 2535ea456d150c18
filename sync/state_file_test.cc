/*
 * Tests the sync state's file format and its in-memory index together. Most tests build entries,
 * let MakeState write them into a string and read that back through LoadState, which holds writer
 * and reader to one layout. The format tests also spoil bytes or entries and look for the reason
 * that comes back. The index tests note card files, claim records and check what SlotSides makes
 * of them. Marks build up in the index, so the order of calls within a test matters.
 */
#include "sync/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "sync/state_index.h"
#include "sync/state_test_support.h"

namespace {

// Fields are key, check, card digest, fields digest, ordinal, file name and UID. The first and
// third names are the UID plus ".vcf", so they are not stored; the second is. The last two entries
// differ only in ordinal among their headings. Tests below count on the stored texts being 34, 19,
// 13 and 36 bytes long.
std::vector<TestEntry> ThreeCards() {
  return {{10, 1, 0xAAAA, 0x1111, 1, "numbrix-PHONE.ADR-000000000000000a.vcf", "numbrix-PHONE.ADR-000000000000000a"},
          {20, 5, 0xBBBB, 0x2222, 1, "5f1c-phone-made.vcf", "urn:uuid:5f1c"},
          {20, 5, 0xCCCC, 0x3333, 2, "numbrix-PHONE.ADR-0000000000000014-2.vcf", "numbrix-PHONE.ADR-0000000000000014-2"}};
}

struct Loaded {
  std::unique_ptr<StateReadBuffer> buffer = std::make_unique<StateReadBuffer>();
  StateIndex index;
  char why[160] = "";
  const char* error = nullptr;
};

void Load(const std::string& bytes, Loaded& out) {
  // On refusal the result is `out.why` itself, so `error` holds only while this Loaded stays in
  // place. The index keeps the source for later text reads, so `bytes` must outlive its use.
  out.error = LoadState(SourceOver(bytes), out.index, *out.buffer, out.why);
}

TEST(StateFileTest, WritesTheDocumentedLayoutAndReadsItBack) {
  std::string bytes;
  const auto entries = ThreeCards();
  ASSERT_EQ(MakeState(TestHead(), entries, bytes), nullptr);
  // The program's own cards are named by their UIDs, which the file keeps
  // alone; the phone's card keeps its name.
  const size_t texts = entries[0].uid.size() + entries[1].name.size() + entries[1].uid.size() + entries[2].uid.size();
  // The last 8 bytes are the checksum. The texts make 34 + 19 + 13 + 36 = 102 bytes, the 0x66
  // found at offset 16 after magic, version and count.
  ASSERT_EQ(bytes.size(), kStateHeadBytes + 3 * kStateEntryBytes + texts + 8);
  EXPECT_EQ(bytes.substr(0, 17), std::string("NBXSTATE\1\0\0\0\3\0\0\0\x66", 17));
  EXPECT_EQ(bytes.substr(40, 10), std::string("\x09PHONE.ADR"));
  EXPECT_EQ(bytes.substr(kStateHeadBytes + 40, 4), std::string("\0\0\x22\0", 4));
  // The second entry: key 20, check 5, ordinal 1, its texts after the first's.
  const std::string second = bytes.substr(kStateHeadBytes + kStateEntryBytes, kStateEntryBytes);
  EXPECT_EQ(second.substr(0, 9), std::string("\x14\0\0\0\0\0\0\0\x05", 9));
  // Ordinal 1, text offset 0x22 = 34 where the first UID ends, name length 0x13 = 19, UID length
  // 0x0d = 13.
  EXPECT_EQ(second.substr(32, 12), std::string("\1\0\0\0\x22\0\0\0\x13\0\x0d\0", 12));
  EXPECT_EQ(bytes.substr(kStateHeadBytes + 3 * kStateEntryBytes, texts),
            entries[0].uid + entries[1].name + entries[1].uid + entries[2].uid);

  Loaded state;
  Load(bytes, state);
  ASSERT_EQ(state.error, nullptr) << state.why;
  EXPECT_EQ(state.index.entries, 3u);
  EXPECT_EQ(std::string(state.index.head.book, state.index.head.bookLength), "PHONE.ADR");
  StateEntry e;
  uint8_t texts2[2 * kStateTextMax];
  for (size_t i = 0; i < entries.size(); ++i) {
    ASSERT_TRUE(ReadSlot(state.index, i, e, texts2));
    EXPECT_EQ(std::string(e.fileName.begin(), e.fileName.end()), entries[i].name);
    EXPECT_EQ(std::string(e.uid.begin(), e.uid.end()), entries[i].uid);
    EXPECT_EQ(e.cardDigest, entries[i].card);
    EXPECT_EQ(e.ordinal, entries[i].ordinal);
  }
}

// Each case spoils a fresh copy of one good file. Size, header, entries and texts are checked
// before the checksum, so their faults are reported by their own rule. Equal names are looked for
// after it, so that case needs a renewed checksum to get there.
TEST(StateFileTest, RefusesEveryBrokenRuleWithItsReason) {
  std::string good;
  ASSERT_EQ(MakeState(TestHead(), ThreeCards(), good), nullptr);
  const size_t entry2 = kStateHeadBytes + kStateEntryBytes, textsAt = kStateHeadBytes + 3 * kStateEntryBytes;
  struct Case {
    const char* what;
    // Takes the offsets of the second entry and of the first text byte. Setting b[15] to 1, for
    // instance, turns the count 3 into 3 + 2^24 = 16,777,219.
    void (*spoil)(std::string&, size_t entry2, size_t textsAt);
    // False for the size cases, refused before the checksum is reached, and for the two changed
    // bytes that no other rule catches.
    bool reseal;
    const char* reason;
  } cases[] = {
      {"magic", [](std::string& b, size_t, size_t) { b[0] = 'X'; }, true, "not a sync state"},
      {"version", [](std::string& b, size_t, size_t) { b[8] = 2; }, true, "another version"},
      {"entries past the bound", [](std::string& b, size_t, size_t) { b[15] = 1; }, true, "more entries"},
      {"cut short", [](std::string& b, size_t, size_t) { b.erase(b.size() - 9, 1); }, false, "size is not"},
      {"one byte more", [](std::string& b, size_t, size_t) { b.insert(100, 1, 'x'); }, false, "size is not"},
      {"book name byte", [](std::string& b, size_t, size_t) { b[41] = 'p'; }, true, "book's name"},
      {"header padding", [](std::string& b, size_t, size_t) { b[95] = 1; }, true, "padding"},
      {"order", [](std::string& b, size_t e, size_t) { b[e] = 9; }, true, "ascending order (entry 2)"},
      {"ordinal 0", [](std::string& b, size_t e, size_t) { b[e + 32] = 0; }, true, "ordinal is 0 (entry 2)"},
      {"text offset", [](std::string& b, size_t e, size_t) { b[e + 36] = 3; }, true, "where the one before"},
      {"entry padding", [](std::string& b, size_t e, size_t) { b[e + 47] = 1; }, true, "padding is not zeros (entry 2)"},
      {"a '/' in a name", [](std::string& b, size_t, size_t t) { b[t + 7] = '/'; }, true, "'/' or a control byte (entry 1)"},
      {"a hidden name", [](std::string& b, size_t, size_t t) { b[t] = '.'; }, true, "begins with '.' (entry 1)"},
      {"a UID with a line break", [](std::string& b, size_t, size_t t) { b[t + 10] = '\n'; }, true, "UID has a control"},
      {"a stored name the UID gives",
       [](std::string& b, size_t e, size_t t) {
         // The UID's 34 bytes plus ".vcf" make a 38-byte name. To break just this rule, what
         // follows moves by 38: the text total from 102 to 140, the second entry's offset from 34
         // to 72, the third's from 66 to 104. Adding to the low byte is enough, as the sums stay
         // below 256.
         b.insert(t, b.substr(t, 34) + ".vcf");
         b[kStateHeadBytes + 40] = 38;
         for (size_t at : {size_t{16}, e + 36, e + kStateEntryBytes + 36})
           b[at] = static_cast<char>(static_cast<uint8_t>(b[at]) + 38);
       },
       true, "stored though its UID gives it (entry 1)"},
      {"two entries of one card",
       [](std::string& b, size_t, size_t t) {
         // The phone's card renamed to the name the first entry's UID gives.
         std::string name = b.substr(t, 34) + ".vcf";
         // Half of the 38-byte name overwrites the old 19 bytes and the other half is inserted.
         // The second entry's own offset stays 34; the total becomes 121 and the third offset 85.
         b.replace(t + 34, 19, name.substr(0, 19));
         b.insert(t + 34 + 19, name.substr(19));
         b[kStateHeadBytes + kStateEntryBytes + 40] = 38;
         for (size_t at : {size_t{16}, kStateHeadBytes + 2 * kStateEntryBytes + 36})
           b[at] = static_cast<char>(static_cast<uint8_t>(b[at]) + 19);
       },
       true, "two entries name one card (entry 2)"},
      {"a changed digest", [](std::string& b, size_t e, size_t) { b[e + 16] ^= 1; }, false, "checksum"},
      {"a changed name", [](std::string& b, size_t, size_t t) { b[t + 1] ^= 1; }, false, "checksum"},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.spoil(bytes, entry2, textsAt);
    if (c.reseal) Reseal(bytes);
    Loaded state;
    Load(bytes, state);
    ASSERT_NE(state.error, nullptr) << c.what;
    EXPECT_NE(std::string(state.why).find(c.reason), std::string::npos) << c.what << ": " << state.why;
  }
}

TEST(StateFileTest, AStateLargerThanTheBoundIsRefusedUnread) {
  // The callback fails the test when called, so the 3 GiB size must be refused before the first
  // block is asked for.
  StateSource huge{[](uint64_t, uint8_t*, size_t, void*) -> bool { ADD_FAILURE() << "read"; return false; }, nullptr,
                   (uint64_t{3} << 30)};
  Loaded state;
  state.error = LoadState(huge, state.index, *state.buffer, state.why);
  ASSERT_NE(state.error, nullptr);
  EXPECT_NE(std::string(state.why).find("larger than the 1 GiB"), std::string::npos);
}

TEST(StateFileTest, WritesNothingTheReaderWouldRefuse) {
  struct Case {
    const char* what;
    void (*spoil)(std::vector<TestEntry>&);
    const char* reason;
  } cases[] = {
      {"order", [](std::vector<TestEntry>& e) { std::swap(e[0], e[2]); }, "ascending"},
      {"equal entries", [](std::vector<TestEntry>& e) { e[2].ordinal = 1; }, "ascending"},
      {"a path", [](std::vector<TestEntry>& e) { e[1].name = "../x.vcf"; }, "begins with '.'"},
      {"an empty UID", [](std::vector<TestEntry>& e) { e[1].uid.clear(); }, "UID is empty"},
      {"a long name", [](std::vector<TestEntry>& e) { e[0].name.assign(256, 'n'); }, "longer than 255"},
  };
  for (const Case& c : cases) {
    auto entries = ThreeCards();
    c.spoil(entries);
    std::string bytes;
    const char* why = MakeState(TestHead(), entries, bytes);
    ASSERT_NE(why, nullptr) << c.what;
    EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << c.what << ": " << why;
  }
  std::string bytes;
  EXPECT_NE(MakeState(TestHead("phone"), ThreeCards(), bytes), nullptr);
}

TEST(StateIndexTest, FindsCardsByNameAndRecordsByHeadingsAndMarksWhatChanged) {
  std::string bytes;
  ASSERT_EQ(MakeState(TestHead(), ThreeCards(), bytes), nullptr);
  Loaded state;
  Load(bytes, state);
  ASSERT_EQ(state.error, nullptr) << state.why;
  StateIndex& index = state.index;
  // The folder: the first card as written, the phone's card edited, the third deleted.
  EXPECT_EQ(NoteCard(index, TextBytes("numbrix-PHONE.ADR-000000000000000a.vcf"), 0xAAAA), 0u);
  // 0xB0B0 is not the state's 0xBBBB, so the name is read again to confirm the entry, which is
  // marked changed as well as listed.
  EXPECT_EQ(NoteCard(index, TextBytes("5f1c-phone-made.vcf"), 0xB0B0), 1u);
  EXPECT_EQ(NoteCard(index, TextBytes("someone-else.vcf"), 0xAAAA), kNoSlot);
  EXPECT_EQ(NoteCard(index, TextBytes("5f1c-phone-made.vcf"), 0xB0B0), kNoSlot) << "listed once";
  // Listed or not, a card is the state's only by its very name.
  EXPECT_TRUE(HoldsName(index, TextBytes("5f1c-phone-made.vcf")));
  EXPECT_TRUE(HoldsName(index, TextBytes("numbrix-PHONE.ADR-000000000000000a.vcf")));
  EXPECT_FALSE(HoldsName(index, TextBytes("someone-else.vcf")));
  EXPECT_FALSE(HoldsName(index, TextBytes("5f1c-phone-made.VCF")));
  // The records: two of equal headings take their entries in order; a
  // third finds none left.
  EXPECT_EQ(ClaimRecord(index, 20, 5), 1u);
  EXPECT_EQ(ClaimRecord(index, 20, 5), 2u);
  EXPECT_EQ(ClaimRecord(index, 20, 5), kNoSlot);
  EXPECT_EQ(ClaimRecord(index, 11, 1), kNoSlot);
  // 0x1111 is slot 0's fields digest, so against slots 1 and 2 it counts as a change in the book.
  const uint64_t same = 0x1111, edited = 0x9999;
  // The folder's side comes from the marks set above, the book's side from `fields` alone, where
  // null means no record. Slot 2 was never listed, so its card counts as deleted, and a changed
  // record makes that a conflict.
  struct Row {
    size_t slot;
    const uint64_t* fields;
    SyncStep exported, imported;
  } rows[] = {
      {0, &edited, SyncStep::kRewrite, SyncStep::kNothing},
      {1, &same, SyncStep::kConflict, SyncStep::kConflict},  // 0x2222 agreed
      {2, &same, SyncStep::kConflict, SyncStep::kConflict},
      {0, nullptr, SyncStep::kRemoveCard, SyncStep::kNothing},
  };
  for (const Row& r : rows) {
    ContactSides sides = SlotSides(index, r.slot, r.fields);
    EXPECT_EQ(PlanExport(sides), r.exported) << r.slot;
    EXPECT_EQ(PlanImport(sides), r.imported) << r.slot;
  }
  // Slot 2's own digest: with the record unchanged and the card gone, the deletion wins on both
  // ways.
  const uint64_t agreed = 0x3333;
  EXPECT_EQ(PlanExport(SlotSides(index, 2, &agreed)), SyncStep::kNotMadeAgain);
  EXPECT_EQ(PlanImport(SlotSides(index, 2, &agreed)), SyncStep::kRemoveRecord);
}

TEST(StateIndexTest, HeadingsOfOneKeyAreToldApartByTheirCheck) {
  // Key 20 is shared by two headings (checks 5 and 6): a record of check 6
  // takes its own entry though check 5's comes first.
  auto entries = ThreeCards();
  // Two checks under key 20 make the loader mark slots 1 and 2 as mixed, so their claims compare
  // checks. Key 10 has no such mark, which is why check 99 still gets slot 0.
  entries[2].check = 6;
  std::string bytes;
  ASSERT_EQ(MakeState(TestHead(), entries, bytes), nullptr);
  Loaded state;
  Load(bytes, state);
  ASSERT_EQ(state.error, nullptr) << state.why;
  EXPECT_EQ(ClaimRecord(state.index, 20, 6), 2u);
  EXPECT_EQ(ClaimRecord(state.index, 20, 6), kNoSlot);
  EXPECT_EQ(ClaimRecord(state.index, 20, 7), kNoSlot);
  EXPECT_EQ(ClaimRecord(state.index, 20, 5), 1u);
  EXPECT_EQ(ClaimRecord(state.index, 10, 99), 0u) << "a key of one headings is taken on the key";
}

TEST(StateIndexTest, ManyRecordsOfOneHeadingsTakeTheirEntriesInOrder) {
  // 200,000 records of equal headings between two others: each takes the
  // next entry, by halving over the claimed marks, not by a walk over them.
  std::vector<TestEntry> entries = {{1, 1, 0, 0, 1, "first.vcf", "f"}};
  // Slot 0 is taken by the entry before, so ordinal n sits in slot n. The shared UID "u" is
  // accepted; file names must differ.
  for (uint32_t n = 1; n <= 200000; ++n) entries.push_back({5, 9, 0, 0, n, "r" + std::to_string(n), "u"});
  entries.push_back({7, 1, 0, 0, 1, "last.vcf", "l"});
  std::string bytes;
  ASSERT_EQ(MakeState(TestHead(), entries, bytes), nullptr);
  Loaded state;
  Load(bytes, state);
  ASSERT_EQ(state.error, nullptr) << state.why;
  // Finding the end of the claimed part takes about 18 halvings, as 2^18 is 262,144. Walking it
  // would cost some 20 billion steps over the loop.
  for (size_t n = 1; n <= 200000; ++n) ASSERT_EQ(ClaimRecord(state.index, 5, 9), n);
  EXPECT_EQ(ClaimRecord(state.index, 5, 9), kNoSlot);
  EXPECT_EQ(ClaimRecord(state.index, 7, 1), 200001u);
  EXPECT_EQ(ClaimRecord(state.index, 1, 1), 0u);
}

TEST(StateIndexTest, ANameWhoseShortHashMatchesByChanceIsNotTakenForTheCard) {
  // Two file names whose 32-bit name hints are equal under this book's seed.
  const uint64_t seed = StateHashSeed(TestHead());
  std::map<uint32_t, std::string> seen;
  std::string ours, other;
  for (int i = 0; ours.empty(); ++i) {
    std::string name = "c" + std::to_string(i) + ".vcf";
    // A 32-bit hint repeats after roughly 80,000 names on average. When the hint is already taken,
    // `at` points to the earlier name, which becomes the entry's.
    auto [at, fresh] = seen.emplace(static_cast<uint32_t>(Hash64(TextBytes(name), seed) >> 32), name);
    if (!fresh) ours = at->second, other = name;
  }
  std::string bytes;
  ASSERT_EQ(MakeState(TestHead(), {{1, 1, 0xAAAA, 0, 1, ours, "u"}}, bytes), nullptr);
  Loaded state;
  Load(bytes, state);
  ASSERT_EQ(state.error, nullptr) << state.why;
  // As 0xBBBB is not the entry's 0xAAAA, NoteCard has to compare names; an equal digest would be
  // taken on the hint alone. The refused name must leave no mark, or the next call would find slot
  // 0 already listed.
  EXPECT_EQ(NoteCard(state.index, TextBytes(other), 0xBBBB), kNoSlot);
  EXPECT_EQ(NoteCard(state.index, TextBytes(ours), 0xBBBB), 0u);
  EXPECT_TRUE(SlotSides(state.index, 0, nullptr).cardChanged);
}

TEST(StateIndexTest, HoldsAContactIn32Bytes) {
  std::vector<TestEntry> entries;
  for (uint64_t i = 0; i < 130000; ++i)
    entries.push_back({i * 7919, i, i, i, 1, "numbrix-PHONE.ADR-" + std::to_string(i) + ".vcf", "u" + std::to_string(i)});
  std::string bytes;
  ASSERT_EQ(MakeState(TestHead(), entries, bytes), nullptr);
  Loaded state;
  Load(bytes, state);
  ASSERT_EQ(state.error, nullptr) << state.why;
  const StateIndex& x = state.index;
  // Capacity is counted, not size: three arrays of 8 bytes and two of 4 make 32 a contact only if
  // none has room to spare.
  const size_t held = (x.keys.capacity() + x.cards.capacity() + x.fields.capacity()) * 8 +
                      (x.nameHints.capacity() + x.byName.capacity()) * 4;
  EXPECT_LE(held, 32 * entries.size());
  for (size_t i = 0; i < entries.size(); i += 977)
    EXPECT_EQ(NoteCard(state.index, TextBytes(entries[i].name), i), i);
}

}  // namespace
