// Glue to the phonebook reader: the records read where they lie in the
// file's buffer, walked, judged and selected as numbrix does it.
// Failures leave as the reader throws them, to be worded by the program's
// top.
#include "export/record_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/exit_reasons.h"
#include "phonebook/record_walk.h"
#include "phonebook/selection.h"

namespace {

[[noreturn]] void Refuse(const char* message) { throw Refused{MakeShortString(message)}; }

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

// Opens the book and hands `visit(record)` every record in file order, until
// it gives false.
template <typename Visit>
HeaderVerdict Walk(FileSystem& files, PhonebookFile& file, const FileName& name, Visit&& visit) {
  try {
    OpenPhonebookInput(files, name, file);
  } catch (const CannotOpen& failure) {
    if (failure.which == OpenFailure::kNotRegular) Refuse("not a regular file");
    Refuse(std::strerror(ENOENT));  // CheckOpenable has ruled out the rest
  }
  HeaderVerdict verdict = HeaderVerdict::kWhole;
  try {
    verdict = EnterRecords(file, name);
  } catch (const Damaged&) {
    Refuse("not a phonebook: its header block runs past the end of the file");
  }
  WalkRecords(file, name, [&](const PhoneRecord& record, RecordVerdict found) {
    // A record cut by the end of the file would go out incomplete.
    if (found == RecordVerdict::kCutShort) ReportDamage(name, record.recordPos);
    return visit(record);
  });
  return verdict;
}

// The reader's open failure names no cause; these are worth the user's
// knowing. A name not found as typed may still be found by the reader's
// letter-case fallback, so that one is left to the reader.
void CheckOpenable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) Refuse(std::strerror(errno));
    return;
  }
  if (S_ISDIR(st.st_mode)) Refuse("is a directory");
  if (access(path.c_str(), R_OK) != 0) Refuse(std::strerror(errno));
}

FileName BookFileName(std::string_view book) {
  FileName name;
  name.typed = std::string(book);
  name.shown = MakeShortString(book);
  CheckOpenable(name.typed);
  return name;
}

}  // namespace

HeaderVerdict ReadContacts(FileSystem& files, std::string_view book, const Selection& selection,
                           ContactVisitor visit, void* context) {
  const FileName name = BookFileName(book);
  const IoPlace place("ReadContacts");
  Contact contact;
  contact.book = book;
  PhonebookFile file;
  HeaderVerdict verdict = Walk(files, file, name, [&](const PhoneRecord& record) {
    if (RecordSelected(record, selection)) {
      FillContact(record, contact);
      visit(contact, context);
    }
    return true;
  });
  CloseFile(file);
  return verdict;
}

void ReadHeadings(FileSystem& files, std::string_view book, HeadingsVisitor visit, void* context) {
  const FileName name = BookFileName(book);
  const IoPlace place("ReadContacts");  // a read error says the same in either walk
  Contact contact;
  contact.book = book;
  PhonebookFile file;
  Walk(files, file, name, [&](const PhoneRecord& record) {
    contact.indexHeading = record.wholeHeadings[0];
    contact.nameHeading = record.wholeHeadings[1];
    contact.offset = record.recordPos;
    return visit(contact, context);
  });
  CloseFile(file);
}
