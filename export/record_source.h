// The records of a phonebook as Contacts: the one place that knows how the
// phonebook library reads a file, walks it and reports what it finds.
#pragma once

#include <string_view>

#include "export/contact.h"

// Which records go out, as numbrix selects them: the key field, upper-cased,
// between the prefix bounds; or with notesOnly, every record with a note.
struct RecordSelection {
  std::string_view from, to;  // bound texts; empty: open
  int keyField = 1;           // 1 to 24
  bool notesOnly = false;
};

// Why a phonebook could not be exported, worded for "PROGRAM: NAME: ...".
struct SourceFailure {
  char message[320];
};

using ContactVisitor = void (*)(const Contact& contact, void* context);

// Opens `book`, walks its records with the damage rules and calls `visit`
// for every selected record; the Contact's spans live until the call
// returns. Throws SourceFailure; exceptions thrown by `visit` pass through.
void ReadContacts(std::string_view book, const RecordSelection& selection, ContactVisitor visit,
                  void* context);
