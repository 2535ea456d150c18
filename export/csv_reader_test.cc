/*
 * Runs CSV text through the reader and checks the contact that comes out. One test writes records
 * in each CSV layout, reads the file back and compares every text; the others feed small
 * hand-written files through FirstRow, from memory or from a source that hands over a few bytes at
 * a time. The order is the same throughout: StartCsvReader, ReadCsvHeader, which settles delimiter
 * and layout, then ReadCsvRow and MapCsvRow for each row. The tests share one reader and one
 * mapped contact, so each row overwrites what the last one left there.
 */
#include "export/csv_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export/book_text.h"
#include "export/formats.h"
#include "export/record_source.h"
#include "export/uid.h"
#include "platform/file_system.h"
#include "tests/fixture/page_tools.h"

namespace {

// The reader alone holds over 4 MiB of buffers, so it lives with the page tools on the heap and
// not on a test's stack.
struct Tools : PageTools {
  CsvReader reader;
};
// Built on the first call and kept for the whole run. State carries over from test to test, which
// is why each reading begins with StartCsvReader.
Tools& T() {
  static std::unique_ptr<Tools> tools = std::make_unique<Tools>();
  return *tools;
}

// The records of the sample phonebook, and one with every field.
std::vector<std::vector<std::string>> Records() {
  // The handmade record gathers what CSV makes hard: comma and semicolon in a company, quotes and
  // CR LF in the note, a leading '=', raw code-page bytes, a contact person with a number but no
  // name and one with a name but no number.
  std::vector<std::vector<std::string>> records = {
      {"HUGHES", "Dr. Alan Hughes Jr.", "555-0101", "HUGHES", "Alan", "Hughes", "555-0101", "12",
       "Acme; Sons, Ltd.", "TLX 42", "555-0102", "alan@example.com", "1 Elm St", "4", "94612", "K\x94ln", "CA",
       "=SUM(A1)", "Chen \x84", "555-0110", "204", "", "555-0120", "9", "Ruiz", "", "7",
       "Call after six\r\nBring \"the\" files"}};
  PosixFileSystem files;
  // The lambda captures nothing and gets the vector through the pointer. Texts are copied into
  // strings because a Contact holds only spans.
  ReadContacts(files, NUMBRIX_EXAMPLES "/PHONE.ADR", Selection{}, [](const Contact& c, void* to) {
    std::vector<std::string> r(kSlotCount);
    r[0] = S(c.indexHeading), r[1] = S(c.nameHeading), r[2] = S(c.phoneHeading);
    for (int f = 1; f <= kFieldCount; ++f) r[FieldSlot(f)] = S(c.fields[f]);
    r[kNoteSlot] = S(c.note);
    static_cast<std::vector<std::vector<std::string>>*>(to)->push_back(r);
  }, &records);
  return records;
}

// The contact's spans point into `r`, which must outlive it. Offset and ordinal keep their
// defaults, so the UID written and the UID expected come from equal parts.
Contact AsContact(const std::vector<std::string>& r) {
  Contact c;
  c.indexHeading = B(r[0]), c.nameHeading = B(r[1]), c.phoneHeading = B(r[2]);
  for (int f = 1; f <= kFieldCount; ++f) c.fields[f] = B(r[FieldSlot(f)]);
  c.note = B(r[kNoteSlot]);
  c.book = "PHONE.ADR";
  return c;
}

// Leftovers in the order they were added, each as "name=text" and a blank; expected strings
// therefore end in a blank.
std::string Leftovers(const MappedContact& m) {
  std::string s;
  for (int i = 0; i < m.leftoverCount; ++i) s += std::string(m.leftovers[i].what) + "=" + std::string(m.leftovers[i].value) + " ";
  return s;
}

// Each CSV layout the export writes, read back: every record's texts, no edit.
TEST(CsvReaderTest, TheExportsCsvMapsBackToTheRecords) {
  const auto records = Records();
  // ReadContacts' outcome is not looked at, so this count stops the test when the sample phonebook
  // gave too few records.
  ASSERT_GT(records.size(), 8u);
  for (Format format : {Format::kCsv, Format::kGoogleCsv, Format::kOutlookCsv}) {
    // The callback aborts the run if it is ever called: the whole file has to stay in T().out,
    // from where it is copied below.
    ByteOut out{T().out, sizeof T().out, 0, [](ByteOut&) { std::abort(); }, nullptr};
    ExportSink sink{&out, &T().decoder, true, format == Format::kCsv};
    WriteStreamHead(format, sink);
    for (const auto& r : records) WriteContact(format, sink, AsContact(r));
    const std::string file(reinterpret_cast<char*>(T().out), out.used);
    SCOPED_TRACE(file);
    CsvReader& reader = T().reader;
    StartCsvReader(reader, B(file));
    ASSERT_EQ(ReadCsvHeader(reader), CsvStatus::kRow);
    EXPECT_EQ(CsvLayoutName(reader.layout), format == Format::kCsv ? "csv" : format == Format::kGoogleCsv ? "google-csv" : "outlook-csv");
    for (const auto& r : records) {
      ASSERT_EQ(ReadCsvRow(reader), CsvStatus::kRow);
      MapCsvRow(reader, T().mapped);
      EXPECT_EQ(Leftovers(T().mapped), "");
      const Contact c = AsContact(r);
      EXPECT_EQ(T().mapped.uid, std::string_view(MakeUid(c).text, MakeUid(c).length));
      BookTextRefusal refusal;
      ASSERT_TRUE(MakeBookEdit(T().encoder, T().decoder, nullptr, T().mapped, refusal)) << DescribeRefusal(refusal).text;
      const RecordEdit& e = T().encoder.edit;
      for (int f = 1; f <= kFieldCount; ++f) EXPECT_EQ(S(e.fields[f].text), r[FieldSlot(f)]) << FieldNames[f];
      // google-csv says no heading that its columns make: the import makes
      // those of a new contact (tests/e2e/import_test.cc).
      for (int h = 0; h < 3; ++h)
        if (format != Format::kGoogleCsv || IsGiven(T().mapped, h)) {
          EXPECT_EQ(S(e.headings[h].text), r[h]);
        }
      EXPECT_EQ(S(e.note.text), r[kNoteSlot]);
    }
    // Nothing may follow the last record, so a text with line breaks has not been split into rows
    // of its own.
    EXPECT_EQ(ReadCsvRow(reader), CsvStatus::kEnd);
  }
}

// Reads `file`'s first row after the header into `got` (column name = text).
CsvStatus FirstRow(const std::string& file, MappedContact& m, size_t chunk = 0) {
  // The mapped cells and column names point into the reader's own stores, not into `file`, so a
  // caller may pass a temporary string and look at `m` afterwards.
  CsvReader& reader = T().reader;
  struct Chunks {
    const std::string* text;
    size_t at, chunk;
  } chunks{&file, 0, chunk};
  // The source keeps a pointer to the local `chunks`, so after the return the reader must be
  // started anew before it reads again.
  if (chunk) {
    StartCsvReader(reader, VcardSource{[](void* t, uint8_t* into, size_t room) {
                                         auto& c = *static_cast<Chunks*>(t);
                                         // At the text's end this gives 0, which the reader takes
                                         // as the end of the data.
                                         size_t n = std::min({room, c.chunk, c.text->size() - c.at});
                                         std::memcpy(into, c.text->data() + c.at, n);
                                         c.at += n;
                                         return n;
                                       },
                                       &chunks});
  } else {
    StartCsvReader(reader, B(file));
  }
  CsvStatus status = ReadCsvHeader(reader);
  if (status != CsvStatus::kRow) return status;
  status = ReadCsvRow(reader);
  if (status == CsvStatus::kRow) MapCsvRow(reader, m);
  return status;
}

// The export's CSV as a spreadsheet saves it again: a byte order mark,
// ';' between cells, the columns in another order and some left out, LF
// or CR LF, a line break in a quoted cell, the formula guard, Windows-1252.
TEST(CsvReaderTest, ReadsTheExportsCsvAsASpreadsheetSavesIt) {
  const std::string file =
      "\xEF\xBB\xBFUID;Last Name;\"Note Text\";Phone;Notes Field;Mood\n"
      "numbrix-PHONE.ADR-0123456789abcdef;M\xFCller;\"Line one\r\nsays \"\"hi\"\"\";'=1+2;'abc;happy\r\n";
  for (size_t chunk : {0, 1, 7}) {
    MappedContact& m = T().mapped;
    ASSERT_EQ(FirstRow(file, m, chunk), CsvStatus::kRow);
    // With ',' the header is a single cell that names nothing; with ';' five columns are known.
    // The Outlook layout scores five too, as it also takes the exact names, but only a higher
    // score replaces an earlier one, so the export's own layout stays.
    EXPECT_EQ(T().reader.delimiter, ';');
    EXPECT_EQ(m.uid, "numbrix-PHONE.ADR-0123456789abcdef");
    // 0xFC begins no UTF-8 sequence, so it is read as Windows-1252 and becomes C3 BC.
    EXPECT_EQ(m.texts[FieldSlot(kLastNameField)], "M\xC3\xBCller");
    EXPECT_EQ(m.texts[kNoteSlot], "Line one\nsays \"hi\"");
    EXPECT_EQ(m.texts[FieldSlot(kPhoneField)], "=1+2");
    // The quote stays, since 'a' is not among the characters the guard is put before.
    EXPECT_EQ(m.texts[FieldSlot(kNotesField)], "'abc");
    EXPECT_FALSE(IsGiven(m, FieldSlot(kFirstNameField)));  // no column: the record keeps its text
    EXPECT_EQ(Leftovers(m), "Mood=happy ");
    EXPECT_EQ(T().reader.rowLine, 2u);
  }
  // A row cut short says nothing of the columns it lacks.
  MappedContact& m = T().mapped;
  // '|' is none of the delimiters tried by themselves; only the "sep=" line can name it.
  ASSERT_EQ(FirstRow("sep=|\r\nUID|Last Name|Phone\r\nu1|Lee\r\n", m), CsvStatus::kRow);
  EXPECT_EQ(m.texts[FieldSlot(kLastNameField)], "Lee");
  ASSERT_EQ(FirstRow("UID,Last Name,Phone\r\nu1,Lee\r\n", m), CsvStatus::kRow);
  EXPECT_TRUE(IsGiven(m, FieldSlot(kLastNameField)));
  EXPECT_FALSE(IsGiven(m, FieldSlot(kPhoneField)));
}

// A row edited in the address book's own layout: the edit, and what no field takes.
TEST(CsvReaderTest, ReadsAnAddressBooksEditsByColumnName) {
  const std::string google =
      "Last Name,First Name,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Phone 4 - Label,"
      "Phone 4 - Value,Relation 1 - Value,Phone 7 - Label,Phone 7 - Value,E-mail 1 - Value,Address 1 - Country\r\n"
      "'@Park,Mia,Work,'+1 555-0300 ext. 4,Work Fax,555-0301,'-Jo,555-0302,'-Jo,Mobile,555-0303,"
      "a@x.org ::: b@x.org,USA\r\n";
  MappedContact& m = T().mapped;
  ASSERT_EQ(FirstRow(google, m), CsvStatus::kRow);
  EXPECT_EQ(CsvLayoutName(T().reader.layout), "google-csv");
  // The export's formula guard taken off, a label's as a value's.
  EXPECT_EQ(m.texts[FieldSlot(kLastNameField)], "@Park");
  EXPECT_EQ(m.texts[FieldSlot(16)], "-Jo");
  // One cell fills two fields: "+1 555-0300 ext. 4" is parted into number and extension.
  EXPECT_EQ(m.texts[FieldSlot(kPhoneField)], "+1 555-0300");
  EXPECT_EQ(m.texts[FieldSlot(kExtnField)], "4");
  EXPECT_EQ(m.texts[FieldSlot(kFaxField)], "555-0301");
  // Phone 4 to 6 belong to contact persons 1 to 3. The label "-Jo" is no kind of number, so this
  // one goes to person 1, whose name came from Relation 1.
  EXPECT_EQ(m.texts[FieldSlot(17)], "555-0302");
  EXPECT_EQ(m.texts[FieldSlot(kEmailField)], "a@x.org");
  // Phone 7 comes last although its column stands before the e-mail's: a second voice number is
  // held until all columns are read, the other two are put aside on the way.
  EXPECT_EQ(Leftovers(m), "E-mail 1 - Value=b@x.org Address 1 - Country=USA Phone 7 - Value=555-0303 ");
  const std::string outlook = "First Name,Last Name,Company,Business Phone,Home Phone,Business Street,Phone,Extn\n"
                              "Ann,'=Lee,Acme,555-0400,555-0401,1 Main St,555-0100,12\n";
  ASSERT_EQ(FirstRow(outlook, m), CsvStatus::kRow);
  EXPECT_EQ(CsvLayoutName(T().reader.layout), "outlook-csv");
  EXPECT_EQ(m.texts[FieldSlot(kPhoneField)], "555-0400");
  // The exact columns still say 555-0100 and 12, but Business Phone shows another number; it wins,
  // and the old extension is not kept with it.
  EXPECT_EQ(m.texts[FieldSlot(kExtnField)], "");
  EXPECT_EQ(m.texts[FieldSlot(kStreetField)], "1 Main St");
  EXPECT_EQ(m.texts[FieldSlot(kLastNameField)], "=Lee");
  EXPECT_EQ(Leftovers(m), "Home Phone=555-0401 ");
}

// What the reader refuses, and the line it names.
TEST(CsvReaderTest, RefusesWhatPassesItsLimits) {
  // UID and 256 more cells make 257, one past the limit.
  std::string wide = "UID";
  for (int i = 0; i < kCsvMaxColumns; ++i) wide += ",x";
  struct Case {
    const char* what;
    std::string file;
    CsvStatus want;
    // The line `rowLine` must name; 0 leaves it unchecked.
    uint64_t line;
  } cases[] = {
      {"a row over 1 MiB", "UID,Note Text\nu,\"" + std::string(kCsvMaxRowBytes, 'n') + "\"\n", CsvStatus::kTooLarge, 2},
      {"too many columns", "UID,Note Text\n" + wide + "\n", CsvStatus::kTooLarge, 2},
      {"a quote left open", "UID,Note Text\nu,\"open\nstill\n", CsvStatus::kUnfinished, 2},
      {"no contact's column", "a,b\n1,2\n", CsvStatus::kNoContacts, 0},
      {"nothing", "", CsvStatus::kNoContacts, 0},
  };
  for (const Case& k : cases) {
    for (size_t chunk : {0, 4096}) {
      SCOPED_TRACE(k.what);
      EXPECT_EQ(FirstRow(k.file, T().mapped, chunk), k.want);
      if (k.line) {
        EXPECT_EQ(T().reader.rowLine, k.line);
      }
    }
  }
}

}  // namespace
