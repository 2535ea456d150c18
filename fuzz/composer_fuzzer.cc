// The record composer on arbitrary records and values. The input is a
// header of 5 bytes (what to change, two field numbers, the value's length),
// the value, then records one after another as in a book. The first record
// is edited; all of them teach the shared parts and the heading rules, and a
// new record is made of them. Every record composed is read back by the
// reader: whole, with the values asked for and every other byte kept; a
// refusal is one of the format's limits, never a read-back that differs.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "phonebook/heading_rules.h"

namespace {

// Larger inputs are left alone: a record's bytes after its items are copied
// whole into the joined record.
constexpr size_t kMaxInput = 1 << 20;

struct Input {
  RecordEdit edit;
  ByteSpan records;
};

Input Parse(const uint8_t* data, size_t size) {
  Input in;
  if (size < 5) return in;
  const unsigned what = data[0];
  const size_t length = std::min<size_t>(data[3] | data[4] << 8, size - 5);
  const ByteSpan value{data + 5, length};
  for (int h = 0; h < 3; ++h)
    if (what & (1u << h)) SetText(in.edit.headings[h], value);
  if (what & 8) SetText(in.edit.note, value);
  if (what & 16) SetText(in.edit.fields[data[1] % (kFieldCount + 1)], value);
  if (what & 32) SetText(in.edit.fields[data[2] % (kFieldCount + 1)], value.first(length / 2));
  in.edit.fields[0] = {};  // no field 0
  in.records = ByteSpan{data + 5 + length, size - 5 - length};
  return in;
}

ByteSpan NoteText(const PhoneRecord& r) { return r.noteLen > NoteLeadInLength ? r.noteItem.subspan(8) : ByteSpan{}; }
ByteSpan Wanted(const NewText& slot, ByteSpan held) { return slot.set ? slot.text : held; }

// The composed record joined, read back: whole, holding the values asked
// for over `before` (null: a new record, empty texts).
void RequireReadsBack(const ComposedRecord& composed, const PhoneRecord* before, const RecordEdit& edit,
                      PhoneRecord& after, uint8_t* joined) {
  Require(composed.refusal != ComposeRefusal::kReadBackDiffers, "a composed record read back otherwise");
  if (composed.refusal != ComposeRefusal::kNone) return;
  std::memcpy(joined, composed.front.data(), composed.front.size());
  if (!composed.rest.empty()) std::memcpy(joined + composed.front.size(), composed.rest.data(), composed.rest.size());
  const ByteSpan bytes{joined, static_cast<size_t>(composed.length)};
  Require(ReadRecordBytes(bytes, after) == RecordVerdict::kWhole, "a composed record the reader does not take");
  Require(after.recordLen == composed.length, "a record length that is not the record's");
  if (before) DecodeFields(*before);
  DecodeFields(after);
  for (int h = 0; h < 3; ++h)
    Require(SameBytes(after.wholeHeadings[h], Wanted(edit.headings[h], before ? before->wholeHeadings[h] : ByteSpan{})),
            "a heading that is not the one asked for");
  Require(SameBytes(NoteText(after), Wanted(edit.note, before ? NoteText(*before) : ByteSpan{})), "a note not asked for");
  for (int n = 1; n <= kFieldCount; ++n)
    Require(SameBytes(after.fields[n], Wanted(edit.fields[n], before ? before->fields[n] : ByteSpan{})),
            "a field that is not the one asked for");
}

// Item `number` (1 to 6) of a whole record, its length field included.
ByteSpan ItemAt(ByteSpan record, int number) {
  size_t at = LengthWidths[RecordKind];
  for (int i = 1; i < number; ++i) at += DecodeLength(record.data() + at, ItemKind);
  return record.subspan(at, DecodeLength(record.data() + at, ItemKind));
}

// Item 4, the note lead-in and the address lead byte of `before` stand in
// `after` as they were, wherever `before` held them.
void RequireKept(ByteSpan before, ByteSpan after) {
  Require(SameBytes(ItemAt(before, 4), ItemAt(after, 4)), "item 4 changed");
  const ByteSpan note = ItemAt(before, kNoteItem);
  const ByteSpan lead = note.subspan(2, std::min<size_t>(note.size(), NoteLeadInLength) - 2);
  Require(SameBytes(lead, ItemAt(after, kNoteItem).subspan(2, lead.size())), "the note lead-in changed");
  const ByteSpan address = ItemAt(before, kAddressItem);
  if (address.size() > 2) Require(ItemAt(after, kAddressItem)[2] == address[2], "the address lead byte changed");
}

struct Work {
  RecordComposer composer;
  SharedPartsLearner shared;
  HeadingLearner headings;
  SharedParts parts;
  PhoneRecord before;
  PhoneRecord after;
  uint8_t joined[kMaxComposedFront + kMaxInput];
  uint8_t again[kMaxComposedFront + kMaxInput];
};

// The records the book holds whole, from the first, at most 64.
template <typename Visit>
void EachRecord(ByteSpan records, PhoneRecord& record, Visit visit) {
  for (int i = 0; i < 64 && records.size() >= 4; ++i) {
    if (ReadRecordBytes(records, record) != RecordVerdict::kWhole) return;
    visit(records.first(static_cast<size_t>(record.recordLen)), record);
    records = records.subspan(static_cast<size_t>(record.recordLen));
  }
}

void FuzzEdit(Work& w, const Input& in) {
  const bool whole = ReadRecordBytes(in.records, w.before) == RecordVerdict::kWhole;
  ComposedRecord same = ComposeRecord(w.composer, in.records, RecordEdit{});
  Require(whole == (same.refusal == ComposeRefusal::kNone), "a record refused that the reader takes, or the reverse");
  if (whole) {
    const ByteSpan record = in.records.first(static_cast<size_t>(w.before.recordLen));
    Require(same.length == static_cast<int64_t>(record.size()) &&
                SameBytes(same.front, record.first(same.front.size())) &&
                SameBytes(same.rest, record.subspan(same.front.size())),
            "a record with nothing changed composed to other bytes");
  }
  ComposedRecord edited = ComposeRecord(w.composer, in.records, in.edit);
  RequireReadsBack(edited, &w.before, in.edit, w.after, w.joined);
  if (edited.refusal != ComposeRefusal::kNone) return;
  // What the program does not interpret is where it was: item 4, the note
  // lead-in, the lead byte and all after the sixth item byte for byte.
  const ByteSpan record = in.records.first(static_cast<size_t>(w.before.recordLen));
  Require(SameBytes(edited.rest, record.subspan(record.size() - edited.rest.size())), "the bytes after the items moved");
  RequireKept(record, ByteSpan{w.joined, static_cast<size_t>(edited.length)});
  // The same edit again changes nothing more.
  const ByteSpan once{w.joined, static_cast<size_t>(edited.length)};
  ComposedRecord twice = ComposeRecord(w.composer, once, in.edit);
  Require(twice.refusal == ComposeRefusal::kNone && twice.length == edited.length &&
              SameBytes(twice.front, once.first(twice.front.size())),
          "an edit made twice changed the record again");
}

void FuzzBook(Work& w, const Input& in) {
  w.shared = {};
  w.headings = {};
  EachRecord(in.records, w.before, [&](ByteSpan record, const PhoneRecord&) { LearnSharedParts(w.shared, record); });
  EachRecord(in.records, w.before, [&](ByteSpan, const PhoneRecord& r) { ProposeHeadingRules(w.headings, r); });
  EachRecord(in.records, w.before, [&](ByteSpan, const PhoneRecord& r) { CountHeadingRules(w.headings, r); });
  TakeSharedParts(w.shared, w.parts);
  HeadingRules rules;
  TakeHeadingRules(w.headings, rules);
  RecordEdit values = in.edit;
  ShortString made[3];
  RemakeHeadings(rules, nullptr, values, made);
  RequireReadsBack(ComposeNewRecord(w.composer, w.parts, values), nullptr, values, w.after, w.again);
  // The first record edited with its headings made by the rules.
  if (ReadRecordBytes(in.records, w.before) != RecordVerdict::kWhole) return;
  values = in.edit;
  RemakeHeadings(rules, &w.before, values, made);
  RequireReadsBack(ComposeRecord(w.composer, in.records, values), &w.before, values, w.after, w.again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* work = new Work;
  if (size > kMaxInput) return 0;
  const Input in = Parse(data, size);
  FuzzEdit(*work, in);
  FuzzBook(*work, in);
  return 0;
}
