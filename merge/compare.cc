#include "merge/compare.h"

#include <cstring>


namespace {

// The two forms of a note item that holds no note: the length field alone,
// and the lead-in alone. They differ by 6 bytes, hence the length gate.
bool EmptyNotePair(int32_t a, int32_t b) {
  return (a == kEmptyNoteItemLength && b == NoteLeadInLength) ||
         (a == NoteLeadInLength && b == kEmptyNoteItemLength);
}

bool LengthGatePasses(const PhoneRecord& first, const PhoneRecord& second) {
  int32_t difference = first.noteLen - second.noteLen;
  return first.recordLen == second.recordLen ||
         difference == NoteLeadInLength - kEmptyNoteItemLength ||
         difference == kEmptyNoteItemLength - NoteLeadInLength;
}

bool AddressFieldsEqual(const PhoneRecord& first, const PhoneRecord& second) {
  for (int field = 1; field <= kFieldCount; ++field)
    if (!SameBytes(Field(first, field), Field(second, field))) return false;
  return true;
}

// The two note items, of equal length, compared byte for byte where they
// lie in the two files' buffers. One the file cuts short is compared in
// pieces from the file, so the cut shows as the read error it is unless
// the notes already differ before it.
// The size of the pieces in which two note items are compared.
constexpr int32_t kNotePiece = 4096;

bool NoteItemsEqual(const PhoneRecord& first, const PhoneRecord& second, PhonebookFile& firstFile,
                    PhonebookFile& secondFile) try {
  if (first.noteItem.size() == static_cast<size_t>(first.noteLen) &&
      second.noteItem.size() == static_cast<size_t>(second.noteLen))
    return SameBytes(first.noteItem, second.noteItem);
  bool equal = true;
  Seek(secondFile, second.notePos);
  ReadInPieces(firstFile, first.notePos, first.noteLen, kNotePiece, [&](ByteSpan a) {
    ByteSpan b = ViewBytes(secondFile, static_cast<int64_t>(a.size()));
    equal = SameBytes(a, b);
    return equal;
  });
  return equal;
} catch (Failure& failure) {
  NameRoutine(failure, "CompareRecords");
  throw;
}

}  // namespace

int CompareText(ByteSpan left, ByteSpan right) { return OrderBytes(left, right) < 0 ? -1 : 1; }

int CompareRecords(const PhoneRecord& first, const PhoneRecord& second, PhonebookFile& firstFile,
                   PhonebookFile& secondFile, const JobOptions& /*options*/) {
  if (!SameBytes(first.indexHeading, second.indexHeading))
    return CompareText(first.indexHeading, second.indexHeading);
  int nameOrder = CompareText(first.nameHeading, second.nameHeading);
  if (!LengthGatePasses(first, second)) return nameOrder;
  if (!AddressFieldsEqual(first, second)) return nameOrder;
  if (first.noteLen != second.noteLen)
    return EmptyNotePair(first.noteLen, second.noteLen) ? 0 : nameOrder;
  return NoteItemsEqual(first, second, firstFile, secondFile) ? 0 : nameOrder;
}
