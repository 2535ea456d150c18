// Glue to the phonebook reader: the records read where they lie in the
// file's buffer, walked, judged and selected as numbrix does it.
// Failures leave as the reader throws them, to be worded by the program's
// top.
#include "export/record_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/text_case.h"
#include "phonebook/record_walk.h"
#include "phonebook/selection.h"

namespace {

ShortString Bound(std::string_view text, bool high) {
  ShortString bound = high ? OpenHighLimit() : ShortString{};
  size_t n = std::min<size_t>(text.size(), kLimitLength);
  for (size_t i = 0; i < n; ++i) bound.text[i] = UpperByte(static_cast<uint8_t>(text[i]));
  if (!high) bound.len = static_cast<uint8_t>(n);
  return bound;
}

RunOptions SelectionOptions(const RecordSelection& selection) {
  RunOptions options;
  if (!selection.from.empty()) options.rangeLow = Bound(selection.from, false);
  if (!selection.to.empty()) options.rangeHigh = Bound(selection.to, true);
  options.keyField = static_cast<int16_t>(selection.keyField);
  return options;
}

// The record's texts, uncut, as spans of the read buffer. The damage rule
// has checked that the items lie inside the record and the record inside
// the file, so the reader holds every item whole.
void FillContact(const PhoneRecord& record, Contact& contact) {
  contact.indexHeading = record.wholeHeadings[0];
  contact.nameHeading = record.wholeHeadings[1];
  contact.phoneHeading = record.wholeHeadings[2];
  contact.note = record.noteItem.size() > NoteLeadInLength ? record.noteItem.subspan(NoteLeadInLength) : ByteSpan{};
  DecodeAddressContent(record.addressItem, contact.fields);
  contact.offset = record.recordPos;
}

HeaderVerdict Walk(FileSystem& files, PhonebookFile& file, const FileName& name, const RecordSelection& selection,
                   ContactVisitor visit, void* context, Contact& contact) {
  const RunOptions options = SelectionOptions(selection);
  OpenPhonebookInput(files, name, file);
  HeaderVerdict verdict = EnterRecords(file, name);
  WalkRecords(file, name, [&](const PhoneRecord& record, RecordVerdict found) {
    // A record cut by the end of the file would go out incomplete.
    if (found == RecordVerdict::kCutShort) ReportDamage(name, record.recordPos);
    if (selection.headingsOfEveryRecord) {
      contact.indexHeading = record.wholeHeadings[0];
      contact.nameHeading = record.wholeHeadings[1];
      contact.offset = record.recordPos;
      visit(contact, context);
      return;
    }
    // The export's options combine: a record passes the range and, when
    // asked, has a note.
    if (!RecordSelected(record, options) || (selection.notesOnly && !HasNote(record))) return;
    FillContact(record, contact);
    visit(contact, context);
  });
  return verdict;
}

}  // namespace

HeaderVerdict ReadContacts(FileSystem& files, std::string_view book, const RecordSelection& selection,
                           ContactVisitor visit, void* context) try {
  FileName name;
  name.typed = std::string(book);
  name.shown = MakeShortString(book);
  Contact contact;
  contact.book = book;
  PhonebookFile file;
  HeaderVerdict verdict = Walk(files, file, name, selection, visit, context, contact);
  CloseFile(file);
  return verdict;
} catch (Failure& failure) {
  NameRoutine(failure, "ReadContacts");
  throw;
}
