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
bool EveryKeyInRange(const PhoneRecord& record, const RunOptions& options) {
  if (options.rangeLow.len != 0 || options.rangeHigh.len != kLimitLength) return false;
  for (int i = 0; i < kLimitLength; ++i)
    if (options.rangeHigh.text[i] != 0xFF) return false;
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

bool KeyInRange(const PhoneRecord& record, const RunOptions& options) {
  if (EveryKeyInRange(record, options)) return true;
  // The limits are upper-cased, so the key is too, against both of them.
  ByteSpan key = Field(record, options.keyField);
  return OrderUpperKey(key, options.rangeLow) >= 0 && OrderUpperKey(key, options.rangeHigh) <= 0;
}

bool RecordSelected(const PhoneRecord& record, const RunOptions& options) {
  if (options.notesOnly) return HasNote(record);
  return KeyInRange(record, options);
}
