#include "export/card_keep.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

ByteSpan B(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// The export's card merged with the address book's `old` card.
std::string Kept(const std::string& fresh, const std::string& old) {
  auto reader = std::make_unique<VcardReader>();
  auto card = std::make_unique<VcardCard>();
  StartVcardReader(*reader, B(old));
  EXPECT_EQ(ReadVcard(*reader, *card), VcardStatus::kCard);
  CloseVcardReader(*reader);
  std::vector<uint8_t> out;
  KeepForeignProperties(B(fresh), *card, out);
  return {out.begin(), out.end()};
}

TEST(CardKeepTest, ARewrittenCardKeepsWhatTheExportDoesNotMake) {
  const std::string fresh = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u\r\nFN:Li Chen\r\nTEL:555-0199\r\n"
                            "EMAIL;TYPE=INTERNET:li@example.org\r\nEND:VCARD\r\n";
  const std::string head = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u\r\nFN:Li Chen\r\nTEL:555-0199\r\n"
                           "EMAIL;TYPE=INTERNET:li@example.org\r\n";
  struct Case {
    const char* what;
    std::string old, added;
  };
  const Case cases[] = {
      {"nothing of its own", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u\r\nFN:Li\r\nTEL:555\r\nEND:VCARD\r\n", ""},
      {"a photo, folded, as it stood",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Li\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4A\r\n AQSkZJRg==\r\nEND:VCARD\r\n",
       "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4A\r\n AQSkZJRg==\r\n"},
      {"a birthday, categories and another program's X-",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nbday:1970-01-02\r\nCATEGORIES:work,golf\r\nX-PHONE-FAVOURITE:1\r\nEND:VCARD\r\n",
       "bday:1970-01-02\r\nCATEGORIES:work,golf\r\nX-PHONE-FAVOURITE:1\r\n"},
      {"the second EMAIL, not the first",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:old@example.org\r\nEMAIL;TYPE=HOME:li@home.example\r\nEND:VCARD\r\n",
       "EMAIL;TYPE=HOME:li@home.example\r\n"},
      {"not the writer's PRODID and REV, nor the export's own names in any case",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Phone//EN\r\nREV:2026\r\nitem1.tel:555\r\nitem1.X-ABLabel:Jo\r\n"
       "X-NUMBRIX-INDEX:CHEN\r\nnote:old\r\nEND:VCARD\r\n",
       ""},
      {"a line that ended with no line break",
       "BEGIN:VCARD\nVERSION:3.0\nNICKNAME:Li\nEND:VCARD\n", "NICKNAME:Li\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Kept(fresh, c.old), head + c.added + "END:VCARD\r\n");
  }
}

}  // namespace
