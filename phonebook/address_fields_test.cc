#include "phonebook/address_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/report_stream.h"
#include "phonebook/reader.h"
#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

template <size_t N>
std::string Lit(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

std::string Text(FieldSpan s) { return std::string(s.begin(), s.end()); }

// The spans must say what the reader says, but uncut where it keeps 255.
TEST(AddressFields, AgreeWithTheReaderOnEveryItem) {
  MemoryFileSystem disk;
  RecordingConsole console;
  CapturedOutput out;
  StartRun(Platform{&disk, &console, &out});
  OpenStandardOutput(ReportStream());
  const std::string big(70000 / 2, 'b');
  const std::string items[] = {
      Lit("L\x01" "Ann\0\x04" "555\0"),
      "",
      "L",
      "L\x01",
      Lit("L\x07" "one\0\x07" "two\0"),
      Lit("L\x00" "skip\0\x02" "Bo\0"),
      Lit("L\x19" "x\0\xFF" "y\0\x03" "C\0"),
      Lit("L\x05\0\x06" "X\0"),
      Lit("L\x0A" "12 Main\rApt 4\0"),
      "L\x01" "Ann",
      Lit("L\x01" "A\0\x02" "B"),
      Lit("L\x07" "one\0\x07\0"),
      Lit("L\x01" "Ann\0\0\0\0"),
      "L\x01" + big + Lit("\0\x02" "B\0"),
      Lit("L\x18" "\xFF\xFE\0\x01") + std::string(300, 'z'),
  };
  for (const std::string& content : items) {
    SCOPED_TRACE(testing::PrintToString(content.substr(0, 40)));
    FixtureRecord r;
    r.rawAddress = content;
    std::string bytes = BuildPhonebook({r});
    disk.Put("PHONE.ADR", bytes);
    PhonebookFile file;
    ASSERT_TRUE(OpenExisting(file, MakeShortString("PHONE.ADR")));
    Seek(file, static_cast<int32_t>(ItemOffset(bytes, RecordOffsets(bytes)[0], 6)));
    PhoneRecord record;
    ReadAddressFields(file, record);
    FieldSpan fields[kFieldCount + 1];
    SplitAddressFields({reinterpret_cast<const uint8_t*>(content.data()), content.size()}, fields);
    for (int f = 1; f <= kFieldCount; ++f) {
      std::string whole = Text(fields[f]);
      EXPECT_EQ(whole.substr(0, 255), std::string(View(record.fields[f]))) << "field " << f;
    }
    CloseFile(file);
  }
  FieldSpan fields[kFieldCount + 1];
  const std::string longOne = "L\x01" + big + Lit("\0");
  SplitAddressFields({reinterpret_cast<const uint8_t*>(longOne.data()), longOne.size()}, fields);
  EXPECT_EQ(Text(fields[1]), big);
  const std::string unended = Lit("L\x18" "\xFF\xFE\0\x01") + std::string(300, 'z');
  SplitAddressFields({reinterpret_cast<const uint8_t*>(unended.data()), unended.size()}, fields);
  EXPECT_EQ(Text(fields[1]), std::string(300, 'z'));
  EXPECT_EQ(Text(fields[24]), "\xFF\xFE");
}

}  // namespace
