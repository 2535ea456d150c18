#include "export/uid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bytes of a text that outlives them (a literal, a test's string).
ByteSpan B(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }

TEST(BookNameTest, IsTheFileNameUpperCasedWithEveryOtherByteMadeAnUnderscore) {
  struct Case {
    std::string path, book;
  } cases[] = {
      {"PHONE.ADR", "PHONE.ADR"},
      {"phone.adr", "PHONE.ADR"},
      {"/home/me/work/Phone.Adr", "PHONE.ADR"},
      {"my book-2.adr", "MY_BOOK_2.ADR"},
      {"T\xc3\xa9l\xe9.adr", "T__L_.ADR"},
      {std::string(20, 'a') + std::string(40, 'b') + ".adr", "AAAA" + std::string(40, 'B') + ".ADR"},
  };
  for (const Case& c : cases) EXPECT_EQ(BookNameOfPath(c.path).view(), c.book) << c.path;
  EXPECT_EQ(MakeBookName("home/x").view(), "HOME_X");
}

TEST(UidTest, IsTheBookTheHeadingsHashAndAnOrdinalOnlyFromTheSecond) {
  EXPECT_EQ(MakeUid("PHONE.ADR", 0x0123456789abcdefull, 1).view(), "numbrix-PHONE.ADR-0123456789abcdef");
  EXPECT_EQ(MakeUid("PHONE.ADR", 0x0123456789abcdefull, 2).view(), "numbrix-PHONE.ADR-0123456789abcdef-2");
  EXPECT_EQ(MakeUid("B", 0, 4000000000u).view(), "numbrix-B-0000000000000000-4000000000");
  // FNV-1a 64 of the index heading's length (4 bytes, little-endian), the
  // index heading and the name heading: the documented value, pinned.
  EXPECT_EQ(HeadingsKey(B("ADAMS"), B("Mary Adams")), 0x84bed4a1cedb5c27ull);
  EXPECT_NE(HeadingsKey(B("AB"), B("C")), HeadingsKey(B("A"), B("BC")));
}

TEST(UidTest, KeepsThroughEveryEditButTheHeadingsAndTheBook) {
  Contact base;
  base.indexHeading = B("ADAMS");
  base.nameHeading = B("Mary Adams");
  base.phoneHeading = B("555-0100");
  base.fields[4] = B("555-0100");
  base.book = "home/PHONE.ADR";
  base.offset = 36;
  const std::string uid(MakeUid(base).view());
  EXPECT_EQ(uid, "numbrix-PHONE.ADR-84bed4a1cedb5c27");

  struct Case {
    const char* edit;
    void (*apply)(Contact&);
    bool keeps;
  } cases[] = {
      {"phone changed", [](Contact& c) { c.fields[4] = B("555-0199"); c.phoneHeading = B("555-0199"); }, true},
      {"street added", [](Contact& c) { c.fields[10] = B("1 Elm Road"); }, true},
      {"note added", [](Contact& c) { c.note = B("Call back"); }, true},
      {"record moved", [](Contact& c) { c.offset = 4096; }, true},
      {"folder moved", [](Contact& c) { c.book = "/mnt/old/phone.adr"; }, true},
      {"renamed", [](Contact& c) { c.nameHeading = B("Mary Baker"); }, false},
      {"index changed", [](Contact& c) { c.indexHeading = B("ADAMS M"); }, false},
      {"case changed", [](Contact& c) { c.nameHeading = B("MARY ADAMS"); }, false},
      {"other book", [](Contact& c) { c.uidBook = "HOME"; }, false},
      {"second of its headings", [](Contact& c) { c.ordinal = 2; }, false},
  };
  for (const Case& c : cases) {
    Contact edited = base;
    c.apply(edited);
    EXPECT_EQ(MakeUid(edited).view() == uid, c.keeps) << c.edit << ": " << MakeUid(edited).view();
  }
}

TEST(UidTest, IsASafeFileNameWhateverTheBookIsCalled) {
  std::string ascii, every;
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  for (int b = 1; b < 128; ++b) ascii += b == '/' ? "" : std::string(1, static_cast<char>(b));
  Contact c;
  c.book = ascii;
  c.indexHeading = B(every);
  std::string uid(MakeUid(c).view());
  EXPECT_LE(uid.size() + 4, 255u);
  for (char ch : uid)
    EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' ||
                ch == '_' || ch == '-')
        << uid;
  EXPECT_EQ(uid.substr(0, 65), "numbrix-PQRSTUVWXYZ______ABCDEFGHIJKLMNOPQRSTUVWXYZ_____-0d451a9b") << uid;
}

}  // namespace
