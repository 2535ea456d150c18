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
  auto mapped = std::make_unique<MappedContact>();
  MapCardBack(*card, *mapped);
  std::vector<uint8_t> out;
  KeepForeignProperties(B(fresh), *card, *mapped, out);
  return {out.begin(), out.end()};
}

TEST(CardKeepTest, ARewrittenCardKeepsWhatTheExportDoesNotMake) {
  const std::string head = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u\r\nFN:Li Chen\r\nTEL:555-0199\r\n"
                           "item1.TEL:555-0110\r\nitem1.X-ABLABEL:Jo\r\nEMAIL;TYPE=INTERNET:li@example.org\r\n";
  struct Case {
    const char* what;
    std::string old, added;
    std::string freshAddress = "", keptAddress = "";  // the export's ADR line, and as kept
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
      {"a second number, as the phone typed it, and not the first",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL;TYPE=voice:555-0103\r\nTEL;TYPE=cell:555-0666\r\n"
       "X-NUMBRIX-PHONE:555-0103\r\nEND:VCARD\r\n",
       "TEL;TYPE=cell:555-0666\r\n"},
      {"a fourth contact person's number with its label, in a group of its own",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nitem1.TEL:1\r\nitem1.X-ABLabel:A\r\nitem2.TEL:2\r\nitem2.X-ABLabel:B\r\n"
       "item3.TEL:3\r\nitem3.X-ABLabel:C\r\nitem4.TEL:4\r\nitem4.X-ABLabel:D\r\nEND:VCARD\r\n",
       "item4.TEL:4\r\nitem4.X-ABLabel:D\r\n"},
      {"that number's group renamed where the export's card has a group of its name",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nitem5.TEL:1\r\nitem5.X-ABLabel:A\r\nitem6.TEL:2\r\nitem6.X-ABLabel:B\r\n"
       "item7.TEL:3\r\nitem7.X-ABLabel:C\r\nITEM1.TEL:4\r\nITEM1.X-ABLabel:D\r\nEND:VCARD\r\n",
       "kept-ITEM1.TEL:4\r\nkept-ITEM1.X-ABLabel:D\r\n"},
      {"a second fax",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL;TYPE=FAX:1\r\nTEL;TYPE=FAX:2\r\nEND:VCARD\r\n", "TEL;TYPE=FAX:2\r\n"},
      {"the EMAIL the record does not take: not the preferred one",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:old@example.org\r\nEMAIL;PREF=1:li@example.org\r\nEND:VCARD\r\n",
       "EMAIL:old@example.org\r\n"},
      {"a second address, a second note",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nADR:;;1 Main St;Town;;;\r\nADR;TYPE=HOME:;;2 Elm Rd;Town;;;\r\n"
       "NOTE:a\r\nNOTE:b\r\nEND:VCARD\r\n",
       "ADR;TYPE=HOME:;;2 Elm Rd;Town;;;\r\nNOTE:b\r\n"},
      {"the post office box, extended address and country no field takes, in the export's ADR",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nADR:PO 7;Flat 2;1 Main St;Town;;;New Zealand\r\nEND:VCARD\r\n", "",
       "ADR;TYPE=WORK:;;2 Elm Rd;Town;;;\r\n", "ADR;TYPE=WORK:PO 7;Flat 2;2 Elm Rd;Town;;;New Zealand\r\n"},
      {"... and alone when the export writes no ADR",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nADR:;;;;;;Fiji\r\nEND:VCARD\r\n", "ADR:;;;;;;Fiji\r\n"},
      {"a line that ended with no line break",
       "BEGIN:VCARD\nVERSION:3.0\nNICKNAME:Li\nEND:VCARD\n", "NICKNAME:Li\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Kept(head + c.freshAddress + "END:VCARD\r\n", c.old), head + c.keptAddress + c.added + "END:VCARD\r\n");
  }
}

}  // namespace
