// Label lines from contacts: which records make a label, the lines in
// order, and the phone and note lines with notes.
#include "export/label_lines.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A contact over texts that live as long as the holder.
struct ContactHolder {
  std::map<int, std::string> fields;
  std::string note, heading;
  Contact contact;

  ContactHolder(std::map<int, std::string> f, std::string n = {}, std::string h = {})
      : fields(std::move(f)), note(std::move(n)), heading(std::move(h)) {
    for (auto& [number, text] : fields) contact.fields[number] = AsBytes(text);
    contact.note = AsBytes(note);
    contact.nameHeading = AsBytes(heading);
  }
  static ByteSpan AsBytes(const std::string& text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }
};

// Each line's pieces one after another.
std::vector<std::string> Lines(const LabelLines& label) {
  std::vector<std::string> lines;
  for (int i = 0; i < label.count; ++i) {
    std::string& line = lines.emplace_back();
    for (int p = 0; p < label.lines[i].count; ++p)
      line.append(reinterpret_cast<const char*>(label.lines[i].pieces[p].data()), label.lines[i].pieces[p].size());
  }
  return lines;
}

const std::map<int, std::string> kAnn = {{2, "Ann"},      {3, "Lee"},          {4, "555-0101"}, {6, "Acme Ltd"},
                                         {10, "12 Oak Road"}, {13, "Springfield"}, {14, "IL"},      {12, "62701"}};

std::map<int, std::string> Ann(std::map<int, std::string> changes) {
  std::map<int, std::string> fields = kAnn;
  for (auto& [number, text] : changes) fields[number] = text;
  return fields;
}

struct LineCase {
  const char* name;
  std::map<int, std::string> fields;
  std::string note;
  bool withNotes;
  std::vector<std::string> lines;  // empty: no label
  int addressCount;
  std::string nameHeading = "";
};

const std::vector<std::string> kAnnLines = {"Ann Lee", "Acme Ltd", "12 Oak Road", "Springfield, IL 62701"};

const LineCase kCases[] = {
    {"AllLines", kAnn, "", false, kAnnLines, 4},
    {"FirstNameAloneAboveTheCompany", Ann({{3, ""}}), "", false,
     {"Ann", "Acme Ltd", "12 Oak Road", "Springfield, IL 62701"}, 4},
    {"NoStreetThePersonAboveTheCompany", Ann({{10, ""}}), "", false, {"Ann Lee", "Acme Ltd", "Springfield, IL 62701"}, 3},
    {"NoStreetNoCityTheZipKept", Ann({{10, ""}, {13, ""}, {14, ""}}), "", false, {"Ann Lee", "Acme Ltd", "62701"}, 3},
    {"CompanyAlone", {{6, "Acme Ltd"}}, "", false, {"Acme Ltd"}, 1},
    {"CompanyLabelWithNote", Ann({{2, ""}, {3, ""}}), "Ring twice", true,
     {"Acme Ltd", "12 Oak Road", "Springfield, IL 62701", "555-0101", "Ring twice"}, 3},
    {"NoLastNameNoCompany", Ann({{3, ""}, {6, ""}}), "", false, {}, 0},
    {"NoStreetNoCompany", Ann({{10, ""}, {6, ""}}), "", true, {}, 0},
    {"NothingButAName", {{2, "Ann"}, {3, "Lee"}}, "Hi", true, {}, 0},
    {"LastNameAloneWithoutABlank", Ann({{2, ""}}), "", false, {"Lee", "Acme Ltd", "12 Oak Road", "Springfield, IL 62701"}, 4},
    {"TitleOfTheNameHeadingKept", Ann({}), "", false, {"Dr. Ann Lee", "Acme Ltd", "12 Oak Road", "Springfield, IL 62701"}, 4,
     "  Dr. Ann Lee"},
    {"FamilyFirstHeadingGivenNameFirst", Ann({}), "", false,
     {"Dr. Ann Lee", "Acme Ltd", "12 Oak Road", "Springfield, IL 62701"}, 4, "Lee, Dr. Ann"},
    {"PlainHeadingTheFieldsName", Ann({}), "", false, kAnnLines, 4, "Lee, Ann"},
    {"HeadingOfAnotherNameTheFieldsName", Ann({}), "", false, kAnnLines, 4, "The Lees"},
    {"NoCompanyNoCityStateAndZipKept", Ann({{6, ""}, {13, ""}}), "", false, {"Ann Lee", "12 Oak Road", "IL 62701"}, 3},
    {"StreetLinesAtEveryReturn", Ann({{10, "Unit 4\rMill Yard\rNorth Lane\r"}}), "", false,
     {"Ann Lee", "Acme Ltd", "Unit 4", "Mill Yard", "North Lane", "", "Springfield, IL 62701"}, 7},
    {"EmptyStreetLineKept", Ann({{10, "Unit 4\r\rNorth Lane"}}), "", false,
     {"Ann Lee", "Acme Ltd", "Unit 4", "", "North Lane", "Springfield, IL 62701"}, 6},
    {"CityWithoutState", Ann({{13, "Dublin"}, {14, ""}, {12, "D02"}}), "", false,
     {"Ann Lee", "Acme Ltd", "12 Oak Road", "Dublin D02"}, 4},
    {"CityWithoutZip", Ann({{12, ""}}), "", false, {"Ann Lee", "Acme Ltd", "12 Oak Road", "Springfield, IL"}, 4},
    {"CityAlone", Ann({{12, ""}, {14, ""}}), "", false, {"Ann Lee", "Acme Ltd", "12 Oak Road", "Springfield"}, 4},
    {"StateAndZipWithoutCity", Ann({{13, ""}}), "", false, {"Ann Lee", "Acme Ltd", "12 Oak Road", "IL 62701"}, 4},
    {"NoteLeftOutWithoutNotes", kAnn, "Call after six", false, kAnnLines, 4},
    {"NoNoteNoPhone", kAnn, "", true, kAnnLines, 4},
    {"PhoneAndNoteLines", kAnn, "Call after six\r\n\r\nGate code 12\r34\r\n\r\n", true,
     {"Ann Lee", "Acme Ltd", "12 Oak Road", "Springfield, IL 62701", "555-0101", "Call after six", "", "Gate code 12\r34"},
     4},
    {"EmptyPhoneLeftOut", Ann({{4, ""}}), "Hi", true, {"Ann Lee", "Acme Ltd", "12 Oak Road", "Springfield, IL 62701", "Hi"}, 4},
    {"CodePageBytesUntouched", Ann({{2, "J\x81rgen"}, {3, "M\x81\xE1"}}), "", false,
     {"J\x81rgen M\x81\xE1", "Acme Ltd", "12 Oak Road", "Springfield, IL 62701"}, 4},
};

// A failing case is named, not dumped as bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineCases : public testing::TestWithParam<LineCase> {};

TEST_P(LineCases, AsTheLabelPrintsThem) {
  const LineCase& c = GetParam();
  ContactHolder holder(c.fields, c.note, c.nameHeading);
  LabelLines label;
  EXPECT_EQ(BuildLabelLines(holder.contact, c.withNotes, label), !c.lines.empty());
  EXPECT_EQ(Lines(label), c.lines);
  EXPECT_EQ(label.addressCount, c.addressCount);
}

INSTANTIATE_TEST_SUITE_P(LabelLines, LineCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

TEST(LabelLines, LongNoteStopsAtTheLineLimitWithTheRestInTheLastLine) {
  std::string note;
  for (int i = 0; i < 60; ++i) note += "n" + std::to_string(i) + "\r\n";
  ContactHolder holder(kAnn, note);
  LabelLines label;
  ASSERT_TRUE(BuildLabelLines(holder.contact, true, label));
  std::vector<std::string> lines = Lines(label);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kMaxLabelLines));
  EXPECT_EQ(lines[5], "n0");
  EXPECT_EQ(lines.back().substr(0, 6), "n34\r\nn");
}

// The lines are still code page 437 bytes; decoded they read as meant.
TEST(LabelLines, DecodedFromCodePage437) {
  ContactHolder holder(Ann({{2, "J\x81rgen"}, {3, "Stra\xE1" "e"}, {13, "K\x94ln"}, {14, ""}, {12, ""}}),
                       "Tor \x9B\r\nRing");
  LabelLines label;
  ASSERT_TRUE(BuildLabelLines(holder.contact, true, label));
  iconv_t cd = iconv_open("UTF-8", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  auto decode = [cd](ByteSpan piece, std::string& out) {
    char buffer[1024];
    char *in = reinterpret_cast<char*>(const_cast<uint8_t*>(piece.data())), *to = buffer;
    size_t inLeft = piece.size(), outLeft = sizeof buffer;
    ASSERT_NE(iconv(cd, &in, &inLeft, &to, &outLeft), static_cast<size_t>(-1));
    out.append(buffer, to);
  };
  DecodedLabel decoded;
  DecodeLabel(label, decode, decoded);
  iconv_close(cd);
  EXPECT_EQ(std::vector<std::string>(decoded.lines, decoded.lines + decoded.count),
            (std::vector<std::string>{"Jürgen Straße", "Acme Ltd", "12 Oak Road", "Köln", "555-0101", "Tor ¢", "Ring"}));
  EXPECT_EQ(decoded.addressCount, 4);
}

}  // namespace
