#include "phonebook/reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/failure.h"
#include "phonebook/record_walk.h"
#include "platform/report_stream.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

std::string Text(ByteSpan s) { return std::string(s.begin(), s.end()); }

// A literal's bytes, zero bytes included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenStandardOutput(run, run.report);
  }

  void Open(const std::string& bytes) {
    disk.Put("PHONE.ADR", bytes);
    ASSERT_EQ(OpenExisting(disk, file, "PHONE.ADR"), 0);
  }

  // Steps over the header block by its length.
  void SkipHeader() {
    Seek(file, 0);
    Seek(file, ReadLength(file, RecordKind));
  }

  // Opens a phonebook of one record and positions it at the address item.
  void OpenAtAddressItem(const FixtureRecord& r) {
    std::string bytes = BuildPhonebook({r});
    Open(bytes);
    address = static_cast<int32_t>(ItemOffset(bytes, RecordOffsets(bytes)[0], 6));
    addressEnd = static_cast<int32_t>(bytes.size()) - kTrailerLength;
    Seek(file, address);
  }

  MemoryFileSystem disk;
  RecordingConsole console;
  CapturedOutput out;
  ::Run& run = StartRun(Platform{&console, &out});
  PhonebookFile file;
  PhoneRecord record;
  uint32_t counter = 0;
  int32_t address = 0;
  int32_t addressEnd = 0;
};

FixtureRecord Smith() {
  FixtureRecord r;
  r.index = "SMITH";
  r.name = "John Smith";
  r.phone = "555-1234";
  r.item4 = "item four";
  r.note = "Call after six";
  r.fields = {{2, "John"}, {3, "Smith"}, {10, "12 Main St"}};
  return r;
}

TEST_F(ReaderTest, ReadRecordFillsTheRecordAndStopsAtTheTrailer) {
  FixtureRecord other = Smith();
  other.index = "JONES";
  std::string bytes = BuildPhonebook({Smith(), other});
  std::vector<size_t> at = RecordOffsets(bytes);
  Open(bytes);
  SkipHeader();
  ReadRecord(file, record, counter);

  EXPECT_EQ(counter, 1u);
  EXPECT_EQ(record.recordPos, static_cast<int32_t>(at[0]));
  EXPECT_EQ(record.recordLen, static_cast<int32_t>(at[1] - at[0]));
  EXPECT_EQ(record.recordEnd, static_cast<int32_t>(at[1]));
  EXPECT_EQ(record.notePos, static_cast<int32_t>(ItemOffset(bytes, at[0], 5)));
  EXPECT_EQ(record.noteLen, 2 + 6 + 14);
  EXPECT_EQ(Text(record.indexHeading), "SMITH");
  EXPECT_EQ(Text(record.nameHeading), "John Smith");
  EXPECT_EQ(Text(record.phoneHeading), "555-1234");
  EXPECT_EQ(Text(Field(record, 3)), "Smith");
  EXPECT_EQ(Text(Field(record, 10)), "12 Main St");
  EXPECT_EQ(FilePosition(file), record.recordEnd - kTrailerLength);

  // The end of the file shows only once the walk moves on to recordEnd.
  Seek(file, record.recordEnd);
  ReadRecord(file, record, counter);
  EXPECT_EQ(Text(record.indexHeading), "JONES");
  EXPECT_FALSE(AtEnd(file));
  Seek(file, record.recordEnd);
  EXPECT_TRUE(AtEnd(file));
  EXPECT_EQ(counter, 2u);
}

TEST_F(ReaderTest, NoRecordLengthLeavesTheRecordAsItWas) {
  std::string whole = BuildPhonebook({Smith()});
  for (size_t tail = 0; tail <= 3; ++tail) {
    SCOPED_TRACE(tail);
    std::string bytes = WithShortTail(whole, tail);
    Open(bytes);
    SkipHeader();
    counter = 0;
    ReadRecord(file, record, counter);
    PhoneRecord before = record;
    Seek(file, record.recordEnd);
    ReadRecord(file, record, counter);

    EXPECT_EQ(counter, 1u);
    EXPECT_EQ(record.recordPos, static_cast<int32_t>(whole.size()));
    EXPECT_EQ(record.recordLen, 0);
    EXPECT_EQ(record.recordEnd, record.recordPos);
    EXPECT_EQ(FilePosition(file), static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(AtEnd(file));
    EXPECT_EQ(Text(record.indexHeading), Text(before.indexHeading));
    EXPECT_EQ(record.notePos, before.notePos);
    EXPECT_EQ(record.noteLen, before.noteLen);
    EXPECT_EQ(Text(Field(record, 10)), Text(Field(before, 10)));
  }
}

TEST_F(ReaderTest, LongHeadingsKeepTheirFirst255BytesAndTheNextItemItsStart) {
  FixtureRecord r = Smith();
  r.index = std::string(255, 'I');
  r.name = std::string(256, 'N');
  r.phone = std::string(1000, 'P') + "!";
  Open(BuildPhonebook({r}));
  SkipHeader();
  ReadRecord(file, record, counter);
  EXPECT_EQ(Text(record.indexHeading), r.index);
  EXPECT_EQ(Text(record.nameHeading), std::string(255, 'N'));
  EXPECT_EQ(Text(record.phoneHeading), std::string(255, 'P'));
  EXPECT_EQ(record.noteLen, 2 + 6 + 14);
  EXPECT_EQ(Text(Field(record, 10)), "12 Main St");
}

TEST_F(ReaderTest, NoteItemsWithoutTextKeepTheirStoredLength) {
  FixtureRecord leadInOnly = Smith();
  leadInOnly.note.reset();
  FixtureRecord lengthOnly = leadInOnly;
  lengthOnly.shortEmptyNote = true;
  FixtureRecord oneByte = Smith();
  oneByte.note = "x";
  for (auto [r, length] : {std::pair{leadInOnly, 8}, std::pair{lengthOnly, 2}, std::pair{oneByte, 9}}) {
    std::string bytes = BuildPhonebook({r});
    Open(bytes);
    SkipHeader();
    ReadRecord(file, record, counter);
    EXPECT_EQ(record.noteLen, length);
    EXPECT_EQ(record.notePos, static_cast<int32_t>(ItemOffset(bytes, RecordOffsets(bytes)[0], 5)));
    EXPECT_EQ(Text(Field(record, 2)), "John");
  }
}

TEST_F(ReaderTest, AddressItemDecodesEachEntryAsItComes) {
  using Fields = std::map<int, std::string>;
  const std::string big(300, 'b');
  struct Case {
    const char* what;
    std::string content;  // the address item's content, lead byte first
    Fields fields;
  };
  const Case cases[] = {
      {"example", Bytes("L\x01" "Ann\0\x04" "555\0"), {{1, "Ann"}, {4, "555"}}},
      {"no content", "", {}},
      {"lead byte alone", "L", {}},
      {"tag with no text", "L\x01", {}},
      {"tag twice", Bytes("L\x07" "one\0\x07" "two\0"), {{7, "two"}}},
      {"tag 0", Bytes("L\x00" "skip\0\x02" "Bo\0"), {{2, "Bo"}}},
      {"tag 25 and 255", Bytes("L\x19" "x\0\xFF" "y\0\x03" "C\0"), {{3, "C"}}},
      {"empty text", Bytes("L\x05\0\x06" "X\0"), {{6, "X"}}},
      {"CR kept", Bytes("L\x0A" "12 Main\rApt 4\0"), {{10, "12 Main\rApt 4"}}},
      {"no final zero", "L\x01" "Ann", {{1, "Ann"}}},
      {"one byte, no final zero", Bytes("L\x01" "A\0\x02" "B"), {{1, "A"}, {2, "B"}}},
      {"tag twice, empty at the end", Bytes("L\x07" "one\0\x07\0"), {}},
      {"trailing zeros", Bytes("L\x01" "Ann\0\0\0\0"), {{1, "Ann"}}},
      {"text of 255", "L\x01" + std::string(255, 'a') + Bytes("\0"), {{1, std::string(255, 'a')}}},
      {"text of 300", "L\x01" + big + Bytes("\0\x02" "B\0"), {{1, big.substr(0, 255)}, {2, "B"}}},
      {"content past 4096", "L\x01" + std::string(5000, 'z') + Bytes("\0\x18" "end\0"),
       {{1, std::string(255, 'z')}, {24, "end"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureRecord r;
    r.rawAddress = c.content;
    OpenAtAddressItem(r);
    SkipHeader();
    ReadRecord(file, record, counter);
    for (int f = 1; f <= kFieldCount; ++f) {
      auto want = c.fields.find(f);
      EXPECT_EQ(Text(Field(record, f)), want == c.fields.end() ? "" : want->second) << "field " << f;
    }
    EXPECT_EQ(FilePosition(file), addressEnd);
  }
}

TEST_F(ReaderTest, LengthsAndRecordHeaders) {
  std::string bytes("\xFE\xFF\xFF\xFF\xFF\xFF\x05\x00", 8);
  Open(bytes);
  EXPECT_EQ(ReadLength(file, RecordKind), -2);
  EXPECT_EQ(ReadLength(file, ItemKind), 65535);
  EXPECT_EQ(ReadLength(file, ItemKind), 5);
  EXPECT_EQ(ReadLength(file, ItemKind), 0);  // the file ends: 0
  EXPECT_EQ(FilePosition(file), 8);

  FixtureRecord r = Smith();
  std::string book = BuildPhonebook({r});
  size_t at = RecordOffsets(book)[0];
  Open(book);
  const FileName name{MakeShortString("PHONE.ADR"), "PHONE.ADR"};
  EXPECT_EQ(EnterRecords(file, name), HeaderVerdict::kWhole);
  EXPECT_EQ(FilePosition(file), static_cast<int64_t>(at));  // at the first record
  EXPECT_EQ(ReadNextRecord(file, name, record, counter), RecordVerdict::kWhole);
  EXPECT_EQ(record.recordPos, static_cast<int64_t>(at));
  EXPECT_EQ(record.recordEnd, static_cast<int64_t>(book.size()));
}

TEST_F(ReaderTest, ARecordCutShortKeepsWhatTheFileHolds) {
  std::string whole = BuildPhonebook({Smith()});
  size_t at = RecordOffsets(whole)[0];
  std::string bytes = Truncated(whole, ItemOffset(whole, at, 2) + 5);  // inside the name
  Open(bytes);
  SkipHeader();
  ReadRecord(file, record, counter);
  EXPECT_EQ(counter, 1u);
  EXPECT_EQ(record.recordLen, static_cast<int32_t>(whole.size() - at));
  EXPECT_EQ(Text(record.indexHeading), "SMITH");
  EXPECT_EQ(Text(record.nameHeading), "");
  EXPECT_EQ(Text(record.phoneHeading), "");
  EXPECT_EQ(Text(Field(record, 3)), "");
}

// A small phonebook cut at every length lists, and ends cleanly, exactly
// the records whose record length the cut left whole; one cut inside its
// header block (but after its length field) is damage at byte 0.
TEST(ReaderTruncationTest, EveryCutOfASmallPhonebookListsWhatItHolds) {
  FixtureRecord a = Smith(), b = Smith(), c = Smith();
  b.index = "B";
  b.note.reset();
  c.index = "C";
  c.fields.push_back({1, "Cee"});
  std::string whole = BuildPhonebook({a, b, c});
  std::vector<size_t> offsets = RecordOffsets(whole);
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    MemoryFileSystem disk;
    disk.Put("PHONE.ADR", Truncated(whole, cut));
    RunResult run = RunInProcess("PHONE.ADR", disk);
    int whole_lengths = 0;
    for (size_t at : offsets) whole_lengths += at + 4 <= cut;
    size_t lines = 0;
    for (char ch : run.out) lines += ch == '\n';
    if (cut >= 4 && cut < offsets[0]) {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_NE(run.out.find("has a header block that runs past the end of the file"), std::string::npos);
      continue;
    }
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(lines, 6u + static_cast<size_t>(whole_lengths));  // two boxes and the lines
  }
}

}  // namespace
