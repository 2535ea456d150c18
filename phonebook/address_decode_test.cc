// The address item's decoder keeps every text whole (the export takes every
// byte out); the reports see each field's first 255 bytes through Field().
#include <gtest/gtest.h>

#include <string>

#include "phonebook/reader.h"

namespace {

template <size_t N>
std::string Lit(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

std::string Text(ByteSpan s) { return std::string(s.begin(), s.end()); }
ByteSpan Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(AddressDecode, KeepsLongTextsWholeAndFieldCutsThem) {
  const std::string big(35000, 'b');
  struct Case {
    std::string content;
    int field;
    std::string whole;
  } cases[] = {
      {"L\x01" + big + Lit("\0"), 1, big},
      {Lit("L\x18" "\xFF\xFE\0\x01") + std::string(300, 'z'), 1, std::string(300, 'z')},
      {Lit("L\x18" "\xFF\xFE\0\x01") + std::string(300, 'z'), 24, "\xFF\xFE"},
      {"L\x07" + big + Lit("\0\x07" "two\0"), 7, "two"},
      {Lit("L\x07" "one\0\x07") + big, 7, big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ByteSpan fields[kFieldCount + 1];
    DecodeAddressContent(Span(c.content), fields);
    EXPECT_EQ(Text(fields[c.field]), c.whole);
    PhoneRecord record;
    record.addressItem = Span(c.content);
    EXPECT_EQ(Text(Field(record, c.field)), c.whole.substr(0, 255));
  }
}

}  // namespace
