/*
 * Exports records as vCards, reads the cards back, and checks what the way back makes of them,
 * untouched or edited as an address book would edit them. The common path is a Record's Contact
 * through Export, a text replacement where an edit is wanted, MapBack, then MakeBookEdit, whose
 * RecordEdit is compared with the expected texts. Given the original Contact, that edit marks the
 * texts that differ from it; given a null one, it is the edit for a new record. The helpers share
 * one set of buffers, so each result has to be used before the next call that refills them.
 */
#include "export/mapping_back.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export/book_text.h"
#include "export/formats.h"
#include "export/uid.h"
#include "export/record_source.h"
#include "phonebook/composer.h"
#include "platform/file_system.h"
#include "tests/fixture/page_tools.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

struct Tools : PageTools {
  VcardReader reader;
  VcardCard card;
};
// Built at the first call and kept for the whole run, so every test works in the same reader,
// card, encoder and output buffer.
Tools& T() {
  static std::unique_ptr<Tools> tools = std::make_unique<Tools>();
  return *tools;
}

std::string Export(CardVersion version, const Contact& c) {
  // The card has to be complete in T().out, since the string is made from its first out.used
  // bytes. The callback therefore aborts instead of emptying the buffer.
  ByteOut out{T().out, sizeof T().out, 0, [](ByteOut&) { std::abort(); }, nullptr};
  ExportSink sink{&out, &T().decoder, true, false};
  WriteVcard(version, sink, c);
  return std::string(reinterpret_cast<char*>(T().out), out.used);
}

// Gives a reference to the shared T().mapped, not a copy: the next MapBack overwrites what an
// earlier caller still holds.
const MappedContact& MapBack(const std::string& card) {
  StartVcardReader(T().reader, B(card));
  // EXPECT and not ASSERT, because a fatal assertion can stand only in a function returning void.
  // On failure the mapping still runs, with the card's text in the message.
  EXPECT_EQ(ReadVcard(T().reader, T().card), VcardStatus::kCard) << card;
  MapCardBack(T().card, T().mapped);
  return T().mapped;
}

// Each leftover is followed by a space, the last one too, which is why the expected strings end in
// one. No leftovers give the empty string.
std::string Leftovers(const MappedContact& m) {
  std::string s;
  for (int i = 0; i < m.leftoverCount; ++i) s += std::string(m.leftovers[i].what) + "=" + std::string(m.leftovers[i].value) + " ";
  return s;
}

// A record of every kind the mapping knows, in code page 437.
struct Record {
  // One empty text per slot, so contact() can index them all and a plain Record{} is a record with
  // every text empty. Whoever assigns the whole vector has to give all kSlotCount texts again.
  std::vector<std::string> texts = std::vector<std::string>(kSlotCount);
  // The Contact holds spans of these strings, so the Record has to stay alive and unchanged while
  // the Contact is in use.
  Contact contact() const {
    Contact c;
    c.indexHeading = B(texts[0]);
    c.nameHeading = B(texts[1]);
    c.phoneHeading = B(texts[2]);
    for (int f = 1; f <= kFieldCount; ++f) c.fields[f] = B(texts[FieldSlot(f)]);
    c.note = B(texts[kNoteSlot]);
    c.book = "PHONE.ADR";
    return c;
  }
};

Record Hughes() {
  Record r;
  // In slot order: three headings, fields 1 to 24, the note. The contact persons differ on
  // purpose: Chen (fields 16 to 18) has name, number and extension, the second (19 to 21) a number
  // without a name, Ruiz (22 to 24) a name and an extension without a number. \x94 and \x84 are ö
  // and ä in code page 437.
  r.texts = {"HUGHES", "Dr. Alan Hughes Jr.", "555-0101", "HUGHES", "Alan", "Hughes", "555-0101", "12",
             "Acme; Sons, Ltd.", "TLX 42", "555-0102", "alan@example.com", "1 Elm St", "4", "94612",
             "K\x94ln", "CA", "First line", "Chen \x84", "555-0110", "204", "", "555-0120", "9", "Ruiz",
             "", "7", "Call after six\r\nBring the files"};
  return r;
}

Record Company() {
  Record r;
  r.texts[0] = "ACME";
  r.texts[FieldSlot(kCompanyField)] = "Acme";
  r.texts[FieldSlot(kExtnField)] = "55";  // an extension with no number
  r.texts[FieldSlot(kFaxField)] = "555-0190";
  return r;
}

// Every record of the sample phonebook and of the fixtures, exported in each
// version and read back: the texts the record holds, and no edit.
TEST(MappingBackTest, TheExportsCardMapsBackToTheRecord) {
  std::vector<Record> records = {Hughes(), Company(), Record{}};
  PosixFileSystem files;
  // The visitor is a plain function pointer, so the lambda captures nothing and gets the vector
  // through the context. The Contact's spans end with the call, so every text is copied into a
  // Record.
  ReadContacts(files, NUMBRIX_EXAMPLES "/PHONE.ADR", Selection{}, [](const Contact& c, void* to) {
    Record r;
    r.texts[0] = S(c.indexHeading), r.texts[1] = S(c.nameHeading), r.texts[2] = S(c.phoneHeading);
    for (int f = 1; f <= kFieldCount; ++f) r.texts[FieldSlot(f)] = S(c.fields[f]);
    r.texts[kNoteSlot] = S(c.note);
    static_cast<std::vector<Record>*>(to)->push_back(r);
  }, &records);
  // Three records are made by hand, so at least six have to come from the sample file; a file that
  // gave next to nothing would otherwise pass unnoticed.
  ASSERT_GT(records.size(), 8u);
  for (const Record& r : records) {
    for (CardVersion version : {CardVersion::k21, CardVersion::k30, CardVersion::k40}) {
      const Contact c = r.contact();
      const std::string card = Export(version, c);
      SCOPED_TRACE(card);
      const MappedContact& m = MapBack(card);
      EXPECT_EQ(Leftovers(m), "");
      BookTextRefusal refusal;
      ASSERT_TRUE(MakeBookEdit(T().encoder, T().decoder, &c, m, refusal)) << DescribeRefusal(refusal).text;
      const RecordEdit& edit = T().encoder.edit;
      for (int slot = 0; slot < kSlotCount; ++slot) {
        // Slots count headings, fields and note in one row, while the edit keeps them apart with
        // fields numbered from 1: slot 3 is fields[1].
        const NewText& t = slot < 3 ? edit.headings[slot] : slot == kNoteSlot ? edit.note : edit.fields[slot - 2];
        EXPECT_FALSE(t.set) << SlotName(slot) << " -> " << S(t.text);
      }
      // As a new record: every text in the code page, byte for byte.
      ASSERT_TRUE(MakeBookEdit(T().encoder, T().decoder, nullptr, m, refusal));
      // edit refers to the encoder's own RecordEdit, so it now shows the second MakeBookEdit, the
      // one without a record to compare with.
      for (int f = 1; f <= kFieldCount; ++f) EXPECT_EQ(S(edit.fields[f].text), r.texts[FieldSlot(f)]) << FieldNames[f];
      EXPECT_EQ(S(edit.note.text), r.texts[kNoteSlot]);
      for (int h = 0; h < 3; ++h) EXPECT_EQ(S(edit.headings[h].text), r.texts[h]);
      // A Record does not keep the offset it was read at, so the UID is compared with one made
      // from the same Contact the card was exported from.
      EXPECT_EQ(m.uid, std::string_view(MakeUid(c).text, MakeUid(c).length));
    }
  }
}

// Changes the first place where from occurs. When it is missing the test fails but goes on with
// the card unchanged, so a change in the export's wording shows up here by name.
std::string Replaced(std::string card, const std::string& from, const std::string& to) {
  size_t at = card.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) card.replace(at, from.size(), to);
  return card;
}

// An edit made in the address book, property by property, to the fields it
// changes (slot name = text); other slots map back unchanged.
TEST(MappingBackTest, AnEditInTheAddressBookChangesItsFields) {
  // want lists every slot that may change, in ascending order, since the result is gathered that
  // way; an empty want means no slot changes.
  struct Case {
    const char* what;
    CardVersion version;
    std::string from, to;
    std::vector<std::pair<int, std::string>> want;
    std::string leftovers = "";
  };
  // For example "555-0199 x ext. 7" is parted at " ext. " into Phone "555-0199 x" and Extn "7".
  // The renamed Hughes leaves the old FN over, as it no longer agrees with N. Without Chen's TEL a
  // 3.0 card loses all three of his fields, but a 4.0 card still names him in RELATED, so field 16
  // stays. Kim is left over because Chen, the nameless number and Ruiz take all three persons.
  const std::vector<Case> cases = {
      {"a new number and extension", CardVersion::k30, "TEL;TYPE=WORK,VOICE:555-0101 ext. 12\r\n",
       "TEL;TYPE=WORK,VOICE:555-0199 x ext. 7\r\n", {{FieldSlot(4), "555-0199 x"}, {FieldSlot(5), "7"}}},
      {"the number removed", CardVersion::k30, "TEL;TYPE=WORK,VOICE:555-0101 ext. 12\r\n", "",
       {{FieldSlot(4), ""}, {FieldSlot(5), ""}}},
      {"a name and prefix", CardVersion::k30, "N:Hughes;Alan;;Dr.;Jr.", "N:Hughes-Smith;Alan;;Prof.;Jr.",
       {{1, "Prof. Alan Hughes-Smith Jr."}, {FieldSlot(3), "Hughes-Smith"}}, "FN=Dr. Alan Hughes Jr. "},
      {"a contact person renamed", CardVersion::k21, "item1.X-ABLABEL;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Chen =C3=A4",
       "item1.X-ABLabel:Lee", {{FieldSlot(16), "Lee"}}},
      {"a contact person's number removed", CardVersion::k30,
       "item1.TEL;TYPE=X-EVOLUTION-ASSISTANT:555-0110 ext. 204\r\nitem1.X-ABLABEL:Chen ä\r\n", "",
       {{FieldSlot(16), ""}, {FieldSlot(17), ""}, {FieldSlot(18), ""}}},
      {"a person without a number kept by RELATED", CardVersion::k40,
       "item1.TEL;VALUE=text;TYPE=X-EVOLUTION-ASSISTANT:555-0110 ext. 204\r\nitem1.X-ABLABEL:Chen ä\r\n", "",
       {{FieldSlot(17), ""}, {FieldSlot(18), ""}}},
      {"a personless number changed", CardVersion::k30, "TEL;TYPE=WORK,VOICE:555-0120 ext. 9\r\n",
       "TEL;TYPE=WORK,VOICE:555-0121\r\n", {{FieldSlot(20), "555-0121"}, {FieldSlot(21), ""}}},
      {"fax and telex", CardVersion::k40, "TEL;VALUE=text;TYPE=FAX:555-0102", "TEL;TYPE=fax:555-0103",
       {{FieldSlot(8), "555-0103"}}},
      {"the note's first line is the Notes field", CardVersion::k30, "NOTE:First line\\nCall",
       "NOTE:Other line\\nCall", {{FieldSlot(15), "Other line"}}},
      {"the note after the Notes field", CardVersion::k30, "\\nBring the files", "\\nBring the box",
       {{kNoteSlot, "Call after six\r\nBring the box"}}},
      {"the address", CardVersion::k30, "ADR;TYPE=WORK:;;1 Elm St;K", "ADR;TYPE=WORK:;;2 Oak Ave;K",
       {{FieldSlot(10), "2 Oak Ave"}}},
      {"a person removed from the address book", CardVersion::k40, "RELATED;VALUE=text;TYPE=contact:Ruiz\r\n", "",
       {{FieldSlot(22), ""}}},
      {"a person added with no slot free", CardVersion::k40, "END:VCARD", "RELATED:Kim\r\nEND:VCARD", {},
       "RELATED=Kim "},
      {"values no field takes", CardVersion::k30, "END:VCARD",
       "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\nBDAY:1970-01-01\r\nEMAIL:second@example.com\r\nCATEGORIES:a,b\r\n"
       "TEL;TYPE=CELL:555-0999\r\nX-FOO:bar\r\nEND:VCARD",
       {}, "PHOTO=AAAA BDAY=1970-01-01 CATEGORIES=a X-FOO=bar EMAIL=second@example.com TEL=555-0999 "},
  };
  const Record hughes = Hughes();
  const Contact c = hughes.contact();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Every case starts from a fresh export of the same record, so no edit carries over into the
    // next.
    const MappedContact& m = MapBack(Replaced(Export(k.version, c), k.from, k.to));
    EXPECT_EQ(Leftovers(m), k.leftovers);
    BookTextRefusal refusal;
    ASSERT_TRUE(MakeBookEdit(T().encoder, T().decoder, &c, m, refusal)) << DescribeRefusal(refusal).text;
    const RecordEdit& edit = T().encoder.edit;
    std::vector<std::pair<int, std::string>> got;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const NewText& t = slot < 3 ? edit.headings[slot] : slot == kNoteSlot ? edit.note : edit.fields[slot - 2];
      if (t.set) got.push_back({slot, S(t.text)});
    }
    // Comparing the whole list also proves that no other slot was touched.
    EXPECT_EQ(got, k.want);
  }
}

// An edit on the phone, brought home: the record's bytes with only the
// edited entries changed, every byte the export does not show kept.
TEST(MappingBackTest, AnEditComposesIntoTheRecordKeepingEveryOtherByte) {
  FixtureRecord r;
  r.index = "HUGHES", r.name = "Dr. Alan Hughes", r.phone = "555-0101", r.item4 = "\x07keep";
  r.noteLeadIn = "LEAD-6", r.note = "Call after six", r.trailer = "TRLR", r.leadByte = 'Q';
  // Tag 31 stands between 2 and 3 to show that an entry outside the exported fields keeps both its
  // text and its place.
  r.fields = {{2, "Alan"}, {31, "tag 31"}, {3, "Hughes"}, {4, "555-0101"}, {16, "Chen"}, {17, "555-0110"}};
  Record texts;
  texts.texts[0] = r.index, texts.texts[1] = r.name, texts.texts[2] = r.phone, texts.texts[kNoteSlot] = *r.note;
  // Tags above kFieldCount have no slot; FieldSlot(31) would be 33, past the end of texts.
  for (const auto& [tag, text] : r.fields)
    if (tag <= kFieldCount) texts.texts[FieldSlot(tag)] = text;
  const Contact c = texts.contact();
  // The replacement spells the property name in other letter case, so the label has to be found
  // whatever its case.
  std::string card = Replaced(Export(CardVersion::k30, c), "X-ABLABEL:Chen", "X-ABLabel:Lee");
  card = Replaced(card, "TEL;TYPE=HOME,VOICE:555-0101", "TEL;TYPE=HOME,VOICE:555-0199");
  BookTextRefusal refusal;
  ASSERT_TRUE(MakeBookEdit(T().encoder, T().decoder, &c, MapBack(card), refusal));
  const std::string bytes = BuildRecord(r);
  auto composer = std::make_unique<RecordComposer>();
  const ComposedRecord made = ComposeRecord(*composer, B(bytes), T().encoder.edit);
  ASSERT_EQ(made.refusal, ComposeRefusal::kNone);
  FixtureRecord want = r;
  // Only entries 4 and 16 differ. The phone heading stays 555-0101: unlike a changed name, a
  // changed number does not remake its heading.
  want.fields = {{2, "Alan"}, {31, "tag 31"}, {3, "Hughes"}, {4, "555-0199"}, {16, "Lee"}, {17, "555-0110"}};
  EXPECT_EQ(S(made.front) + S(made.rest), BuildRecord(want));
}

// A card from a phone, with no property of the export's: its fields.
TEST(MappingBackTest, ACardMadeElsewhereMapsToANewRecord) {
  const MappedContact& m = MapBack(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mia Park\r\nN:Park;Mia;;;\r\nTEL;TYPE=CELL:555-0300\r\n"
      "TEL;TYPE=HOME:555-0301\r\nitem1.TEL:555-0302\r\nitem1.X-ABLabel:Jo\r\nEMAIL;TYPE=HOME:mia@example.com\r\n"
      "ADR:;;2 Oak;Oakland;CA;94607;USA\r\nEND:VCARD\r\n");
  // The CELL number is left over although it comes first in the card; the HOME number takes the
  // Phone field, and the grouped one goes to the first contact person under its label, Jo.
  EXPECT_EQ(Leftovers(m), "ADR country=USA TEL=555-0300 ");
  BookTextRefusal refusal;
  ASSERT_TRUE(MakeBookEdit(T().encoder, T().decoder, nullptr, m, refusal));
  const RecordEdit& e = T().encoder.edit;
  EXPECT_EQ(S(e.fields[kFirstNameField].text), "Mia");
  EXPECT_EQ(S(e.fields[kPhoneField].text), "555-0301");
  EXPECT_EQ(S(e.fields[16].text) + "|" + S(e.fields[17].text), "Jo|555-0302");
  EXPECT_EQ(S(e.fields[kCityField].text) + "|" + S(e.fields[kZipField].text), "Oakland|94607");
  for (int h = 0; h < 3; ++h) EXPECT_FALSE(e.headings[h].set);  // the book's rules make them
}

// A text the code page cannot hold refuses the contact, naming the field and
// the character; transliteration takes iconv's instead and says so.
TEST(MappingBackTest, TextTheCodePageLacksIsRefusedOrTransliterated) {
  const Record r = Company();
  const Contact c = r.contact();
  const std::string card = Export(CardVersion::k30, c);
  // want is the encoded text when the edit is made and the refusal's wording when it is not, so a
  // case that ends the other way fails as well. 256 letters are one more than a field holds, and
  // U+57CE is refused even with transliteration on.
  struct Case {
    std::string org;
    bool translit;
    std::string want;
  } cases[] = {
      {"Caf\xc3\xa9 \xe2\x82\xac", false, "Company: U+20AC is not in the code page"},
      {"Caf\xc3\xa9 \xe2\x82\xac", true, "Caf\x82 EUR"},
      {std::string(256, 'a'), false, "Company: over 255 bytes in the code page"},
      {"\xe5\x9f\x8e", true, "Company: U+57CE is not in the code page"},
  };
  for (const Case& k : cases) {
    // Transliteration is chosen when an encoder is started, so each case starts and closes its own
    // instead of using the shared one.
    auto encoder = std::make_unique<BookTextEncoder>();
    ASSERT_TRUE(StartBookTextEncoder(*encoder, T().page, 437, k.translit));
    const MappedContact& m = MapBack(Replaced(card, "ORG:Acme", "ORG:" + k.org));
    BookTextRefusal refusal;
    if (MakeBookEdit(*encoder, T().decoder, &c, m, refusal)) {
      EXPECT_EQ(S(encoder->edit.fields[kCompanyField].text), k.want);
      // transliterated has one bit per slot, numbered as in MappedContact; equality shows that no
      // other text was altered.
      EXPECT_EQ(encoder->transliterated, uint32_t{1} << FieldSlot(kCompanyField));
    } else {
      EXPECT_EQ(DescribeRefusal(refusal).text, k.want);
    }
    CloseBookTextEncoder(*encoder);
  }
}

}  // namespace
