/*
 * Checks the damage walk against books whose whole records and damaged ranges are known
 * beforehand. Walk runs a book from memory through WalkPastDamage and collects what the callbacks
 * receive; ExpectFound compares that with the book's own lists. The later tests build their bytes
 * by hand to pin down where the search may resume and how it copes with large input.
 */
#include "phonebook/damage_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/fixture/damaged_books.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

struct Walked {
  BookWalk found;
  std::vector<std::string> records;  // each whole record's bytes
  std::vector<ExpectedRange> ranges;
  std::vector<DamageKind> kinds;
};

Walked Walk(const std::string& bytes) {
  MemoryFileSystem disk;
  disk.Put("BOOK.ADR", bytes);
  PhonebookFile file;
  EXPECT_EQ(OpenExisting(disk, file, "BOOK.ADR"), 0);
  Walked walked;
  walked.found = WalkPastDamage(
      file,
      [&](const PhoneRecord& record) {
        // Cut from the input by the reported position and length, so a wrong value in either shows
        // up as differing bytes.
        walked.records.push_back(bytes.substr(record.recordPos, record.recordLen));
      },
      [&](const DamagedRange& range) {
        walked.ranges.push_back({static_cast<size_t>(range.first), static_cast<size_t>(range.last),
                                 range.kind == DamageKind::kCutShort});
        walked.kinds.push_back(range.kind);
        // Holds only if the callbacks come in file order: the records collected so far must be
        // exactly those counted before the range.
        EXPECT_EQ(range.wholeBefore, walked.records.size());
      });
  return walked;
}

void ExpectFound(const DamagedBook& book) {
  SCOPED_TRACE(book.name);
  Walked walked = Walk(book.bytes);
  // An assertion that stops here, because the loop below indexes both lists by the same number.
  ASSERT_EQ(walked.records.size(), book.whole.size());
  for (size_t n = 0; n < book.whole.size(); ++n) EXPECT_EQ(walked.records[n], book.Record(n)) << "record " << n;
  ASSERT_EQ(walked.ranges.size(), book.ranges.size());
  for (size_t n = 0; n < book.ranges.size(); ++n) {
    EXPECT_EQ(walked.ranges[n].first, book.ranges[n].first) << "range " << n;
    EXPECT_EQ(walked.ranges[n].last, book.ranges[n].last) << "range " << n;
    EXPECT_EQ(walked.ranges[n].cut, book.ranges[n].cut) << "range " << n;
  }
  EXPECT_EQ(walked.found.whole, book.whole.size());
  EXPECT_EQ(walked.found.ranges, book.ranges.size());
  EXPECT_EQ(walked.found.headerEnd > 0, book.headerWhole);
}

TEST(DamageWalkTest, FindsTheRecordsAndRangesOfEveryDamagedBook) {
  for (const DamagedBook& book : DamagedBooks()) ExpectFound(book);
}

TEST(DamageWalkTest, ACutAtEveryLengthLosesOnlyTheRecordCut) {
  const size_t size = SmallBook().bytes.size();
  // Both ends are included: length 0 is an empty file and the full size is the book uncut.
  for (size_t length = 0; length <= size; ++length) ExpectFound(CutBook(length));
}

TEST(DamageWalkTest, TheVerdictsSayWhatIsWrong) {
  std::vector<DamageKind> kinds;
  for (const DamagedBook& book : DamagedBooks()) {
    Walked walked = Walk(book.bytes);
    // Only the first range of a book counts, and books without a range add nothing. The expected
    // list therefore follows the order of DamagedBooks, and a damaged book added there needs its
    // kind added here at the same place.
    if (!walked.kinds.empty()) kinds.push_back(walked.kinds.front());
  }
  const std::vector<DamageKind> expected = {
      DamageKind::kRecordLength,  DamageKind::kRecordLength,  DamageKind::kItemLength,
      DamageKind::kItemLength,    DamageKind::kRecordLength,  DamageKind::kRecordPastEnd,
      DamageKind::kHeaderLength,  DamageKind::kHeaderLength,  DamageKind::kHeaderPastEnd,
      DamageKind::kItemLength,    DamageKind::kRecordLength};
  EXPECT_EQ(kinds, expected);
  EXPECT_STREQ(DamageWords(DamageKind::kCutShort), "cut short");
  EXPECT_STREQ(DamageWords(DamageKind::kHeaderLength), "damaged header block");
}

// A record that is whole by itself but has no whole neighbour is not taken
// for where the records go on; two in a row are, and so is one that ends
// at the end of the file.
TEST(DamageWalkTest, RecordsGoOnAtTwoWholeRecordsInARow) {
  std::string record = BuildRecord(Person("LONE"));
  std::string garbage(40, '\xEE');
  std::string header = BuildPhonebook({});
  // The stored length 5 is below the smallest record of 20, so the walk stops here and has to
  // search. The explicit count of 4 keeps the zero bytes, at which a plain string literal would
  // end.
  std::string damaged = std::string("\x05\x00\x00\x00", 4) + std::string(30, '\xEE');
  Walked lone = Walk(header + damaged + record + garbage);
  EXPECT_EQ(lone.found.whole, 0u);
  ASSERT_EQ(lone.ranges.size(), 1u);
  // The lone record is swallowed: one range reaches from the bad length to the last byte of the
  // file.
  EXPECT_EQ(lone.ranges[0].last, header.size() + damaged.size() + record.size() + garbage.size() - 1);
  Walked atEnd = Walk(header + damaged + record);
  EXPECT_EQ(atEnd.records, std::vector<std::string>{record});
  Walked pair = Walk(header + damaged + record + record + garbage);
  EXPECT_EQ(pair.records, (std::vector<std::string>{record, record}));
  // The second range is the garbage after the pair, whose 0xEE bytes read as a negative length.
  EXPECT_EQ(pair.ranges.size(), 2u);
}

// Megabytes of bytes that look like lengths, then records of 300 KB: the
// window slides and shifts past its size and still finds them whole.
TEST(DamageWalkTest, TheSearchSlidesOverMegabytesToLargeRecords) {
  // Five items of some 60000 bytes each make up the 300 KB, each still below the 65535 an item can
  // hold.
  FixtureRecord large = Person("LARGE", std::string(60000, 'n'));
  large.item4 = std::string(60000, '4');
  large.index = large.name = large.phone = std::string(60000, 'h');
  const std::string record = BuildRecord(large), small = BuildRecord(Person("SMALL"));
  std::string lengths;
  // Each length of 20 passes as the smallest record, but the item after it claims 20 bytes as well
  // and cannot fit. The search thus has to look at the items to refuse these 1.2 million bytes.
  for (int i = 0; i < 300000; ++i) lengths += std::string("\x14\0\0\0", 4);
  const std::string header = BuildPhonebook({});
  Walked walked = Walk(header + std::string("\x05\0\0\0", 4) + lengths + record + record + small);
  EXPECT_EQ(walked.records, (std::vector<std::string>{record, record, small}));
  ASSERT_EQ(walked.ranges.size(), 1u);
  // The range must end on the byte just before the first large record.
  EXPECT_EQ(walked.ranges[0].last, header.size() + 4 + lengths.size() - 1);
}

}  // namespace
