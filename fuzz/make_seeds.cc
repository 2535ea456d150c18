// Writes the seed corpora of the fuzz targets, made by the test fixture's
// phonebook builder: `fuzz_make_seeds fuzz/corpus` rewrites the seed files
// (seed-*) and leaves every other file of the corpora, the findings, alone.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sync/state_test_support.h"
#include "tests/fixture/damaged_books.h"
#include "tests/fixture/phonebook_builder.h"

namespace {

std::filesystem::path root;

void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  std::filesystem::path dir = root / target;
  std::filesystem::create_directories(dir);
  std::ofstream(dir / ("seed-" + name), std::ios::binary) << bytes;
}

std::string Selector(int row) { return std::string(1, static_cast<char>(row)); }

std::string Split(const std::string& a, const std::string& b) {
  std::string split;
  split += static_cast<char>(a.size() & 0xFF);
  split += static_cast<char>(a.size() >> 8);
  return split + a + b;
}

std::vector<FixtureRecord> SampleRecords() {
  FixtureRecord adams;
  adams.index = "ADAMS";
  adams.name = "John Adams";
  adams.phone = "555-0101";
  adams.fields = {{2, "John"}, {3, "Adams"}, {4, "555-0101 ext 4"}, {6, "Acme"},
                  {10, "12 Main St\rApt 4"}, {12, "02134"}, {13, "Boston"}, {14, "MA"}};
  adams.note = "Call after six\r\nBring the files";
  FixtureRecord baker;
  baker.index = "baker";
  baker.name = "mary ann baker";
  baker.leadByte = 'A';
  baker.fields = {{1, "baker"}, {2, "mary ann"}, {3, "baker"}, {10, "1 Elm"}, {13, "new york"}};
  FixtureRecord cook;
  cook.index = "COOK";
  cook.name = "O'brien-smith  jr";
  cook.item4 = "\x01\x02\x03";
  cook.shortEmptyNote = true;
  cook.fields = {{0, "skip"}, {30, "hi"}, {3, "Cook"}, {7, "tx"}, {7, "ty"}, {4, ""}};
  return {adams, baker, cook};
}

std::vector<FixtureRecord> OddRecords() {
  FixtureRecord longOne;
  longOne.index = std::string(15, 'I');
  longOne.name = std::string(300, 'n');
  longOne.phone = "\r";
  std::string note(78, 'x');
  longOne.note = note + "\r\n" + std::string(30, 'y');
  longOne.fields = {{3, "Last"}, {10, std::string(254, 's') + "\r"}, {6, "Co"}};
  FixtureRecord raw;
  raw.index = "raw";
  raw.rawAddress = std::string("\x05\x03no zero at the end", 20);
  raw.rawNote = "123456";
  // A text that ends in a space, then an empty entry of tag 0, then an entry
  // whose tag is a letter: a scan for word starts must not take it for text.
  FixtureRecord tags;
  tags.index = "tags";
  tags.rawAddress = std::string("x\x02" "a \0\0\0" "abc", 10);
  return {longOne, raw, tags};
}

// Sync states: none, one, cards of the program and of a phone, repeated
// headings and headings whose keys collide, and a state spanning blocks.
void SyncStateSeeds() {
  const std::string ours = "numbrix-PHONE.ADR-000000000000000a", ourCard = "numbrix-PHONE.ADR-000000000000000a.vcf";
  std::vector<std::pair<std::string, std::vector<TestEntry>>> states = {
      {"empty", {}},
      {"one", {{10, 1, 0xAAAA, 0x1111, 1, ourCard, ours}}},
      {"mixed", {{10, 1, 0xAAAA, 0x1111, 1, ourCard, ours},
                 {20, 5, 0xBBBB, 0x2222, 1, "5f1c-phone-made.vcf", "urn:uuid:5f1c"},
                 {20, 5, 0xCCCC, 0x3333, 2, "r2.vcf", "numbrix-PHONE.ADR-0000000000000014-2"},
                 {20, 9, 0xDDDD, 0x4444, 3, "r3.vcf", "numbrix-PHONE.ADR-0000000000000014-3"}}},
  };
  std::vector<TestEntry> many;
  for (uint64_t i = 0; i < 1500; ++i) {
    std::string card = std::to_string(i);
    card.append(".vcf");
    many.push_back({i * 3, i, i, i, 1, card, "u"});
  }
  states.push_back({"blocks", many});
  for (const auto& [name, entries] : states) {
    std::string bytes;
    if (MakeState(TestHead(), entries, bytes)) std::abort();
    Seed("sync_state", name, bytes);
  }
}

}  // namespace

// The label renderer's module check: an ELF header of this machine's kind
// and one loaded segment that runs past the file, and bytes of no library.
void LabelModuleSeeds() {
  std::string elf(64 + 56, '\0');
  const char ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  elf.replace(0, sizeof ident, ident, sizeof ident);
  auto put = [&elf](size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) elf[at + i] = static_cast<char>(value >> (8 * i));
  };
  put(16, 3, 2);        // e_type ET_DYN
  put(18, 62, 2);       // e_machine x86-64
  put(32, 64, 8);       // e_phoff
  put(54, 56, 2);       // e_phentsize
  put(56, 1, 2);        // e_phnum
  put(64, 1, 4);        // p_type PT_LOAD
  put(64 + 32, 4096, 8);  // p_filesz
  Seed("label_module", "elf-cut-short", elf);
  Seed("label_module", "not-elf", "not a library\n");
}

// numbrix's command lines, each a seed.
void CommandLineSeeds() {
  const char* lines[] = {
      "", "?", "/?", "A.ADR", "A.ADR /L5'able''baker'#3", "A.ADR /DC", "A.ADR B.ADR C.ADR",
      "A.ADR /CU6", "PHONE /CU", "A.ADR 'new york'", "A.ADR #65537", "A.ADR /CX", "A.ADR /NL",
      "A B C D E F", "A.ADR B.ADR A.ADR", "A.ADR /LN2147483648",
      "A.ADR /DX lopez 'a' 'san~francisco'", "--plain --codepage 850 A.ADR -D --help",
  };
  int n = 0;
  for (const char* line : lines) Seed("command_line", std::to_string(n++), line);
}

// The composer's edits of the sample records and of odd ones.
void ComposerSeeds(const std::string& cutInNote) {
  // The composer's: what to change, two field numbers, a value, records.
  auto edit = [](int what, int fieldA, int fieldB, const std::string& value, const std::vector<FixtureRecord>& records) {
    std::string bytes{static_cast<char>(what), static_cast<char>(fieldA), static_cast<char>(fieldB),
                      static_cast<char>(value.size() & 0xFF), static_cast<char>(value.size() >> 8)};
    bytes += value;
    for (const FixtureRecord& r : records) bytes += BuildRecord(r);
    return bytes;
  };
  const std::vector<FixtureRecord> samples = SampleRecords();
  const std::vector<FixtureRecord> oddRecords = OddRecords();
  std::vector<FixtureRecord> tail = samples;
  tail[0].extraItems = {"seventh"};
  tail[0].pastItems = "past";
  tail[0].trailer = "TRLR";
  FixtureRecord full = samples[0];  // an address item of 3856 bytes
  full.fields.clear();
  for (int tag = 1; tag <= 15; ++tag) full.fields.push_back({tag, std::string(255, static_cast<char>('a' + tag))});
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"address-full", edit(16 | 32, 24, 20, std::string(255, 'z'), {full, samples[1]})},
      {"nothing", edit(0, 0, 0, "", samples)},
      {"headings", edit(7, 0, 0, "NEW HEADING", samples)},
      {"note", edit(8, 0, 0, "a note\r\nof two lines", samples)},
      {"note-on-short", edit(8, 0, 0, "note", {samples[2], samples[0]})},
      {"field-replaced", edit(16 | 32, 3, 2, "Newname", samples)},
      {"field-added", edit(16 | 32, 9, 24, "someone@example.org", samples)},
      {"field-emptied", edit(16, 13, 0, "", samples)},
      {"duplicate-tag", edit(16, 7, 0, "", {samples[2], samples[1]})},
      {"odd-address", edit(16 | 32, 12, 14, "Oslo", oddRecords)},
      {"unterminated", edit(16, 2, 0, "Kim", {oddRecords[1], oddRecords[2]})},
      {"tail-kept", edit(1 | 16, 6, 0, "Acme Two", tail)},
      {"too-long", edit(2 | 16, 10, 0, std::string(300, 'x'), samples)},
      {"zero-byte", edit(16, 5, 0, std::string("1\0" "2", 3), samples)},
      {"cut-short", edit(1, 0, 0, "X", {}) + cutInNote.substr(BuildPhonebook({}).size())},
  };
  for (const auto& [name, bytes] : edits) Seed("composer", name, bytes);
}

// vCards for the reader and for the way back.
void CardSeeds() {
  // Cards as clients write them; the first byte is the source's piece size.
  const std::pair<const char*, std::string> cards[] = {
      {"3.0-folded", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mary Ann\r\n  Baker\r\nN:Baker;Mary;Ann,Jo;;\r\n"
                     "item1.TEL;TYPE=work,voice;TYPE=pref:555\r\nitem1.X-ABLabel:Chen\r\nNOTE:a\\nb\\, c\\; d\\\\\r\n"
                     "PHOTO;ENCODING=b;TYPE=JPEG:/9j/\r\n 4AAQ==\r\nEND:VCARD\r\n"},
      {"2.1-quoted", "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\n=C3=BCrgen\n"
                     "FN;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:J=F6rg\nNOTE;CHARSET=windows-1252;QUOTED-PRINTABLE:=80=\n\n"
                     "TEL;WORK;VOICE;PREF:1\nPHOTO;ENCODING=BASE64;TYPE=GIF:\n  R0lG\nODdh\n\nAGENT:\nBEGIN:VCARD\n"
                     "FN:In\nEND:VCARD\nEND:VCARD\n"},
      {"4.0-two-cards", "x\r\nbegin:vcard\r\nversion:4.0\r\nfn;language=de:J\xc3\xb6rg\r\nRELATED;TYPE=contact:Chen\r\n"
                        "EMAIL;PREF=1;X-A=\"a;b:c\";X-L=L^nT^^^':j@x\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:\xe9\r\n"},
  };
  for (const auto& [name, text] : cards) {
    Seed("vcard_reader", std::string(name) + "-whole", std::string(1, '\0') + text);
    Seed("vcard_reader", std::string(name) + "-pieces", std::string(1, '\x06') + text);
  }
  // The same cards and one as the export writes it, for the way back; the
  // first byte chooses the code page and transliteration.
  for (const auto& [name, text] : cards) Seed("mapping_back", name, std::string(1, '\0') + text);
  Seed("mapping_back", "exported-translit",
       std::string(1, '\x02') +
           "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:numbrix-P-1\r\nFN:Dr. Alan Hughes\r\nN:Hughes;Alan;;Dr.;\r\n"
           "ORG:Caf\xc3\xa9 \xe2\x82\xac\r\nTEL;TYPE=WORK,VOICE:555-0101 ext. 12\r\nitem1.TEL;TYPE=WORK,VOICE:555-0110\r\n"
           "item1.X-ABLabel:Chen\r\nNOTE:First\\nSecond\r\nX-NUMBRIX-NAME-HEADING:Dr. Alan Hughes\r\n"
           "X-NUMBRIX-NOTES:First\r\nX-NUMBRIX-PHONE:555-0101\r\nX-NUMBRIX-EXTN:12\r\nEND:VCARD\r\n");
}

// CSV tables for the reader.
void TableSeeds() {
  // CSV as the export writes it and as a spreadsheet saves it; the first
  // byte is the source's piece size.
  const std::pair<const char*, std::string> tables[] = {
      {"numbrix", "\xEF\xBB\xBFIndex,First Name,Last Name,Phone,Note Text,Name Heading,UID\r\n"
                  "ADAMS,John,Adams,'=555,\"two\r\nlines, \"\"quoted\"\"\",John Adams,numbrix-P-1\r\n"},
      {"semicolon", "UID;Last Name;Phone1;Contact1\nu1;M\xfcller;555;Chen\n\nu2;\"open"},
      {"google", "First Name,Last Name,Phone 1 - Label,Phone 1 - Value,Phone 4 - Label,Phone 4 - Value,"
                 "Relation 1 - Value,Custom Field 1 - Label,Custom Field 1 - Value\r\n"
                 "Ann,Lee,Work,555 ext. 4,Jo,556 ::: 557,Jo,Name Heading,Ann Lee\r\n"},
      {"outlook", "First Name,Last Name,Business Phone,Home Fax,Business Street,Contact1,Phone1\r\n"
                  "Ann,Lee,555,556,1 Main St,Jo,557\r\n"},
  };
  for (const auto& [name, text] : tables) {
    Seed("csv_reader", std::string(name) + "-whole", std::string(1, '\xff') + text);
    Seed("csv_reader", std::string(name) + "-pieces", std::string(1, '\x04') + text);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS-DIRECTORY\n");
    return 2;
  }
  root = argv[1];
  const std::string sample = BuildPhonebook(SampleRecords());
  const std::string odd = BuildPhonebook(OddRecords());
  const std::string header = BuildPhonebook({});
  std::string zeroLength = sample;
  SetInt32At(zeroLength, RecordOffsets(sample)[1], 0);
  std::string itemLengthOne = sample;
  SetUint16At(itemLengthOne, ItemOffset(sample, RecordOffsets(sample)[0], 2), 1);
  const std::string shortTail = WithShortTail(sample, 2);
  const std::string cutInNote = Truncated(sample, ItemOffset(sample, RecordOffsets(sample)[0], 5) + 12);
  std::vector<FixtureRecord> pastSixth = SampleRecords();
  pastSixth[1].pastItems = std::string("\0\0", 2);  // a zero-length seventh item
  const std::string pastSixthItem = BuildPhonebook(pastSixth);
  // The last record with its address item taken out: five items fill it.
  const size_t last = RecordOffsets(sample)[2];
  std::string fiveItems = sample.substr(0, ItemOffset(sample, last, 6)) + sample.substr(sample.size() - 4);
  SetInt32At(fiveItems, last, static_cast<int32_t>(fiveItems.size() - last));
  // Cut right after an item length of 0: the record is cut short, not damaged.
  std::string cutAfterEmpty = Truncated(sample, ItemOffset(sample, last, 4) + 2);
  SetUint16At(cutAfterEmpty, ItemOffset(sample, last, 4), 0);
  const std::vector<std::pair<std::string, std::string>> phonebooks = {
      {"sample", sample},         {"odd", odd},           {"header", header},
      {"zero-length", zeroLength}, {"item-length-1", itemLengthOne},
      {"short-tail", shortTail},  {"cut-in-note", cutInNote},
      {"past-sixth-item", pastSixthItem}, {"five-items", fiveItems},
      {"cut-after-empty-length", cutAfterEmpty}, {"two-bytes", std::string("\4\0", 2)},
  };

  for (const auto& [name, bytes] : phonebooks) Seed("record_walk", name, bytes);
  for (const DamagedBook& book : DamagedBooks()) Seed("repair", book.name, book.bytes);
  for (size_t length : {size_t{2}, size_t{15}, size_t{200}, size_t{301}}) {
    DamagedBook book = CutBook(length);
    Seed("repair", book.name, book.bytes);
  }
  for (const char* target : {"listing", "labels", "dump", "casefix", "invariants"}) {
    for (int row = 0; row < 8; ++row) Seed(target, "sample-" + std::to_string(row), Selector(row) + sample);
    for (const auto& [name, bytes] : phonebooks)
      if (name != "sample") Seed(target, name, Selector(static_cast<int>(name.size())) + bytes);
  }
  Seed("merge", "sample-sample", Split(sample, sample));
  Seed("merge", "sample-header", Split(sample, header));
  Seed("merge", "header-sample", Split(header, sample));
  Seed("merge", "sample-odd", Split(sample, odd));
  Seed("merge", "zero-length-sample", Split(zeroLength, sample));
  Seed("merge", "sample-cut-in-note", Split(sample, cutInNote));
  CommandLineSeeds();
  ComposerSeeds(cutInNote);
  CardSeeds();
  TableSeeds();
  SyncStateSeeds();
  LabelModuleSeeds();
  return 0;
}
