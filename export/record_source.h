// The records of a phonebook as Contacts: the one place that knows how the
// phonebook library reads a file, walks it and checks it for damage.
#pragma once

#include <string_view>

#include "export/contact.h"
#include "phonebook/damage_rule.h"
#include "platform/file_system.h"

// Which records go out: the key field, upper-cased, between the prefix
// bounds (in the phonebook's code page) as numbrix selects them; with
// notesOnly, only those of them that carry a note.
struct RecordSelection {
  std::string_view from, to;  // bound texts; empty: open
  int keyField = 1;           // 1 to 24
  bool notesOnly = false;
  // Every record, whatever the rest says, with its headings and offset
  // alone (what UIDs are made of).
  bool headingsOfEveryRecord = false;
};

using ContactVisitor = void (*)(const Contact& contact, void* context);

// Opens `book` on `files`, walks its records with the damage rules and
// calls `visit` for every selected record; the Contact's spans live until
// the call returns. Gives kTooShort for a file too short to hold a header
// block (an empty phonebook, as numbrix takes it), else kWhole.
// Throws the Failure of base/failure.h: the reader's reason when the file
// cannot be opened (its errno kept), kDamaged (at 0: no phonebook's header
// block; a record cut short too, as it would go out incomplete), kIo (a
// read failed); exceptions thrown by `visit` pass through.
HeaderVerdict ReadContacts(FileSystem& files, std::string_view book, const RecordSelection& selection,
                           ContactVisitor visit, void* context);
