#include "phonebook/composer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/fixture/phonebook_builder.h"

namespace {

ByteSpan Of(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
ByteSpan Of(std::string&&) = delete;  // would outlive its bytes
template <size_t N>
ByteSpan Of(const char (&literal)[N]) {
  return {reinterpret_cast<const uint8_t*>(literal), N - 1};
}
std::string Text(ByteSpan s) { return std::string(s.begin(), s.end()); }

template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// A record of every kind of byte the program does not interpret.
FixtureRecord Chen() {
  FixtureRecord r;
  r.index = "CHEN";
  r.name = "Wei Chen";
  r.phone = "555-0199";
  r.item4 = Bytes("\x07\x00\xff item four");
  r.noteLeadIn = "LEAD-6";
  r.note = "Call after six\r\nBring the files";
  r.leadByte = 'Q';
  r.fields = {{2, "Wei"}, {0, "tag zero"}, {3, "Chen"}, {31, "tag 31"}, {4, "555-0199"}, {13, "Oakland"}};
  r.extraItems = {"a seventh item"};
  r.pastItems = Bytes("\x01\x02\x03");
  r.trailer = "TRLR";
  return r;
}

// The composer is large; one per test, on the heap.
struct Composer {
  std::unique_ptr<RecordComposer> c = std::make_unique<RecordComposer>();
  ComposedRecord result;
  std::string bytes;

  // Composes, and reads the result back with the reader: whole, always.
  std::string Compose(const std::string& record, const RecordEdit& edit) {
    result = ComposeRecord(*c, Of(record), edit);
    return Finish();
  }
  std::string ComposeNew(const SharedParts& shared, const RecordEdit& values) {
    result = ComposeNewRecord(*c, shared, values);
    return Finish();
  }
  std::string Finish() {
    bytes = Text(result.front) + Text(result.rest);
    if (result.refusal == ComposeRefusal::kNone) {
      PhoneRecord back;
      EXPECT_EQ(ReadRecordBytes(Of(bytes), back), RecordVerdict::kWhole);
      EXPECT_EQ(back.recordLen, static_cast<int32_t>(bytes.size()));
    }
    return bytes;
  }
};

TEST(ComposerTest, ARecordWithNothingChangedComposesToItsOwnBytes) {
  FixtureRecord shortNote = Chen();
  shortNote.note.reset();
  shortNote.shortEmptyNote = true;
  FixtureRecord oddAddress = Chen();
  oddAddress.rawAddress = Bytes("L\x02Kim\0\x02Kimi\0\x00\x00\x09no zero");
  FixtureRecord partLeadIn = Chen();
  partLeadIn.note.reset();
  partLeadIn.rawNote = "abc";
  FixtureRecord longHeading = Chen();
  longHeading.name = std::string(300, 'n');
  for (const FixtureRecord& r : {Chen(), shortNote, oddAddress, partLeadIn, longHeading}) {
    const std::string record = BuildRecord(r);
    Composer composer;
    EXPECT_EQ(composer.Compose(record, RecordEdit{}), record);
    // Every value given again as it is changes nothing either.
    PhoneRecord read;
    ASSERT_EQ(ReadRecordBytes(Of(record), read), RecordVerdict::kWhole);
    DecodeFields(read);
    RecordEdit same;
    for (int i = 0; i < 3; ++i) SetText(same.headings[i], read.wholeHeadings[i]);
    for (int n = 1; n <= kFieldCount; ++n) SetText(same.fields[n], read.fields[n]);
    SetText(same.note, read.noteLen > 8 ? read.noteItem.subspan(8) : ByteSpan{});
    EXPECT_EQ(composer.Compose(record, same), record);
  }
}

struct EditCase {
  const char* what;
  std::function<void(FixtureRecord&)> input;  // from Chen()
  std::function<void(RecordEdit&)> edit;
  std::function<void(FixtureRecord&)> expected;  // from the input
};

const std::string kLong(255, 'x');

TEST(ComposerTest, AnEditChangesOnlyItsEntriesAndTheLengths) {
  const std::vector<EditCase> cases = {
      {"headings", [](FixtureRecord&) {},
       [](RecordEdit& e) {
         SetText(e.headings[0], Of("CHAN"));
         SetText(e.headings[2], Of(kLong));
       },
       [](FixtureRecord& r) {
         r.index = "CHAN";
         r.phone = kLong;
       }},
      {"a field's entry replaced in place", [](FixtureRecord&) {},
       [](RecordEdit& e) { SetText(e.fields[3], Of("Chan-Li")); },
       [](FixtureRecord& r) { r.fields[2].second = "Chan-Li"; }},
      {"new entries at the end, in field order", [](FixtureRecord&) {},
       [](RecordEdit& e) {
         SetText(e.fields[24], Of("12"));
         SetText(e.fields[9], Of("wei@example.org"));
       },
       [](FixtureRecord& r) {
         r.fields.push_back({9, "wei@example.org"});
         r.fields.push_back({24, "12"});
       }},
      {"a field emptied loses its entry", [](FixtureRecord&) {}, [](RecordEdit& e) { SetText(e.fields[4], Of("")); },
       [](FixtureRecord& r) { r.fields.erase(r.fields.begin() + 4); }},
      {"an emptied field keeps its entry over an earlier one of its tag",
       [](FixtureRecord& r) { r.rawAddress = Bytes("L\x02Kim\0\x03Lee\0\x02Kimi\0"); },
       [](RecordEdit& e) { SetText(e.fields[2], Of("")); },
       [](FixtureRecord& r) { r.rawAddress = Bytes("L\x02Kim\0\x03Lee\0\x02\0"); }},
      {"a last text without its zero byte gets one before a new entry",
       [](FixtureRecord& r) { r.rawAddress = Bytes("L\x02Kim\0\x03Lee"); },
       [](RecordEdit& e) { SetText(e.fields[13], Of("Oslo")); },
       [](FixtureRecord& r) { r.rawAddress = Bytes("L\x02Kim\0\x03Lee\0\x0dOslo\0"); }},
      {"a new entry before a last tag that has no text",
       [](FixtureRecord& r) { r.rawAddress = Bytes("L\x02Kim\0\x00"); },
       [](RecordEdit& e) { SetText(e.fields[13], Of("Oslo")); },
       [](FixtureRecord& r) { r.rawAddress = Bytes("L\x02Kim\0\x0dOslo\0\x00"); }},
      {"an address item with no lead byte gets a zero one", [](FixtureRecord& r) { r.rawAddress = ""; },
       [](RecordEdit& e) { SetText(e.fields[3], Of("Lee")); },
       [](FixtureRecord& r) { r.rawAddress = Bytes("\0\x03Lee\0"); }},
      {"a note replaced after the record's lead-in", [](FixtureRecord&) {},
       [](RecordEdit& e) { SetText(e.note, Of("New note")); }, [](FixtureRecord& r) { r.note = "New note"; }},
      {"a note emptied keeps its lead-in", [](FixtureRecord&) {}, [](RecordEdit& e) { SetText(e.note, Of("")); },
       [](FixtureRecord& r) { r.note.reset(); }},
      {"a note given to a record whose note item held no lead-in",
       [](FixtureRecord& r) {
         r.note.reset();
         r.shortEmptyNote = true;
       },
       [](RecordEdit& e) { SetText(e.note, Of("hi")); },
       [](FixtureRecord& r) {
         r.shortEmptyNote = false;
         r.noteLeadIn = std::string(6, '\0');
         r.note = "hi";
       }},
      {"a lead-in held in part is made whole with zero bytes",
       [](FixtureRecord& r) {
         r.note.reset();
         r.rawNote = "abc";
       },
       [](RecordEdit& e) { SetText(e.note, Of("hi")); },
       [](FixtureRecord& r) { r.rawNote = Bytes("abc\0\0\0hi"); }},
  };
  for (const EditCase& c : cases) {
    FixtureRecord input = Chen();
    c.input(input);
    FixtureRecord expected = input;
    c.expected(expected);
    RecordEdit edit;
    c.edit(edit);
    Composer composer;
    EXPECT_EQ(composer.Compose(BuildRecord(input), edit), BuildRecord(expected)) << c.what;
  }
}

TEST(ComposerTest, AValueBeyondTheFormatsLimitsIsRefusedAndNothingComposed) {
  const std::string over(256, 'o');
  const std::string hugeNote(65528, 'n');
  struct Refusal {
    std::function<void(RecordEdit&)> edit;
    ComposeRefusal refusal;
    int item;
    int field;
  };
  const std::vector<Refusal> cases = {
      {[&](RecordEdit& e) { SetText(e.headings[1], Of(over)); }, ComposeRefusal::kHeadingTooLong, 2, 0},
      {[&](RecordEdit& e) { SetText(e.fields[10], Of(over)); }, ComposeRefusal::kFieldTooLong, 6, 10},
      {[&](RecordEdit& e) { SetText(e.fields[5], Of("1\0002")); }, ComposeRefusal::kFieldHasZeroByte, 6, 5},
      {[&](RecordEdit& e) { SetText(e.note, Of(hugeNote)); }, ComposeRefusal::kNoteTooLong, 5, 0},
      {[&](RecordEdit& e) {
         for (int n = 5; n <= 21; ++n) SetText(e.fields[n], Of(kLong));
       },
       ComposeRefusal::kAddressTooLong, 6, 0},
  };
  for (const Refusal& c : cases) {
    RecordEdit edit;
    c.edit(edit);
    Composer composer;
    EXPECT_EQ(composer.Compose(BuildRecord(Chen()), edit), "");
    EXPECT_EQ(composer.result.refusal, c.refusal) << RefusalReason(c.refusal);
    EXPECT_EQ(composer.result.item, c.item);
    EXPECT_EQ(composer.result.field, c.field);
  }
  // A record the reader would not take whole is never recomposed.
  const std::string record = BuildRecord(Chen());
  std::string damaged = record;
  SetUint16At(damaged, 4, 1);
  RecordEdit edit;
  SetText(edit.headings[0], Of("X"));
  for (const std::string& bad : {damaged, record.substr(0, record.size() - 1), std::string("\x14\0\0", 3)}) {
    Composer composer;
    EXPECT_EQ(composer.Compose(bad, edit), "");
    EXPECT_EQ(composer.result.refusal, ComposeRefusal::kRecordNotWhole);
  }
  EXPECT_STREQ(RefusalReason(ComposeRefusal::kFieldHasZeroByte), "a field text holds a zero byte");
}

std::string Book(const std::vector<FixtureRecord>& records) {
  std::string all;
  for (const FixtureRecord& r : records) all += BuildRecord(r);
  return all;
}

SharedParts Learn(const std::vector<FixtureRecord>& records) {
  auto learner = std::make_unique<SharedPartsLearner>();
  for (const FixtureRecord& r : records) {
    const std::string record = BuildRecord(r);
    LearnSharedParts(*learner, Of(record));
  }
  SharedParts shared;
  TakeSharedParts(*learner, shared);
  return shared;
}

TEST(ComposerTest, ANewRecordTakesThePartsTheBooksRecordsShare) {
  FixtureRecord a = Chen();
  FixtureRecord b = Chen();
  b.note.reset();
  FixtureRecord c = Chen();
  c.item4 = "other";
  c.noteLeadIn = "other!";
  c.leadByte = 'Z';
  c.trailer = "XXXX";
  c.note.reset();
  c.shortEmptyNote = true;
  const SharedParts shared = Learn({c, a, b, a, c});

  RecordEdit values;
  SetText(values.headings[0], Of("LEE"));
  SetText(values.fields[3], Of("Lee"));
  SetText(values.fields[2], Of("Ann"));
  SetText(values.note, Of("met in Oslo"));
  Composer composer;
  FixtureRecord expected;
  expected.index = "LEE";
  expected.item4 = Chen().item4;
  expected.noteLeadIn = "LEAD-6";
  expected.note = "met in Oslo";
  expected.leadByte = 'Q';
  expected.fields = {{2, "Ann"}, {3, "Lee"}};
  expected.trailer = "TRLR";
  EXPECT_EQ(composer.ComposeNew(shared, values), BuildRecord(expected));

  // The commonest empty-note form: here the lead-in alone (b) against the
  // length field alone (c twice) loses.
  expected.note.reset();
  expected.shortEmptyNote = true;
  values.note = {};
  EXPECT_EQ(composer.ComposeNew(shared, values), BuildRecord(expected));

  // A book with no whole record: empty item 4, zero lead-in and bytes.
  std::string cut = Book({a}).substr(0, 30);
  auto learner = std::make_unique<SharedPartsLearner>();
  LearnSharedParts(*learner, Of(cut));
  SharedParts none;
  TakeSharedParts(*learner, none);
  FixtureRecord plain;
  plain.fields = {{2, "Ann"}, {3, "Lee"}};
  plain.index = "LEE";
  EXPECT_EQ(composer.ComposeNew(none, values), BuildRecord(plain));

  // A trailer that differs from record to record is shared by none.
  std::vector<FixtureRecord> numbered(3, plain);
  for (int i = 0; i < 3; ++i) numbered[i].trailer = "T00" + std::to_string(i);
  numbered[0].item4 = numbered[1].item4 = "x";
  plain.item4 = "x";
  EXPECT_EQ(composer.ComposeNew(Learn(numbered), values), BuildRecord(plain));
}

TEST(ComposerTest, AnEditThatFitsTheLimitsExactlyReadsBackWhole) {
  RecordEdit edit;
  for (int n = 1; n <= 15; ++n) SetText(edit.fields[n], Of(kLong));
  const std::string last(4096 - 1 - 15 * 257 - 2, 'y');
  SetText(edit.fields[16], Of(last));
  const std::string hugeNote(65527, 'n');
  SetText(edit.note, Of(hugeNote));
  FixtureRecord empty;
  empty.fields.clear();
  Composer composer;
  std::string bytes = composer.Compose(BuildRecord(empty), edit);
  ASSERT_EQ(composer.result.refusal, ComposeRefusal::kNone);
  PhoneRecord back;
  ASSERT_EQ(ReadRecordBytes(Of(bytes), back), RecordVerdict::kWhole);
  EXPECT_EQ(back.noteLen, 65535);
  DecodeFields(back);
  EXPECT_EQ(Text(back.fields[1]), kLong);
  EXPECT_EQ(back.fields[16].size(), 4096u - 1 - 15 * 257 - 2);
  EXPECT_EQ(back.addressItem.size(), 4096u);
}

}  // namespace
