// Glue to the phonebook reader: the records read where they lie in the
// file's buffer, walked, judged and selected as numbrix does it.
// Failures leave as the reader throws them, to be worded by the program's
// top.
#include "export/record_source.h"

#include "base/failure.h"
#include "phonebook/damage_walk.h"
#include "phonebook/record_walk.h"
#include "phonebook/selection.h"

namespace {

// The damage rule has checked that the items lie inside the record and the
// record inside the file, so the reader holds every item whole.
void FillContact(const PhoneRecord& record, Contact& contact) {
  ContactOfRecord(record, contact);
  contact.offset = record.recordPos;
}

FileName BookFileName(std::string_view book) {
  FileName name;
  name.typed = std::string(book);
  name.shown = MakeShortString(book);
  return name;
}

// Every whole record past each damage to `visit`, until it gives false, and
// each range between them to `past.skipped`.
template <typename Visit>
HeaderVerdict WalkSkipping(PhonebookFile& file, const PastDamage& past, Visit&& visit) {
  DamageWalk walk;
  StartDamageWalk(walk, file);
  for (WalkStep step; (step = NextStep(walk)) != WalkStep::kEnd;) {
    if (step == WalkStep::kRange) {
      if (past.skipped) past.skipped(walk.range, past.context);
    } else if (!visit(static_cast<const PhoneRecord&>(walk.record))) {
      break;
    }
  }
  return walk.found.header == HeaderVerdict::kTooShort ? HeaderVerdict::kTooShort : HeaderVerdict::kWhole;
}

// Opens the book and hands `visit(record)` every record in file order, until
// it gives false; closes it.
template <typename Visit>
HeaderVerdict Walk(FileSystem& files, std::string_view book, const PastDamage& past, Visit&& visit) {
  const FileName name = BookFileName(book);
  PhonebookFile file;
  OpenPhonebookInput(files, name, file);
  HeaderVerdict verdict = HeaderVerdict::kWhole;
  if (past.skip) {
    verdict = WalkSkipping(file, past, visit);
  } else {
    verdict = EnterRecords(file, name);
    WalkRecords(file, name, [&](const PhoneRecord& record, RecordVerdict found) {
      // A record cut by the end of the file would go out incomplete.
      if (found == RecordVerdict::kCutShort)
        ReportDamage(name, record.recordPos, PastEndDamage(file, record.recordPos));
      return visit(record);
    });
  }
  CloseFile(file);
  return verdict;
}

}  // namespace

void ContactOfRecord(const PhoneRecord& record, Contact& contact) {
  contact.indexHeading = record.wholeHeadings[0];
  contact.nameHeading = record.wholeHeadings[1];
  contact.phoneHeading = record.wholeHeadings[2];
  contact.note = record.noteItem.size() > NoteLeadInLength ? record.noteItem.subspan(NoteLeadInLength) : ByteSpan{};
  DecodeAddressContent(record.addressItem, contact.fields);
}

HeaderVerdict ReadContacts(FileSystem& files, std::string_view book, const Selection& selection,
                           ContactVisitor visit, void* context, const PastDamage& past, ContactVisitor every) try {
  Contact contact, headings;
  contact.book = headings.book = book;
  return Walk(files, book, past, [&](const PhoneRecord& record) {
    if (every) {
      headings.indexHeading = record.wholeHeadings[0];
      headings.nameHeading = record.wholeHeadings[1];
      headings.offset = record.recordPos;
      every(headings, context);
    }
    if (RecordSelected(record, selection)) {
      FillContact(record, contact);
      visit(contact, context);
    }
    return true;
  });
} catch (Failure& failure) {
  NameRoutine(failure, "ReadContacts");
  throw;
}

// A read error names the routine as the contacts' walk does.
void ReadHeadings(FileSystem& files, std::string_view book, HeadingsVisitor visit, void* context,
                  const PastDamage& past) try {
  Contact contact;
  contact.book = book;
  Walk(files, book, past, [&](const PhoneRecord& record) {
    contact.indexHeading = record.wholeHeadings[0];
    contact.nameHeading = record.wholeHeadings[1];
    contact.offset = record.recordPos;
    return visit(contact, context);
  });
} catch (Failure& failure) {
  NameRoutine(failure, "ReadContacts");
  throw;
}
