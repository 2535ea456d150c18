#include "base/byte_span.h"
#include "base/short_string.h"
#include "base/text_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShortString, KeepsAtMost255BytesOnAssignmentAndAppending) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i);  // 8-bit, zero bytes included
  ShortString s = MakeShortString(bytes);
  EXPECT_EQ(s.len, 255);
  EXPECT_EQ(View(s), bytes.substr(0, 255));

  ShortString grown = MakeShortString(bytes.substr(0, 250));
  Append(grown, MakeShortString("0123456789"));
  EXPECT_EQ(View(grown), bytes.substr(0, 250) + "01234");
  AppendByte(grown, '!');
  EXPECT_EQ(grown.len, 255);
  EXPECT_EQ(grown.text[254], '4');

  ShortString same = MakeShortString("abc");
  Assign(same, same.text + 1, 2);  // from its own bytes
  EXPECT_EQ(View(same), "bc");
}

TEST(ShortString, DropFrontAndFindByte) {
  ShortString s = MakeShortString("'ABLE'BAKER'");
  EXPECT_EQ(FindByte(s, '\''), 0);
  EXPECT_EQ(FindByte(s, '\'', 1), 5);
  EXPECT_EQ(FindByte(s, '#'), -1);
  DropFront(s, 6);
  EXPECT_EQ(View(s), "BAKER'");
  DropFront(s, 50);
  EXPECT_EQ(s.len, 0);
  EXPECT_EQ(FindByte(s, 'B'), -1);
}

TEST(OrderBytes, BytewiseUnsignedShorterPrefixFirstNoCaseFolding) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"ABC", "ABD", -1}, {"AB", "ABC", -1}, {"ABC", "AB", 1},  {"ABC", "ABC", 0},
      {"", "", 0},        {"", "A", -1},     {"\xFF", "A", 1},  {"a", "B", 1},
      {"\x81", "\x7F", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OrderBytes(Span(MakeShortString(c.a)), Span(MakeShortString(c.b))), c.order) << c.a << " " << c.b;
}

TEST(UpperString, OnlyAsciiLettersChange) {
  const std::string input("`az{\x81\xA4\xE1 m\x00\xFFZ", 12);
  ShortString upper = UpperString(MakeShortString(input));
  EXPECT_EQ(std::string(View(upper)), std::string("`AZ{\x81\xA4\xE1 M\x00\xFFZ", 12));
}

}  // namespace
