#include "phonebook/selection.h"

#include <algorithm>
#include <cstring>

#include "base/text_case.h"

bool HasNote(const PhoneRecord& record) { return record.noteLen > NoteLeadInLength; }

namespace {

// The text order of the key upper-cased against a limit, letter by letter where
// the key lies.
int OrderUpperKey(ByteSpan key, const ShortString& limit) {
  size_t common = std::min<size_t>(key.size(), limit.len);
  for (size_t i = 0; i < common; ++i) {
    uint8_t a = UpperByte(key[i]);
    if (a != limit.text[i]) return a < limit.text[i] ? -1 : 1;
  }
  if (key.size() == limit.len) return 0;
  return key.size() < limit.len ? -1 : 1;
}

// With no limits given every key is in range but one that begins with
// eight bytes of 255 and goes on; an address item with no such run holds
// no such key, so its fields need not be decoded to know: the listing of
// the 100 MB bench phonebook 29 ms against 38; /D and /L, which decode the
// fields anyway, pay 1.5 ms (bench/fast_path_bench.cc, BM_OpenLimits).
bool EveryKeyInRange(const PhoneRecord& record, const Selection& selection) {
  if (selection.low.len != 0 || selection.high.len != kLimitLength) return false;
  for (int i = 0; i < kLimitLength; ++i)
    if (selection.high.text[i] != 0xFF) return false;
  ByteSpan item = record.addressItem;
  const uint8_t* p = item.data();
  const uint8_t* end = p + item.size();
  while (p && end - p >= kLimitLength) {
    p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p)));
    if (!p || end - p < kLimitLength) break;
    if (std::all_of(p, p + kLimitLength, [](uint8_t b) { return b == 0xFF; })) return false;
    ++p;
  }
  return true;
}

}  // namespace

ShortString SelectionLimit(ByteSpan text, bool high) {
  ShortString limit = high ? OpenHighLimit() : ShortString{};
  size_t n = std::min<size_t>(text.size(), kLimitLength);
  for (size_t i = 0; i < n; ++i) limit.text[i] = UpperByte(text[i]);
  if (!high) limit.len = static_cast<uint8_t>(n);
  return limit;
}

bool KeyInRange(const PhoneRecord& record, const Selection& selection) {
  if (EveryKeyInRange(record, selection)) return true;
  // The limits are upper-cased, so the key is too, against both of them.
  ByteSpan key = Field(record, selection.keyField);
  return OrderUpperKey(key, selection.low) >= 0 && OrderUpperKey(key, selection.high) <= 0;
}

bool RecordSelected(const PhoneRecord& record, const Selection& selection) {
  switch (selection.notes) {
    case NoteRule::kAny: return KeyInRange(record, selection);
    case NoteRule::kInRangeOnly: return HasNote(record) && KeyInRange(record, selection);
    case NoteRule::kWhateverKey: return HasNote(record);
  }
  return false;
}
