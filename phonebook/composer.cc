#include "phonebook/composer.h"

#include <cstring>
#include <limits>

namespace {

void PutLength(uint8_t* at, int64_t value, LengthKind kind) {
  for (int i = 0; i < LengthWidths[kind]; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Where each of the six items of a whole record begins; [6]: where the
// sixth ends.
void ItemStarts(ByteSpan record, int64_t (&starts)[kItemsPerRecord + 1]) {
  int64_t at = LengthWidths[RecordKind];
  for (int i = 0; i < kItemsPerRecord; ++i) {
    starts[i] = at;
    at += DecodeLength(record.data() + at, ItemKind);
  }
  starts[kItemsPerRecord] = at;
}

ByteSpan NoteText(const PhoneRecord& record) {
  if (record.noteLen <= NoteLeadInLength) return {};
  return record.noteItem.subspan(NoteLeadInLength);
}

ByteSpan Wanted(const NewText& slot, ByteSpan held) { return slot.set ? slot.text : held; }
bool Changes(const NewText& slot, ByteSpan held) { return slot.set && !SameBytes(slot.text, held); }

ComposedRecord Refuse(ComposeRefusal refusal, int item, int field = 0) {
  ComposedRecord refused;
  refused.refusal = refusal;
  refused.item = item;
  refused.field = field;
  return refused;
}

// The address item's entries as the reader walks them: for each field the
// entry it takes (the last of its tag) and how many of its tag stand there,
// and where a new entry can go without moving the walk of the others.
struct FieldEntry {
  int64_t text = -1;  // start of its text; -1 when the item holds none
  int64_t end = 0;    // its zero byte, or the end of the content
  int count = 0;
};
struct AddressMap {
  FieldEntry fields[kFieldCount + 1];
  int64_t insertAt = 0;
  bool unterminated = false;  // the last text runs to the end
};

void MapAddress(ByteSpan content, AddressMap& map) {
  map = {};
  const int64_t size = static_cast<int64_t>(content.size());
  map.insertAt = size;
  if (size < 2) return;
  unsigned tag = content[1];
  int64_t text = 2;
  while (text < size) {
    const void* hit = std::memchr(content.data() + text, 0, static_cast<size_t>(size - text));
    int64_t zero = hit ? static_cast<const uint8_t*>(hit) - content.data() : size;
    if (tag >= 1 && tag <= kFieldCount) {
      FieldEntry& entry = map.fields[tag];
      entry.text = text;
      entry.end = zero;
      ++entry.count;
    }
    if (size - zero <= 1) {
      map.unterminated = zero == size;
      return;
    }
    tag = content[zero + 1];
    text = zero + 2;
  }
  map.insertAt = text - 1;  // before a last tag that has no text
}

// One change to the address content: bytes [from, to) give way to the
// field's entry text (kReplace), to nothing (kRemove), or new entries go in
// at `from` (kInsert, from == to).
struct Splice {
  enum Kind : uint8_t { kReplace, kRemove, kInsert } kind;
  int64_t from;
  int64_t to;
  int field;
};

struct AddressPlan {
  Splice splices[kFieldCount + 1];
  int count = 0;
  int64_t size = 0;  // the new content's size
};

// The splices in content order (few: an insertion sort), the insertion last
// among equals, and the new size; a refusal when a field cannot go in.
ComposedRecord PlanAddress(ByteSpan content, const AddressMap& map, const RecordEdit& edit,
                           const ByteSpan (&held)[kFieldCount + 1], AddressPlan& plan) {
  plan = {};
  const int64_t size = static_cast<int64_t>(content.size());
  plan.size = size;
  int64_t inserted = 0;
  bool closesLast = false;
  for (int n = 1; n <= kFieldCount; ++n) {
    const NewText& value = edit.fields[n];
    if (!Changes(value, held[n])) continue;
    if (value.text.size() > kShortStringMax) return Refuse(ComposeRefusal::kFieldTooLong, kAddressItem, n);
    if (std::memchr(value.text.data(), 0, value.text.size())) return Refuse(ComposeRefusal::kFieldHasZeroByte, kAddressItem, n);
    const FieldEntry& entry = map.fields[n];
    const int64_t textLen = static_cast<int64_t>(value.text.size());
    if (entry.text < 0) {
      inserted += 2 + textLen;
      continue;
    }
    const int64_t to = entry.end < size ? entry.end + 1 : size;
    closesLast = closesLast || to == size;
    Splice splice{Splice::kReplace, entry.text, to, n};
    if (textLen == 0 && entry.count == 1) splice = {Splice::kRemove, entry.text - 1, to, n};
    plan.size += splice.kind == Splice::kRemove ? splice.from - to : textLen + 1 - (to - entry.text);
    plan.splices[plan.count++] = splice;
  }
  if (inserted > 0) {
    if (size == 0) inserted += 1;                       // a zero lead byte first
    if (map.unterminated && !closesLast) inserted += 1;  // the last text's zero byte
    plan.size += inserted;
    plan.splices[plan.count++] = {Splice::kInsert, map.insertAt, map.insertAt, 0};
  }
  for (int i = 1; i < plan.count; ++i)
    for (int j = i; j > 0 && plan.splices[j - 1].from > plan.splices[j].from; --j)
      std::swap(plan.splices[j - 1], plan.splices[j]);
  if (plan.size > kMaxAddressContent) return Refuse(ComposeRefusal::kAddressTooLong, kAddressItem);
  return {};
}

uint8_t* PutEntry(uint8_t* out, int tag, ByteSpan text) {
  *out++ = static_cast<uint8_t>(tag);
  out = PutBytes(out, text);
  *out++ = 0;
  return out;
}

uint8_t* WriteAddress(uint8_t* out, ByteSpan content, const AddressMap& map, const AddressPlan& plan,
                      const RecordEdit& edit, const ByteSpan (&held)[kFieldCount + 1]) {
  PutLength(out, plan.size + LengthWidths[ItemKind], ItemKind);
  out += LengthWidths[ItemKind];
  int64_t at = 0;
  bool closedLast = false;
  for (int i = 0; i < plan.count; ++i) {
    const Splice& s = plan.splices[i];
    out = PutBytes(out, content.subspan(static_cast<size_t>(at), static_cast<size_t>(s.from - at)));
    at = s.to;
    if (s.kind == Splice::kReplace) {
      out = PutBytes(out, edit.fields[s.field].text);
      *out++ = 0;
    }
    closedLast = closedLast || (s.kind != Splice::kInsert && s.to == static_cast<int64_t>(content.size()));
    if (s.kind != Splice::kInsert) continue;
    if (content.empty()) *out++ = 0;
    if (map.unterminated && !closedLast) *out++ = 0;
    for (int n = 1; n <= kFieldCount; ++n)
      if (map.fields[n].text < 0 && Changes(edit.fields[n], held[n])) out = PutEntry(out, n, edit.fields[n].text);
  }
  return PutBytes(out, content.subspan(static_cast<size_t>(at)));
}

uint8_t* WriteTextItem(uint8_t* out, ByteSpan lead, ByteSpan text) {
  PutLength(out, LengthWidths[ItemKind] + static_cast<int64_t>(lead.size() + text.size()), ItemKind);
  out = PutBytes(out + LengthWidths[ItemKind], lead);
  return PutBytes(out, text);
}

// The note item with the new text after the record's own lead-in, made
// whole with zero bytes when the item held less of it.
uint8_t* WriteNote(uint8_t* out, ByteSpan item, ByteSpan text) {
  uint8_t lead[NoteLeadInLength - 2] = {};
  ByteSpan held = item.subspan(2, std::min<size_t>(item.size(), NoteLeadInLength) - 2);
  std::memcpy(lead, held.data(), held.size());
  return WriteTextItem(out, ByteSpan{lead, sizeof lead}, text);
}

bool ReadsBack(const PhoneRecord& before, const PhoneRecord& after, const RecordEdit& edit) {
  for (int i = 0; i < 3; ++i)
    if (!SameBytes(after.wholeHeadings[i], Wanted(edit.headings[i], before.wholeHeadings[i]))) return false;
  if (!SameBytes(NoteText(after), Wanted(edit.note, NoteText(before)))) return false;
  DecodeFields(after);
  for (int n = 1; n <= kFieldCount; ++n)
    if (!SameBytes(after.fields[n], Wanted(edit.fields[n], before.fields[n]))) return false;
  return true;
}

RecordVerdict ReadHeld(ByteSpan held, int64_t fileSize, PhoneRecord& record) {
  record = {};
  record.recordLen = held.size() >= 4 ? DecodeLength(held.data(), RecordKind) : 0;
  record.recordEnd = record.recordLen;
  ParseRecord(held, 0, fileSize, record);
  return JudgeRecord(record, fileSize);
}

}  // namespace

const char* RefusalReason(ComposeRefusal refusal) {
  switch (refusal) {
    case ComposeRefusal::kNone: return "";
    case ComposeRefusal::kRecordNotWhole: return "the record is damaged or cut short";
    case ComposeRefusal::kHeadingTooLong: return "a heading is over 255 bytes";
    case ComposeRefusal::kFieldTooLong: return "a field text is over 255 bytes";
    case ComposeRefusal::kFieldHasZeroByte: return "a field text holds a zero byte";
    case ComposeRefusal::kNoteTooLong: return "the note is over 65,527 bytes";
    case ComposeRefusal::kAddressTooLong: return "the address fields are over 4096 bytes together";
    case ComposeRefusal::kRecordTooLong: return "the record is over 2,147,483,647 bytes";
    case ComposeRefusal::kReadBackDiffers: return "the record would not read back as composed";
  }
  return "";
}

RecordVerdict ReadRecordBytes(ByteSpan bytes, PhoneRecord& record) {
  return ReadHeld(bytes, static_cast<int64_t>(bytes.size()), record);
}

ComposedRecord ComposeRecord(RecordComposer& composer, ByteSpan bytes, const RecordEdit& edit) {
  PhoneRecord& before = composer.before;
  if (ReadRecordBytes(bytes, before) != RecordVerdict::kWhole) return Refuse(ComposeRefusal::kRecordNotWhole, 0);
  const ByteSpan record = bytes.first(static_cast<size_t>(before.recordLen));
  DecodeFields(before);
  int64_t starts[kItemsPerRecord + 1];
  ItemStarts(record, starts);
  auto item = [&](int i) {
    return record.subspan(static_cast<size_t>(starts[i]), static_cast<size_t>(starts[i + 1] - starts[i]));
  };

  for (int i = 0; i < 3; ++i)
    if (Changes(edit.headings[i], before.wholeHeadings[i]) && edit.headings[i].text.size() > kShortStringMax)
      return Refuse(ComposeRefusal::kHeadingTooLong, i + 1);
  const bool noteChanges = Changes(edit.note, NoteText(before));
  if (noteChanges && static_cast<int64_t>(edit.note.text.size()) + NoteLeadInLength > kMaxItemLength)
    return Refuse(ComposeRefusal::kNoteTooLong, kNoteItem);
  const ByteSpan address = item(5).subspan(LengthWidths[ItemKind]);
  AddressMap map;
  MapAddress(address, map);
  AddressPlan plan;
  ComposedRecord refused = PlanAddress(address, map, edit, before.fields, plan);
  if (refused.refusal != ComposeRefusal::kNone) return refused;
  bool addressChanges = plan.count > 0;

  uint8_t* out = composer.front + LengthWidths[RecordKind];
  for (int i = 0; i < 3; ++i)
    out = Changes(edit.headings[i], before.wholeHeadings[i]) ? WriteTextItem(out, {}, edit.headings[i].text)
                                                              : PutBytes(out, item(i));
  out = PutBytes(out, item(3));
  out = noteChanges ? WriteNote(out, item(4), edit.note.text) : PutBytes(out, item(4));
  out = addressChanges ? WriteAddress(out, address, map, plan, edit, before.fields) : PutBytes(out, item(5));

  ComposedRecord composed;
  composed.front = ByteSpan{composer.front, static_cast<size_t>(out - composer.front)};
  composed.rest = record.subspan(static_cast<size_t>(starts[kItemsPerRecord]));
  composed.length = static_cast<int64_t>(composed.front.size() + composed.rest.size());
  if (composed.length > std::numeric_limits<int32_t>::max()) return Refuse(ComposeRefusal::kRecordTooLong, 0);
  PutLength(composer.front, composed.length, RecordKind);
  // The reader's own word on the result: whole, and holding what was asked.
  if (ReadHeld(composed.front, composed.length, composer.after) != RecordVerdict::kWhole ||
      !ReadsBack(before, composer.after, edit))
    return Refuse(ComposeRefusal::kReadBackDiffers, 0);
  return composed;
}

ComposedRecord ComposeNewRecord(RecordComposer& composer, const SharedParts& shared, const RecordEdit& values) {
  uint8_t* out = composer.blank + LengthWidths[RecordKind];
  for (int i = 0; i < 3; ++i) out = WriteTextItem(out, {}, {});
  out = WriteTextItem(out, {}, ByteSpan{shared.item4, shared.item4Len});
  const bool leadIn = !shared.emptyNoteShort || (values.note.set && !values.note.text.empty());
  out = WriteTextItem(out, leadIn ? ByteSpan{shared.noteLeadIn, sizeof shared.noteLeadIn} : ByteSpan{}, {});
  out = WriteTextItem(out, ByteSpan{&shared.leadByte, 1}, {});
  out = PutBytes(out, ByteSpan{shared.trailer, sizeof shared.trailer});
  PutLength(composer.blank, out - composer.blank, RecordKind);
  return ComposeRecord(composer, ByteSpan{composer.blank, static_cast<size_t>(out - composer.blank)}, values);
}

namespace {

template <int Max>
void Count(PartTally<Max>& tally, ByteSpan value) {
  ++tally.counted;
  if (value.size() > static_cast<size_t>(Max)) return;
  int least = 0;
  for (int i = 0; i < tally.used; ++i) {
    auto& slot = tally.slots[i];
    if (SameBytes(ByteSpan{slot.bytes, slot.len}, value)) {
      ++slot.count;
      return;
    }
    if (slot.count < tally.slots[least].count) least = i;
  }
  // A new value takes a free slot, or the least counted one's place and
  // count, so a value common later in the book still rises.
  auto& slot = tally.used < kTallySlots ? tally.slots[tally.used++] : tally.slots[least];
  slot.count += 1;
  slot.len = static_cast<uint16_t>(value.size());
  if (!value.empty()) std::memcpy(slot.bytes, value.data(), value.size());
}

// The value more than half of the counted records hold; null when none.
template <int Max>
const typename PartTally<Max>::Slot* MajorityValue(const PartTally<Max>& tally) {
  for (int i = 0; i < tally.used; ++i)
    if (uint64_t{tally.slots[i].count} * 2 > tally.counted) return &tally.slots[i];
  return nullptr;
}

}  // namespace

void LearnSharedParts(SharedPartsLearner& learner, ByteSpan bytes) {
  PhoneRecord record;
  if (ReadRecordBytes(bytes, record) != RecordVerdict::kWhole) return;
  int64_t starts[kItemsPerRecord + 1];
  ItemStarts(bytes, starts);
  auto content = [&](int i) {
    size_t from = static_cast<size_t>(starts[i] + LengthWidths[ItemKind]);
    return bytes.subspan(from, static_cast<size_t>(starts[i + 1]) - from);
  };
  Count(learner.item4, content(3));
  const ByteSpan note = content(4);
  if (note.size() >= NoteLeadInLength - 2) Count(learner.noteLeadIn, note.first(NoteLeadInLength - 2));
  if (note.empty()) ++learner.shortEmptyNotes;
  if (note.size() == NoteLeadInLength - 2) ++learner.leadInEmptyNotes;
  const ByteSpan address = content(5);
  if (!address.empty()) Count(learner.leadByte, address.first(1));
  Count(learner.trailer, bytes.subspan(static_cast<size_t>(record.recordLen - kTrailerLength), kTrailerLength));
}

void TakeSharedParts(const SharedPartsLearner& learner, SharedParts& shared) {
  shared = {};
  if (auto* item4 = MajorityValue(learner.item4)) {
    shared.item4Len = item4->len;
    std::memcpy(shared.item4, item4->bytes, item4->len);
  }
  if (auto* lead = MajorityValue(learner.noteLeadIn)) std::memcpy(shared.noteLeadIn, lead->bytes, sizeof shared.noteLeadIn);
  shared.emptyNoteShort = learner.shortEmptyNotes > learner.leadInEmptyNotes;
  if (auto* lead = MajorityValue(learner.leadByte)) shared.leadByte = lead->bytes[0];
  if (auto* trailer = MajorityValue(learner.trailer)) std::memcpy(shared.trailer, trailer->bytes, sizeof shared.trailer);
}
