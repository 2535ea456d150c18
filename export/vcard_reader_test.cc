/*
 * Tests the vCard reader by what it returns: cards go in as text and come back as plain lines to
 * compare, or as digests to check for equality. ReadAll starts a reader, calls ReadVcard until
 * kEnd and turns each card into one string with the help of Show. Further tests read back what
 * WriteVcard writes and what python3-vobject and khard write, where those are installed. The
 * readers are function-local statics, restarted for each text, so state left over from one text
 * would show in the next.
 */
#include "export/vcard_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export/formats.h"
#include "export/mapping.h"

namespace {

// The span points into the string, so the string has to stay alive and unchanged until the last
// ReadVcard on it. That is why callers pass a named string or a parameter.
ByteSpan B(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// A property as a line a reader of the test sees: group.NAME, its
// parameters as read, pref=N, then the value parts, components split by
// " ; " and items by " , ".
std::string Show(const VcardCard& card, const VcardProperty& p) {
  std::string s;
  // The group is shown as the card spells it, while names are upper-cased: "item2.x-abLabel" shows
  // as "item2.X-ABLABEL".
  if (p.group.length) s += std::string(View(card, p.group)) + ".";
  s += View(card, p.name);
  for (uint32_t i = 0; i < p.paramCount; ++i) {
    const VcardParam& param = card.params[p.firstParam + i];
    // One entry for each value, so TYPE=work,voice shows as ";TYPE=WORK;TYPE=VOICE" and its other
    // spellings can be compared with the same text.
    s += ";" + std::string(View(card, param.name)) + "=" + std::string(View(card, param.value));
  }
  if (p.pref) s += ";pref=" + std::to_string(p.pref);
  s += ":";
  for (uint32_t i = 0; i < p.valueCount; ++i) {
    const VcardValue& v = card.values[p.firstValue + i];
    // A part with item 0 opens a new component, any other item continues the one before.
    // "Baker;Ann,Jo" has the parts (0,0), (1,0) and (1,1) and shows as "Baker ; Ann , Jo".
    if (i > 0) s += v.item ? " , " : " ; ";
    s += View(card, v.text);
  }
  return s;
}

// Every card of a stream, each as its properties' lines (VERSION left out),
// or the status when a card was not read.
struct Reader {
  // Both structs hold buffers of a megabyte and more, too much for a test's stack.
  std::unique_ptr<VcardReader> reader = std::make_unique<VcardReader>();
  std::unique_ptr<VcardCard> card = std::make_unique<VcardCard>();
  // Frees the iconv descriptor the reader may still hold. The body runs before the members are
  // destroyed, so *reader still exists here.
  ~Reader() { CloseVcardReader(*reader); }
};

// With `chunk` 0 the reader gets the whole text as a span; otherwise it gets a source that hands
// out at most `chunk` bytes a call, which makes the reader top up its buffer in the middle of
// lines.
std::vector<std::string> ReadAll(const std::string& text, size_t chunk = 0) {
  static Reader r;
  // The source's state. It lives on this stack frame, which is long enough because the last
  // ReadVcard comes before the return, and the next call starts the shared reader anew.
  struct Chunks {
    const std::string* text;
    size_t at, chunk;
  } chunks{&text, 0, chunk};
  if (chunk) {
    VcardSource source{[](void* t, uint8_t* into, size_t room) {
                         auto& c = *static_cast<Chunks*>(t);
                         // At the end of the text the third term is 0, so the function returns 0,
                         // which is how a source tells the reader that it has ended.
                         size_t n = std::min({room, c.chunk, c.text->size() - c.at});
                         std::memcpy(into, c.text->data() + c.at, n);
                         c.at += n;
                         return n;
                       },
                       &chunks};
    StartVcardReader(*r.reader, source);
  } else {
    StartVcardReader(*r.reader, B(text));
  }
  std::vector<std::string> cards;
  for (;;) {
    VcardStatus status = ReadVcard(*r.reader, *r.card);
    if (status == VcardStatus::kEnd) break;
    // The head line is shown for refused cards too, so a test can check that they are named by the
    // right line. A card without VERSION shows as v0.
    std::string shown = "@" + std::to_string(r.card->line) + " v" + std::to_string(r.card->version);
    if (status != VcardStatus::kCard) shown += " " + std::string(VcardStatusText(status));
    // Properties are listed only for kCard; for any other status the card's contents are not a
    // whole card.
    for (uint32_t i = 0; status == VcardStatus::kCard && i < r.card->propertyCount; ++i)
      if (View(*r.card, r.card->properties[i].name) != "VERSION") shown += "\n" + Show(*r.card, r.card->properties[i]);
    cards.push_back(shown);
  }
  return cards;
}

std::string Card(const std::string& version, const std::string& lines) {
  return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + lines + "END:VCARD\r\n";
}

// Each case is read twice, from a span and in pieces of 3 bytes. Such small pieces fall inside
// line ends, folds, escapes and UTF-8 characters, which must make no difference to the result.
TEST(VcardReaderTest, ReadsWhatClientsWrite) {
  struct Case {
    const char* what;
    // `lines` stands between VERSION and END:VCARD, and `shown` is what Show makes of it, without
    // the head line. A few rows pin a limit or a fallback: PREF=250 is held to 100, the unknown
    // escape \x keeps its backslash, and =80 in windows-1252 becomes the euro sign by way of
    // iconv, whereas ISO-8859-1 is converted without it.
    std::string version, lines, shown;
  } cases[] = {
      {"folds after CR LF and after a lone LF, a space or a TAB", "3.0",
       "FN:Mary Ann\r\n  Baker\r\nNOTE:one\n\ttwo\r\n thr\r\n ee\r\n", "FN:Mary Ann Baker\nNOTE:onetwothree"},
      {"text escapes", "3.0", "NOTE:a\\nb\\, c\\; d\\\\e\\N\\:f \\x\r\n", "NOTE:a\nb, c; d\\e\n:f \\x"},
      {"structured values and lists", "3.0",
       "N:Baker;Mary;Ann,Jo;Dr.;\r\nADR;TYPE=home:;;1 Elm\\, Apt 2;Boston;MA;02134;\r\nCATEGORIES:a,b\\,c\r\n"
       "ORG:Acme\\; Sons;Sales\r\n",
       "N:Baker ; Mary ; Ann , Jo ; Dr. ; \nADR;TYPE=HOME: ;  ; 1 Elm, Apt 2 ; Boston ; MA ; 02134 ; \n"
       "CATEGORIES:a , b,c\nORG:Acme; Sons ; Sales"},
      {"2.1 quoted-printable UTF-8 with soft breaks, a soft break before a space", "2.1",
       "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\r\n=C3=BCrgen\r\n"
       "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:line one=0D=0Aline=\r\n two=\r\n\r\n",
       "N:Müller ; Jürgen\nNOTE:line one\nline two"},
      {"2.1 charsets: ISO-8859-1, windows-1252 through iconv, bare QUOTED-PRINTABLE", "2.1",
       "FN;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:J=F6rg =E9\r\nNOTE;CHARSET=windows-1252;ENCODING=QUOTED-PRINTABLE:=80 5\r\n"
       "ORG;CHARSET=iso-8859-1:Caf\xe9\r\n",
       "FN:Jörg é\nNOTE:€ 5\nORG:Café"},
      {"a byte that begins no UTF-8 character is ISO-8859-1", "3.0", "FN:Ren\xe9 \xc3\xa9\r\n", "FN:René é"},
      {"groups with labels, RELATED", "4.0",
       "item1.TEL;VALUE=text:555-0110\r\nitem1.X-ABLabel:Chen\r\nRELATED;TYPE=contact:Chen\r\n",
       "item1.TEL;VALUE=TEXT:555-0110\nitem1.X-ABLABEL:Chen\nRELATED;TYPE=CONTACT:Chen"},
      {"TYPE in every spelling is one list", "3.0",
       "TEL;TYPE=work,voice:1\r\nTEL;TYPE=WORK;TYPE=VOICE:2\r\nTEL;WORK;VOICE:3\r\nTEL;TYPE=\"work,voice\":4\r\n"
       "TEL;type=Work;Type=work;voice:5\r\n",
       "TEL;TYPE=WORK;TYPE=VOICE:1\nTEL;TYPE=WORK;TYPE=VOICE:2\nTEL;TYPE=WORK;TYPE=VOICE:3\n"
       "TEL;TYPE=WORK;TYPE=VOICE:4\nTEL;TYPE=WORK;TYPE=VOICE:5"},
      {"PREF as 2.1, 3.0 and 4.0 write it", "3.0",
       "TEL;CELL;PREF:1\r\nTEL;TYPE=cell,pref:2\r\nTEL;TYPE=cell;PREF=1:3\r\nEMAIL;PREF=250:4\r\n",
       "TEL;TYPE=CELL;pref=1:1\nTEL;TYPE=CELL;pref=1:2\nTEL;TYPE=CELL;pref=1:3\nEMAIL;pref=100:4"},
      {"names and parameters in any case, other parameters kept", "4.0",
       "fn;language=de:Jörg\r\nitem2.x-abLabel:_$!<Mobile>!$_\r\nEMAIL;PID=1.1;X-Foo=\"a;b:c\":j@x.de\r\n"
       "NOTE;X-LABEL=Line^nTwo^^^':x\r\n",
       "FN;LANGUAGE=de:Jörg\nitem2.X-ABLABEL:_$!<Mobile>!$_\nEMAIL;PID=1.1;X-FOO=a;b:c:j@x.de\n"
       "NOTE;X-LABEL=Line\nTwo^\":x"},
      {"base64 values, 3.0 folded and 2.1 ending in an empty line", "3.0",
       "PHOTO;ENCODING=b;TYPE=JPEG:/9j/\r\n 4AAQ\r\n SkZJ==\r\nX-Thing:1\r\n",
       "PHOTO;TYPE=JPEG:/9j/4AAQSkZJ==\nX-THING:1"},
      {"2.1 base64 lines without the fold's space", "2.1",
       "PHOTO;ENCODING=BASE64;TYPE=GIF:\r\n    R0lGODdh\r\n    AQABAIAA\r\nAAAA\r\n\r\nTEL;HOME:5\r\n",
       "PHOTO;TYPE=GIF:R0lGODdhAQABAIAAAAAA\nTEL;TYPE=HOME:5"},
      {"a line that is no property is passed over, PRODID and X- are kept", "3.0",
       "this line has no colon\r\nPRODID:-//Some//Phone\r\nX-CUSTOM;X-P=1:kept\r\n",
       "PRODID:-//Some//Phone\nX-CUSTOM;X-P=1:kept"},
  };
  for (const Case& c : cases) {
    std::string shown = "@1 v" + std::to_string(c.version == "2.1" ? 21 : c.version == "3.0" ? 30 : 40) + "\n" + c.shown;
    std::vector<std::string> cards = ReadAll(Card(c.version, c.lines));
    // An assertion that ends the test, because cards[0] is read next.
    ASSERT_EQ(cards.size(), 1u) << c.what;
    EXPECT_EQ(cards[0], shown) << c.what;
    // Read through a source in small pieces, the same.
    EXPECT_EQ(ReadAll(Card(c.version, c.lines), 3), cards) << c.what;
  }
}

TEST(VcardReaderTest, ReadsEveryCardOfAStreamAndSaysWhichItRefuses) {
  std::string many;
  // The NOTE lines alone are one more than a card may have, so the card is refused whatever else
  // counts as a property.
  for (size_t i = 0; i < kVcardMaxProperties + 1; ++i) many += "NOTE:" + std::to_string(i) + "\r\n";
  // Longer than the card may be, and than the reader's buffer.
  std::string longValue = "NOTE:" + std::string(kVcardMaxBytes + 70000, 'x') + "\r\n";
  // Each refused or unfinished card but the last is followed by another card, which shows that
  // reading goes on at the right place. The card inside AGENT must neither show its FN:Inner nor
  // end the outer card with its END:VCARD, so FN:B still belongs to the outer one. The card with
  // FN:D has no end, and the BEGIN that cuts it short must still open the card with FN:E.
  std::string stream = "junk before\r\n" + Card("3.0", "FN:A\r\n") + "\r\n" + Card("3.0", many) +
                       Card("3.0", longValue) + Card("2.1", "AGENT:\r\nBEGIN:VCARD\r\nFN:Inner\r\nEND:VCARD\r\nFN:B\r\n") +
                       "begin:vcard\nversion:4.0\nfn:C\nend:vcard\n" + "BEGIN:VCARD\r\nFN:D\r\n" + Card("3.0", "FN:E\r\n") +
                       "BEGIN:VCARD\r\nFN:F\r\n";
  const std::vector<std::string> expected = {
      "@2 v30\nFN:A",
      "@7 v30 larger than the reader takes (1 MiB of lines, 1024 properties)",
      "@1035 v30 larger than the reader takes (1 MiB of lines, 1024 properties)",
      "@1039 v21\nAGENT:\nFN:B",
      "@1047 v40\nFN:C",
      "@1051 v0 not finished: no END:VCARD",
      "@1053 v30\nFN:E",
      "@1057 v0 not finished: no END:VCARD",
  };
  EXPECT_EQ(ReadAll(stream), expected);
  // A source that gives a few bytes at a time, and a line longer than the
  // reader's buffer: the same cards.
  EXPECT_EQ(ReadAll(stream, 1000), expected);
  // A byte order mark before the first card.
  EXPECT_EQ(ReadAll("\xEF\xBB\xBF" + Card("3.0", "FN:A\r\n")), std::vector<std::string>{"@1 v30\nFN:A"});
}

// Cards written again by another program: equal when they say the same.
TEST(VcardReaderTest, DigestIsWhatTheCardSays) {
  // Two TEL properties, one told apart by its types and the other by its group and label, so that
  // a label or a type moving from one to the other can be seen in the digest.
  const std::string base = Card("3.0",
                                "PRODID:-//numbrix\r\nUID:u1\r\nFN:Mary Baker\r\nN:Baker;Mary;;;\r\n"
                                "TEL;TYPE=WORK,VOICE:555-0101\r\nitem1.TEL:555-0110\r\nitem1.X-ABLabel:Chen\r\n"
                                "EMAIL;TYPE=INTERNET,PREF:m@x.org\r\nNOTE:a\\, b\r\n");
  // The changed cards are made by searching `base` for a piece of text. If `base` loses that text,
  // find returns npos and replace or insert throws, so such a row cannot pass by comparing an
  // unchanged card. Note that the second row writes N without the trailing empty components and
  // still has to be equal.
  struct Case {
    const char* what;
    std::string card;
    bool same;
  } cases[] = {
      {"itself", base, true},
      {"another order, names in another case, folds, LF line ends, PRODID and REV",
       "BEGIN:VCARD\nVERSION:3.0\nitem1.x-ablabel:Chen\nemail;type=pref;type=internet:m@x.org\nUID:u1\n"
       "PRODID:-//Server//EN\nREV:20261231T000000Z\nn:Baker;Mary\nnote:a\\,\n  b\nITEM1.tel:555-\n 0110\n"
       "FN:Mary Baker\nTEL;VOICE;WORK:555-0101\nEND:VCARD\n",
       true},
      {"the group renamed, 4.0's PREF=1", Card("4.0",
       "UID:u1\r\nFN:Mary Baker\r\nN:Baker;Mary;;;\r\nTEL;TYPE=work,voice:555-0101\r\nitem7.TEL:555-0110\r\n"
       "item7.X-ABLabel:Chen\r\nEMAIL;PREF=1;TYPE=INTERNET:m@x.org\r\nNOTE:a\\, b\r\n"), true},
      {"2.1 with quoted-printable", Card("2.1",
       "UID:u1\r\nFN:Mary Baker\r\nN:Baker;Mary;;;\r\nTEL;WORK;VOICE:555-0101\r\nitem1.TEL:555-0110\r\n"
       "item1.X-ABLabel;ENCODING=QUOTED-PRINTABLE:=43hen\r\nEMAIL;INTERNET;PREF:m@x.org\r\nNOTE:a\\, b\r\n"), true},
      {"a number changed", [&] { std::string s = base; s.replace(s.find("555-0101"), 8, "555-0102"); return s; }(), false},
      {"a value's letter case", [&] { std::string s = base; s.replace(s.find("Chen"), 4, "CHEN"); return s; }(), false},
      {"a type changed", [&] { std::string s = base; s.replace(s.find("WORK,VOICE"), 10, "HOME,VOICE"); return s; }(), false},
      {"the label moved to the other number", Card("3.0",
       "UID:u1\r\nFN:Mary Baker\r\nN:Baker;Mary;;;\r\nitem1.TEL;TYPE=WORK,VOICE:555-0101\r\nTEL:555-0110\r\n"
       "item1.X-ABLabel:Chen\r\nEMAIL;TYPE=INTERNET,PREF:m@x.org\r\nNOTE:a\\, b\r\n"), false},
      {"a property added", [&] { std::string s = base; s.insert(s.find("END:"), "BDAY:1970-01-01\r\n"); return s; }(), false},
      {"the preference dropped", [&] { std::string s = base; s.replace(s.find(",PREF"), 5, ""); return s; }(), false},
      {"an escaped comma made a separator", [&] { std::string s = base; s.replace(s.find("N:Baker;"), 8, "N:Baker,"); return s; }(), false},
  };
  static Reader r;
  auto digest = [&](const std::string& text) {
    StartVcardReader(*r.reader, B(text));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a digest.
    EXPECT_EQ(ReadVcard(*r.reader, *r.card), VcardStatus::kCard);
    return DigestVcard(*r.card);
  };
  const VcardDigest want = digest(base);
  // Compared with `same`, so a digest that misses a change fails just as one that sees a change
  // where there is none.
  for (const Case& c : cases) EXPECT_EQ(digest(c.card) == want, c.same) << c.what;
}

// The card numbrix-export writes for a record of code page 850 with texts
// that need escapes, quoted-printable and folds.
std::string ExportedCard(CardVersion version) {
  // The page is loaded once, in the initializer of `loaded`, and serves the later calls as well.
  static CodePage page;
  static bool loaded = LoadCodePage(850, page);
  EXPECT_TRUE(loaded);
  static TextDecoder decoder;
  decoder.page = &page;
  // The length comes from strlen, so a text must hold no zero byte. The span does not own its
  // bytes: literals last as long as the program, and `notes` is static for the same reason.
  auto T = [](const char* s) { return ByteSpan(reinterpret_cast<const uint8_t*>(s), std::strlen(s)); };
  static const std::string notes(100, 'n');
  Contact c;
  // Texts are bytes of code page 850: \x9a is Ü, \x81 ü, \x84 ä, \x94 ö and \xf5 §. A \x escape
  // takes every hex digit that follows it, so the next letter must not be one from a to f.
  c.indexHeading = T("M\x9aLLER");
  c.nameHeading = T("J\x81rgen M\x81ller");
  c.fields[kFirstNameField] = T("J\x81rgen");
  c.fields[kLastNameField] = T("M\x81ller");
  // Holds both characters that can part a value, and has to come back as one component.
  c.fields[kCompanyField] = T("Acme; Sons, Ltd.");
  c.fields[kPhoneField] = T("555-0101");
  c.fields[kExtnField] = T("12");
  // These two fields come back as the second TEL, 555-0110, and the X-ABLABEL in its group.
  c.fields[16] = T("Chen \x84");
  c.fields[17] = T("555-0110");
  c.fields[kStreetField] = T("1 Elm St\\Apt 4");
  c.fields[kCityField] = T("K\x94ln");
  c.fields[kNotesField] = T(notes.c_str());
  // The CR LF inside the note has to come back as a single line feed.
  c.note = T("Call after six\r\nBring the files \xf5");
  c.book = "PHONE.ADR";
  static uint8_t bytes[1 << 16];
  // The callback aborts when called, so the whole card has to stay in `bytes`, from which the
  // string below is copied. The copy matters, as the next call writes over the same static buffer.
  ByteOut out{bytes, sizeof bytes, 0, [](ByteOut&) { std::abort(); }, nullptr};
  ExportSink sink{&out, &decoder, true, false};
  WriteVcard(version, sink, c);
  return std::string(reinterpret_cast<char*>(bytes), out.used);
}

// What numbrix-export writes, in every version, reads back to the record's texts.
TEST(VcardReaderTest, ReadsBackWhatTheExportWrites) {
  for (CardVersion version : {CardVersion::k21, CardVersion::k30, CardVersion::k40}) {
    std::vector<std::string> cards = ReadAll(ExportedCard(version));
    ASSERT_EQ(cards.size(), 1u);
    const std::string& card = cards[0];
    SCOPED_TRACE(card);
    // Each text starts with a line feed so that it matches only at the start of a property; the
    // head line before the first property makes this work there too. N and ADR are given without
    // their last components.
    for (const char* want : {"\nFN:Jürgen Müller\n", "\nN:Müller ; Jürgen ; ", "\nORG:Acme; Sons, Ltd.\n",
                             "555-0101 ext. 12\n", "\nitem1.X-ABLABEL:Chen ä\n",
                             "\nADR;TYPE=WORK: ;  ; 1 Elm St\\Apt 4 ; Köln ; ",
                             "\nX-NUMBRIX-INDEX-HEADING:MÜLLER\n"})
      EXPECT_NE(card.find(want), std::string::npos) << want;
    // Two texts of the record in one NOTE: the notes field, then the free note on lines of its
    // own.
    EXPECT_NE(card.find("\nNOTE:" + std::string(100, 'n') + "\nCall after six\nBring the files §"), std::string::npos);
    // The contact person's number and the label that names them.
    static Reader r;
    // Kept in a named string because the reader works on a span of it through all the checks
    // below.
    const std::string text = ExportedCard(version);
    StartVcardReader(*r.reader, B(text));
    ASSERT_EQ(ReadVcard(*r.reader, *r.card), VcardStatus::kCard);
    const VcardCard& read = *r.card;
    uint32_t tel = FindProperty(read, "TEL");
    ASSERT_LT(tel, read.propertyCount);
    // The first number belongs to the contact itself and has no label; propertyCount is the answer
    // for "none".
    EXPECT_EQ(FindInGroup(read, read.properties[tel], "X-ABLABEL"), read.propertyCount);
    // The search goes on after the first hit; starting at `tel` itself would find the same
    // property again.
    tel = FindProperty(read, "TEL", tel + 1);
    ASSERT_LT(tel, read.propertyCount);
    EXPECT_EQ(ValuePart(read, read.properties[tel], 0), "555-0110");
    EXPECT_TRUE(HasType(read, read.properties[tel], "X-EVOLUTION-ASSISTANT"));
    uint32_t label = FindInGroup(read, read.properties[tel], "X-ABLABEL");
    // Checked before use, since propertyCount is what a failed search returns and is no index of a
    // property in the card.
    ASSERT_LT(label, read.propertyCount);
    EXPECT_EQ(ValuePart(read, read.properties[label], 0), "Chen ä");
  }
}

// Debian's python3 running `script` with the file of `input` as argv[1]:
// its standard output, or nothing when python3 or vobject is missing.
std::string Python(const std::string& script, const std::string& input) {
  // An array and not a pointer to a literal, because mkstemp writes the final name over the X's.
  char path[] = "/tmp/numbrix-vcard-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  // The stream takes over the descriptor, so fclose closes both; it also flushes the input before
  // python3 opens the file.
  FILE* f = fdopen(fd, "wb");
  fwrite(input.data(), 1, input.size(), f);
  fclose(f);
  // The quoted 'EOF' keeps the shell from expanding anything in the script, and the double quotes
  // around $(...) pass it on as one argument. A script must therefore have no line that is just
  // EOF. Error output is dropped, so a missing module prints no traceback into the test's log.
  std::string command = "/usr/bin/python3 -c \"$(cat <<'EOF'\n" + script + "\nEOF\n)\" " + path + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char chunk[4096];
  for (size_t n; pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  // pclose waits for the shell to finish, so the file is removed only after the script is done
  // with it. An exit status other than 0 discards the output read so far, since half a card would
  // be misleading.
  bool ok = pipe && pclose(pipe) == 0;
  unlink(path);
  return ok ? text : std::string();
}

// Cards that Debian's python3-vobject serializes and that khard makes from
// its contact template, read back.
TEST(VcardReaderTest, ReadsCardsOfOtherWriters) {
  const char* vobjectScript = R"(
import vobject
c = vobject.vCard()
c.add('fn').value = 'Zoë Ñandú, Jr.'
c.add('n').value = vobject.vcard.Name(family='Ñandú', given='Zoë', additional=['Ann', 'Jo'])
t = c.add('tel'); t.value = '+1 555 0101'; t.type_param = ['WORK', 'VOICE']
e = c.add('email'); e.value = 'z@x.org'; e.type_param = 'INTERNET'
c.add('note').value = 'line one\nline two; with, marks\\ and ' + 'x' * 90
a = c.add('adr'); a.value = vobject.vcard.Address(street='1 Elm; Apt 2', city='Köln', code='50667')
l = c.add('x-ablabel'); l.value = 'Chen'; l.group = 'item1'
p = c.add('tel'); p.value = '555-0110'; p.group = 'item1'
c.add('categories').value = ['friends', 'a,b']
print(c.serialize(), end='')
)";
  // Reads the wanted version from the input file. HOME and XDG_CONFIG_HOME point into a temporary
  // directory, so the user's own khard settings and address books stay out of it, and /bin/true as
  // the editor returns at once. With check=True a failing khard makes the script fail too.
  const char* khardScript = R"(
import glob, os, shutil, subprocess, sys, tempfile
d = tempfile.mkdtemp()
for version in [open(sys.argv[1]).read()]:
    book = os.path.join(d, version)
    os.mkdir(book)
    conf = os.path.join(d, 'k.conf')
    open(conf, 'w').write(f'[addressbooks]\n[[b]]\npath = {book}\n[general]\neditor = /bin/true\n'
                          f'merge_editor = /bin/true\n[vcard]\npreferred_version = {version}\n')
    template = ('Formatted name : Zoë Ñandú\nFirst name : Zoë\nLast name : Ñandú\nBirthday : 1970-01-02\n'
                'Organisation : Acme, Ltd.\nPhone :\n    work : +1 555 0101\n    cell : 555 0102\n'
                'Email :\n    home : z@x.org\nCategories :\n    - friends\n    - golf\n'
                'Note : |\n    line one\n    line two; with, marks\n')
    subprocess.run(['khard', '-c', conf, 'new', '-a', 'b'], input=template.encode(), check=True,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, HOME=d, XDG_CONFIG_HOME=d))
    for card in glob.glob(os.path.join(book, '*.vcf')):
        sys.stdout.write(open(card, newline='').read())
shutil.rmtree(d)
)";
  // `input` becomes the script's file: the vobject script does not open it, the khard script takes
  // the version from it. For 4.0 the numbers are expected with VALUE=URI and their "tel:" still in
  // the value, as the reader does not interpret it.
  struct Case {
    const char* writer;
    const char* script;
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"python3-vobject", vobjectScript, "",
       {"\nFN:Zoë Ñandú, Jr.\n", "\nN:Ñandú ; Zoë ; Ann , Jo ;  ; \n", "\nTEL;TYPE=WORK;TYPE=VOICE:+1 555 0101\n",
        "\nEMAIL;TYPE=INTERNET:z@x.org\n", "\nADR: ;  ; 1 Elm; Apt 2 ; Köln ;  ; 50667 ; \n",
        "\nitem1.X-ABLABEL:Chen\n", "\nitem1.TEL:555-0110\n", "\nCATEGORIES:friends , a,b\n",
        "\nNOTE:line one\nline two; with, marks\\ and " + std::string(90, 'x') + "\n"}},
      {"khard", khardScript, "3.0",
       {"\nFN:Zoë Ñandú\n", "\nN:Ñandú ; Zoë ;  ;  ; \n", "\nTEL;TYPE=WORK:+1 555 0101\n",
        "\nTEL;TYPE=CELL:555 0102\n", "\nEMAIL;TYPE=HOME:z@x.org\n", "\nORG:Acme, Ltd.\n", "\nBDAY:1970-01-02\n",
        "\nCATEGORIES:friends , golf\n", "\nNOTE:line one\nline two; with, marks\n"}},
      {"khard", khardScript, "4.0",
       {"\nFN:Zoë Ñandú\n", "\nTEL;TYPE=WORK;VALUE=URI:tel:+1 555 0101\n", "\nTEL;TYPE=CELL;VALUE=URI:tel:555 0102\n",
        "\nORG:Acme, Ltd.\n", "\nBDAY:19700102\n", "\nCATEGORIES:friends , golf\n",
        "\nNOTE:line one\nline two; with, marks\n"}},
  };
  for (const Case& c : cases) {
    std::string text = Python(c.script, c.input);
    // An empty text stands for any failure of the script, and then only this writer is passed
    // over.
    if (text.empty()) {
      std::printf("%s is not installed: its cards are not tried\n", c.writer);
      continue;
    }
    std::vector<std::string> cards = ReadAll(text);
    ASSERT_EQ(cards.size(), 1u) << c.writer << "\n" << text;
    // The added line feed lets a wanted text that ends in one match the card's last property as
    // well.
    const std::string card = cards[0] + "\n";
    for (const std::string& want : c.lines)
      EXPECT_NE(card.find(want), std::string::npos) << c.writer << " " << c.input << ": " << want << card;
  }
}

// The export's card written again by python3-vobject in its own form (its
// property order, folds and parameter spelling): no edit, until it changes
// a value.
TEST(VcardReaderTest, DigestHoldsAcrossAnotherWritersForm) {
  // Prints the card twice, first as vobject spells it and then with one digit changed, so a single
  // run gives both the equal and the different card.
  const char* script = R"(
import sys, vobject
c = vobject.readOne(open(sys.argv[1], newline='').read())
print(c.serialize(), end='')
for t in c.contents['tel']:
    if t.value == '555-0110': t.value = '555-0111'
print(c.serialize(), end='')
)";
  static Reader r;
  auto digests = [&](const std::string& text) {
    std::vector<VcardDigest> all;
    // The reading loop below stops at the first status that is not kCard, a refused card included;
    // the size checks further down catch a card lost that way.
    StartVcardReader(*r.reader, B(text));
    while (ReadVcard(*r.reader, *r.card) == VcardStatus::kCard) all.push_back(DigestVcard(*r.card));
    return all;
  };
  for (CardVersion version : {CardVersion::k30, CardVersion::k40}) {
    const std::string card = ExportedCard(version);
    std::string again = Python(script, card);
    if (again.empty()) GTEST_SKIP() << "python3-vobject is not installed";
    // Were the text unchanged, equal digests would prove nothing about another writer's form.
    ASSERT_NE(again.substr(0, card.size()), card) << "vobject wrote the card as it was";
    std::vector<VcardDigest> was = digests(card), now = digests(again);
    ASSERT_EQ(was.size(), 1u);
    ASSERT_EQ(now.size(), 2u) << again;
    EXPECT_EQ(now[0], was[0]) << again;
    // 555-0110 has become 555-0111, and that alone must change the digest.
    EXPECT_NE(now[1], was[0]);
  }
}

}  // namespace
