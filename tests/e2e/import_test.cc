// numbrix-import as a user runs it: an address book's files written back
// into a phonebook, the bytes of the files it leaves as the assertions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/fixture/harness.h"
#include "tests/fixture/phonebook_builder.h"
#include "tests/fixture/process.h"

namespace {

const std::string kExport = NUMBRIX_EXPORT;
const std::string kImport = NUMBRIX_IMPORT;

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  ProcessOptions options;
  options.program = program;
  options.args = args;
  options.directory = dir;
  return RunCaptured(options);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Records of every shape the format allows, in the merge's order: bytes
// the program does not interpret (item 4, the note lead-in, the address
// lead byte, unknown tags, items past the sixth, bytes before the trailer,
// the trailer), repeated headings, code-page letters, and a short tail.
std::string GeneratedBook() {
  std::vector<FixtureRecord> records;
  for (int i = 0; i < 40; ++i) {
    FixtureRecord r = Person("P" + std::to_string(1000 + i), i % 3 == 0 ? "call after six\r\nor at noon" : "");
    r.fields.push_back({4, "555-" + std::to_string(2000 + i)});
    if (i % 4 == 1) r.item4 = std::string("\x07\x08\x09", 3), r.leadByte = 0x5A, r.trailer = "TRL1";
    if (i % 5 == 2) r.fields.push_back({30, "unknown tag"}), r.extraItems = {"seventh item"}, r.pastItems = "\x01\x02";
    if (i % 6 == 3) r.noteLeadIn = std::string("\x11\x22\x33\x44\x55\x66", 6);
    if (i % 7 == 4) r.fields.push_back({13, "M\x81nchen"}), r.shortEmptyNote = !r.note;
    records.push_back(r);
    if (i == 10) records.push_back(r);  // a second record of the same headings
  }
  return WithShortTail(BuildPhonebook(records), 2);
}

struct Book {
  const char* name;
  std::string bytes;
};

std::vector<Book> Books() { return {{"sample", ReadFile(NUMBRIX_EXAMPLES "/PHONE.ADR")}, {"generated", GeneratedBook()}}; }

// Every format the import reads: an export of a phonebook imported again
// changes nothing, to the byte, whether written to -o or in place.
TEST(ImportTest, AnUnchangedExportGivesTheSameFile) {
  for (const Book& book : Books()) {
    for (const char* format : {"vcard21", "vcard", "vcard4", "csv", "google-csv", "outlook-csv"}) {
      SCOPED_TRACE(std::string(book.name) + " " + format);
      ScratchDir dir;
      dir.Write("PHONE.ADR", book.bytes);
      ProcessResult exported = RunProgram(kExport, {"-f", format, "-o", "cards", "PHONE.ADR"}, dir.path);
      ASSERT_EQ(exported.exitCode, 0) << exported.err;
      ProcessResult imported = RunProgram(kImport, {"-o", "NEW.ADR", "cards", "PHONE.ADR"}, dir.path);
      ASSERT_EQ(imported.exitCode, 0) << imported.err;
      EXPECT_EQ(dir.Read("NEW.ADR"), book.bytes);
      EXPECT_NE(imported.err.find("0 changed, 0 added"), std::string::npos) << imported.err;
      ProcessResult inPlace = RunProgram(kImport, {"cards", "PHONE.ADR"}, dir.path);
      EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
      EXPECT_EQ(dir.Read("PHONE.ADR"), book.bytes);
      EXPECT_FALSE(dir.Exists("PHONE.BAK"));
    }
  }
}

// A CSV export without its UIDs, which name the book: each line cut at
// its ",numbrix-".
std::string WithoutUids(const std::string& csv) {
  std::string lines;
  for (size_t at = 0; at < csv.size();) {
    size_t end = std::min(csv.find("\r\n", at), csv.size());
    const size_t uid = csv.find(",numbrix-", at);
    lines += csv.substr(at, (uid < end ? uid : end) - at) + "\n";
    at = end + 2;
  }
  return lines;
}

// The sample's Google CSV into an empty phonebook: every text again, the
// headings its custom fields leave out made of the name and phone.
TEST(ImportTest, AGoogleCsvMakesTheSameContactsInAnEmptyPhonebook) {
  ScratchDir dir;
  dir.Write("PHONE.ADR", Books()[0].bytes);
  dir.Write("EMPTY.ADR", BuildPhonebook({}));
  ASSERT_EQ(RunProgram(kExport, {"-f", "google-csv", "-o", "google.csv", "PHONE.ADR"}, dir.path).exitCode, 0);
  ProcessResult imported = RunProgram(kImport, {"-o", "NEW.ADR", "google.csv", "EMPTY.ADR"}, dir.path);
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_NE(imported.err.find("0 changed, 12 added"), std::string::npos) << imported.err;
  ProcessResult made = RunProgram(kExport, {"-f", "csv", "NEW.ADR"}, dir.path);
  ProcessResult sample = RunProgram(kExport, {"-f", "csv", "PHONE.ADR"}, dir.path);
  EXPECT_EQ(WithoutUids(made.out), WithoutUids(sample.out));
}

// A phone's edit of a number (its card written again in its own order,
// with a PHOTO) and two contacts made on the phone.
const char* const kPhoneCards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Phone//EN\r\nN:P1001;Ann;;;\r\nUID:%UID%\r\n"
    "TEL:555-9999\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\nFN:Ann P1001\r\nADR:;;1 Elm St;Springfield;;;\r\n"
    "X-NUMBRIX-NAME-HEADING:P1001 Name\r\nX-NUMBRIX-INDEX:P1001\r\nX-NUMBRIX-PHONE-HEADING:555-2001\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Zoe P1020A\r\nN:P1020A;Zoe;;;\r\nTEL;TYPE=cell:555-0300\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Al A0\r\nN:A0;Al;;;\r\nTEL:555-0301\r\nEND:VCARD\r\n";

struct Edited {
  ScratchDir dir;
  std::string before;
  ProcessResult result;
};

void ImportPhoneCards(Edited& e, const std::vector<std::string>& options) {
  e.before = GeneratedBook();
  e.dir.Write("PHONE.ADR", e.before);
  ProcessResult card = RunProgram(kExport, {"-f", "vcard", "--from", "P1001", "--to", "P1001", "PHONE.ADR"}, e.dir.path);
  const std::string uid = card.out.substr(card.out.find("UID:") + 4, card.out.find('\r', card.out.find("UID:")) -
                                                                          card.out.find("UID:") - 4);
  std::string cards = kPhoneCards;
  cards.replace(cards.find("%UID%"), 5, uid);
  e.dir.Write("phone.vcf", cards);
  std::vector<std::string> args = options;
  args.insert(args.end(), {"phone.vcf", "PHONE.ADR"});
  e.result = RunProgram(kImport, args, e.dir.path);
}

// The index headings of a phonebook in file order, as numbrix lists them.
std::vector<std::string> ListedIndexes(const std::string& dir, const std::string& book) {
  ProcessResult listing = RunProgram(NumbrixPath(), {book}, dir);
  std::vector<std::string> indexes;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.rfind("\xE2\x89\xA1", 0) == 0 ? 3 : 1;  // after the note's mark
    if (line.size() > start && (line[start] == 'P' || line[start] == 'A') && line.find("555-") != std::string::npos)
      indexes.push_back(line.substr(start, line.find(' ', start) - start));
  }
  return indexes;
}

TEST(ImportTest, AnEditKeepsTheRecordsOtherBytesAndNewContactsStandInOrder) {
  Edited e;
  ImportPhoneCards(e, {});
  ASSERT_EQ(e.result.exitCode, 0) << e.result.err;
  EXPECT_NE(e.result.err.find("1 changed, 2 added, 0 unchanged"), std::string::npos) << e.result.err;
  EXPECT_NE(e.result.err.find("no field takes PHOTO"), std::string::npos) << e.result.err;
  EXPECT_EQ(e.dir.Read("PHONE.BAK"), e.before);
  const std::string after = e.dir.Read("PHONE.ADR");
  // The edited record (item 4, lead byte and trailer of its own) has the
  // new number and its own bytes; every other record and the header as they were.
  const std::vector<size_t> offsets = RecordOffsets(e.before);
  const std::string edited = e.before.substr(offsets[1], offsets[2] - offsets[1]);
  EXPECT_EQ(after.find(edited), std::string::npos);
  const size_t at = after.find("555-9999");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(after.rfind(std::string("\x07\x08\x09", 3), at), std::string::npos);
  EXPECT_EQ(after.substr(0, offsets[0]), e.before.substr(0, offsets[0]));
  for (size_t i = 2; i + 1 < offsets.size(); ++i)
    EXPECT_NE(after.find(e.before.substr(offsets[i], offsets[i + 1] - offsets[i])), std::string::npos) << i;
  EXPECT_EQ(after.substr(after.size() - 2), e.before.substr(e.before.size() - 2));  // the short tail
  // The new contacts in the merge's order: A0 first, P1020A after P1020.
  const std::vector<std::string> indexes = ListedIndexes(e.dir.path, "PHONE.ADR");
  ASSERT_EQ(indexes.size(), 43u);
  EXPECT_EQ(indexes[0], "A0");
  EXPECT_EQ(indexes[23], "P1020A");
  EXPECT_EQ(indexes[22], "P1020");
  // Exported again, the phonebook has the edit, and imported again changes nothing.
  ProcessResult again = RunProgram(kExport, {"-o", "again.vcf", "PHONE.ADR"}, e.dir.path);
  ASSERT_EQ(again.exitCode, 0);
  ProcessResult twice = RunProgram(kImport, {"again.vcf", "PHONE.ADR"}, e.dir.path);
  EXPECT_EQ(twice.exitCode, 0);
  EXPECT_NE(twice.err.find("0 changed, 0 added, 43 unchanged"), std::string::npos) << twice.err;
}

// Every numbrix job takes the imported phonebook.
TEST(ImportTest, TheImportedPhonebookGoesThroughEveryJob) {
  Edited e;
  ImportPhoneCards(e, {});
  ASSERT_EQ(e.result.exitCode, 0) << e.result.err;
  for (const std::vector<std::string>& job : std::vector<std::vector<std::string>>{
           {"PHONE.ADR"}, {"PHONE.ADR", "/D"}, {"PHONE.ADR", "/L"}, {"PHONE.ADR", "PHONE.BAK", "MERGED.ADR"},
           {"PHONE.ADR", "UPPER.ADR", "/CU"}}) {
    ProcessResult r = RunProgram(NumbrixPath(), job, e.dir.path);
    EXPECT_EQ(r.exitCode, 0) << job.back() << r.out << r.err;
    EXPECT_EQ(r.out.find("damaged"), std::string::npos) << r.out;
  }
  ProcessResult dump = RunProgram(NumbrixPath(), {"PHONE.ADR", "/D"}, e.dir.path);
  EXPECT_NE(dump.out.find("555-9999"), std::string::npos);
  EXPECT_NE(dump.out.find("Zoe"), std::string::npos);
  // The imported book's 43 records and, of the old book's, the record edited since.
  EXPECT_EQ(ListedIndexes(e.dir.path, "MERGED.ADR").size(), 44u);
}

TEST(ImportTest, ADryRunPrintsEachChangeAndWritesNothing) {
  Edited e;
  ImportPhoneCards(e, {"--dry-run"});
  ASSERT_EQ(e.result.exitCode, 0) << e.result.err;
  EXPECT_NE(e.result.out.find("P1001 Name: Phone: \"555-2001\" \xE2\x86\x92 \"555-9999\"\n"), std::string::npos)
      << e.result.out;
  EXPECT_NE(e.result.out.find("Zoe P1020A: new contact\n"), std::string::npos) << e.result.out;
  EXPECT_EQ(e.dir.Read("PHONE.ADR"), e.before);
  EXPECT_EQ(DirectoryListing(e.dir.path).count("PHONE.BAK"), 0u);

  // A contact's control bytes are escaped in what it prints, its texts'
  // as the export writes them (U+FFFD).
  e.dir.Write("evil.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:R\x1B[2Juiz;Ana;;;\r\nEND:VCARD\r\n");
  ProcessResult evil = RunProgram(kImport, {"--dry-run", "evil.vcf", "PHONE.ADR"}, e.dir.path);
  ASSERT_EQ(evil.exitCode, 0) << evil.err;
  EXPECT_NE(evil.out.find("Ana R\\x1B[2Juiz: new contact\n"), std::string::npos) << evil.out;
  EXPECT_NE(evil.out.find("Ana R\\x1B[2Juiz: Last Name: \"\" \xE2\x86\x92 \"R\uFFFD[2Juiz\"\n"), std::string::npos)
      << evil.out;
  EXPECT_EQ(evil.out.find('\x1B'), std::string::npos) << evil.out;
}

// Text the code page lacks, the output guard and the command line.
TEST(ImportTest, WhatCannotGoInWritesNothing) {
  const std::string card =
      "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Ruiz;Ana;;;\r\nFN:Ana Ruiz\r\nADR:;;;\xC5\x81\xC3\xB3""d\xC5\xBA;;;\r\nEND:VCARD\r\n";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string said;
    bool written;
  } cases[] = {
      {{"ana.vcf", "PHONE.ADR"}, 1, "Ana Ruiz (ana.vcf line 1): City: U+0141 is not in the code page", false},
      {{"--translit", "ana.vcf", "PHONE.ADR"}, 0, "Ana Ruiz: transliterated into the code page: City", true},
      {{"-o", "PHONE.ADR", "ana.vcf", "PHONE.ADR"}, 2, "the output would replace the phonebook 'PHONE.ADR'", false},
      {{"ana.vcf", "ana.vcf"}, 2, "the output would replace the phonebook 'ana.vcf'", false},
      {{"PHONE.ADR"}, 2, "no phonebook given", false},
      {{"--bogus", "ana.vcf", "PHONE.ADR"}, 2, "unknown option '--bogus'", false},
      {{"--dry-run=1", "ana.vcf", "PHONE.ADR"}, 2, "this option takes no argument: '--dry-run=1'", false},
      {{"missing.vcf", "PHONE.ADR"}, 1, "missing.vcf: No such file or directory", false},
      // Control bytes of a name and of a contact's text are escaped.
      {{"no\x1B[2J.vcf", "PHONE.ADR"}, 1, "numbrix-import: no\\x1B[2J.vcf: No such file or directory\n", false},
      {{"evil.vcf", "PHONE.ADR"}, 1, "numbrix-import: E\\x1B[2J\\x07ve Ruiz (evil.vcf line 1): City: U+0141", false},
      {{"--codepage", "99998", "ana.vcf", "PHONE.ADR"}, 2, "unknown code page '99998'", false},
      {{"twice.vcf", "PHONE.ADR"}, 1, "Ann P1010 (twice.vcf line 1): more than one record has this name", false},
      {{"--settle", "ana.vcf"}, 2, "--settle takes the two copies of one card and no other option", false},
      {{"--settle", "evil.vcf", "PHONE.ADR"}, 3,
       "conflict: FN E\\x1B[2J\\x07ve Ruiz: changed on both sides since the last sync", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    ScratchDir dir;
    const std::string before = GeneratedBook();
    dir.Write("PHONE.ADR", before);
    dir.Write("ana.vcf", card);
    dir.Write("evil.vcf", std::regex_replace(card, std::regex("Ana"), "E\x1B[2J\x07ve"));
    dir.Write("twice.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:P1010;Ann;;;\r\nTEL:1\r\nEND:VCARD\r\n");
    ProcessResult r = RunProgram(kImport, c.args, dir.path);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(dir.Read("PHONE.ADR") != before, c.written);
    if (c.written) {
      EXPECT_NE(dir.Read("PHONE.ADR").find("L\xA2""dz"), std::string::npos);
    }
  }
}

// The old phonebook is kept under its name with .BAK, in its extension's
// letter case; --no-backup and -o keep none.
TEST(ImportTest, TheOldPhonebookIsKeptAsBak) {
  const struct {
    std::vector<std::string> options;
    std::string book, backup;
    size_t files;  // in the folder after, the card file too
  } cases[] = {
      {{}, "PHONE.ADR", "PHONE.BAK", 3},
      {{}, "phone.adr", "phone.bak", 3},
      {{}, "PHONE", "PHONE.BAK", 3},
      {{"--no-backup"}, "PHONE.ADR", "", 2},
      {{"-o", "NEW.ADR"}, "PHONE.ADR", "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.book);
    ScratchDir dir;
    const std::string before = GeneratedBook();
    dir.Write(c.book, before);
    dir.Write("new.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Young;Ida;;;\r\nTEL:555-0700\r\nEND:VCARD\r\n");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"new.vcf", c.book});
    ProcessResult r = RunProgram(kImport, args, dir.path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, uintmax_t> names = DirectoryListing(dir.path);
    EXPECT_EQ(names.size(), c.files);
    if (!c.backup.empty()) {
      EXPECT_EQ(dir.Read(c.backup), before);
    }
    EXPECT_EQ(dir.Read(c.book) == before, c.options.size() == 2);
  }
}

TEST(ImportTest, HelpAndVersion) {
  ScratchDir dir;
  ProcessResult help = RunProgram(kImport, {"--help"}, dir.path);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: numbrix-import [OPTION]... FILE... PHONEBOOK\n", 0), 0u);
  ProcessResult version = RunProgram(kImport, {"--version"}, dir.path);
  EXPECT_EQ(version.out, "numbrix-import (NUMBRIX) " NUMBRIX_VERSION "\n");
}

}  // namespace

namespace {

// A phonebook of `count` small records of distinct headings, in order.
std::string ManyRecords(int count) {
  std::string bytes = BuildPhonebook({});
  FixtureRecord r;
  char index[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(index, sizeof index, "H%07d", i);
    r.index = index;
    r.name = std::string(index) + ", Ann";
    r.fields = {{2, "Ann"}, {3, index}};
    bytes += BuildRecord(r);
  }
  return bytes;
}

TEST(ImportTest, AMillionRecordsImportInAFixedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(NUMBRIX_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the address sanitizer maps more than any such limit";
#endif
  // Their UIDs and names indexed in memory took 40 bytes a record: 75 MB
  // of address space here, where the import's fixed buffers take 30.
  ScratchDir dir;
  dir.Write("PHONE.ADR", ManyRecords(1000000));
  dir.Write("new.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann H0000010\r\nN:H0000010;Ann;;;\r\nTEL:555-0199\r\nEND:VCARD\r\n"
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Someone New\r\nN:New;Someone;;;\r\nEND:VCARD\r\n");
  ProcessOptions options;
  options.program = kImport;
  options.args = {"-o", "NEW.ADR", "new.vcf", "PHONE.ADR"};
  options.directory = dir.path;
  options.addressSpaceLimit = 48ull << 20;
  ProcessResult imported = RunCaptured(options);
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_NE(imported.err.find("1 changed, 1 added, 0 unchanged"), std::string::npos) << imported.err;
}

}  // namespace
