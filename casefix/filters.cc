#include "casefix/filters.h"

#include "base/text_case.h"
#include "phonebook/format.h"

namespace {

// Offsets into an item buffer: the length field fills offsets 0 and 1, and
// offset 2 is a heading's first text byte or the address item's lead byte.
constexpr int kContentOffset = 2;     // a heading's first text byte
constexpr int kFirstTagOffset = 3;    // the address item's first tag
constexpr int kFirstTextOffset = 4;   // the text of its first entry
constexpr uint8_t kSpace = 32;

bool IsAddressItem(uint16_t itemNumber) { return itemNumber == kAddressItem; }

void UpperAt(uint8_t* item, int offset) { item[offset] = UpperByte(item[offset]); }

void ChangeBytes(uint8_t* item, int from, uint16_t length, uint8_t (*change)(uint8_t)) {
  for (int p = from; p < length; ++p) item[p] = change(item[p]);
}

// Walks the address item's field entries (tag, text, zero byte) and changes
// each text; the lead byte, the tags and the zero bytes are never touched,
// and a last text without its zero byte ends at the end of the item.
void ChangeFieldTexts(uint8_t* item, uint16_t length, uint8_t (*change)(uint8_t),
                      bool keepPhone) {
  int p = kFirstTagOffset;
  while (p < length) {
    bool keep = keepPhone && item[p] == kPhoneField;
    for (++p; p < length && item[p] != 0; ++p)
      if (!keep) item[p] = change(item[p]);
    ++p;  // over the zero byte
  }
}

// Every letter of the item through `change`: a heading whole, the address
// item by its entries (the Phone field kept when asked).
void ChangeItem(uint8_t* item, uint16_t length, uint16_t itemNumber, uint8_t (*change)(uint8_t),
                bool keepPhone) {
  if (IsAddressItem(itemNumber))
    ChangeFieldTexts(item, length, change, keepPhone);
  else
    ChangeBytes(item, kContentOffset, length, change);
}

// The capital at the start: of the heading, or of the first field text of
// the address item unless that field is Phone. Gives the offset the word
// scan starts from.
int CapitaliseStart(uint8_t* item, uint16_t length, uint16_t itemNumber) {
  if (!IsAddressItem(itemNumber)) {
    if (length > kContentOffset) UpperAt(item, kContentOffset);
    return kContentOffset + 1;
  }
  if (length > kFirstTextOffset && item[kFirstTagOffset] != kPhoneField) {
    UpperAt(item, kFirstTextOffset);
    return kFirstTextOffset + 1;
  }
  return kFirstTagOffset;
}

}  // namespace

bool CaseGateAdmits(uint16_t itemNumber, const JobOptions& options) {
  if (itemNumber == options.caseField) return true;
  bool textItem = itemNumber == kIndexItem || itemNumber == kNameItem || itemNumber == kAddressItem;
  return textItem && options.allTextFields;
}

void UpperFilter(uint8_t* item, uint16_t length, uint16_t itemNumber, const JobOptions& options) {
  if (CaseGateAdmits(itemNumber, options)) ChangeItem(item, length, itemNumber, UpperByte, true);
}

void LowerFilter(uint8_t* item, uint16_t length, uint16_t itemNumber, const JobOptions& options) {
  // The lead byte is not text: lowering it would corrupt a byte the program
  // does not interpret, so the address item is walked by its entries.
  if (CaseGateAdmits(itemNumber, options)) ChangeItem(item, length, itemNumber, LowerByte, false);
}

void FirstWordFilter(uint8_t* item, uint16_t length, uint16_t itemNumber,
                     const JobOptions& options) {
  if (!CaseGateAdmits(itemNumber, options)) return;
  LowerFilter(item, length, itemNumber, options);
  CapitaliseStart(item, length, itemNumber);
}

void InitialCapsFilter(uint8_t* item, uint16_t length, uint16_t itemNumber,
                       const JobOptions& options) {
  if (!CaseGateAdmits(itemNumber, options)) return;
  LowerFilter(item, length, itemNumber, options);
  const bool address = IsAddressItem(itemNumber);
  int p = CapitaliseStart(item, length, itemNumber);
  while (p < length) {
    if (item[p] == kSpace) {
      while (p < length && item[p] == kSpace) ++p;
      if (p < length) UpperAt(item, p);
    } else if (item[p] == 0) {
      // Past the zero byte and the next entry's tag to its first text byte.
      // In the address item a zero in the tag's place may be the end of an
      // empty text, and then a tag follows, which must keep its value.
      p += 2;
      if (p < length && item[p - 1] != kPhoneField && !(address && item[p - 1] == 0))
        UpperAt(item, p);
    }
    ++p;
  }
}
