// The records of a phonebook as Contacts: the one place that knows how the
// phonebook library reads a file, walks it and checks it for damage.
#pragma once

#include <string_view>

#include "export/contact.h"
#include "phonebook/damage_rule.h"
#include "phonebook/damage_walk.h"
#include "phonebook/reader.h"
#include "phonebook/selection.h"
#include "platform/file_system.h"

// The record's texts, uncut, as spans of the record as read (its offset is
// the caller's to set).
void ContactOfRecord(const PhoneRecord& record, Contact& contact);

using ContactVisitor = void (*)(const Contact& contact, void* context);
// Given a Contact of the headings and offset alone; false ends the walk.
using HeadingsVisitor = bool (*)(const Contact& contact, void* context);

// How a walk meets damage: strict, the first damage or cut ends it with
// kDamaged; skipping, each range of bytes that holds no whole record goes to
// `skipped` (when set) and the walk goes on with the records past it
// (phonebook/damage_walk.h).
using RangeVisitor = void (*)(const DamagedRange& range, void* context);
struct PastDamage {
  bool skip = false;
  RangeVisitor skipped = nullptr;
  void* context = nullptr;
};

// Opens `book` on `files`, walks its records with the damage rules and
// calls `visit` for every record `selection` takes (as numbrix selects, its
// limits in the phonebook's code page); the Contact's spans live until
// the call returns. Gives kTooShort for a file too short to hold a header
// block (an empty phonebook, as numbrix takes it), else kWhole.
// Throws the Failure of base/failure.h: the reader's reason when the file
// cannot be opened (its errno kept), kDamaged (at 0: no phonebook's header
// block; a record cut short too, as it would go out incomplete) unless
// `past` skips damage, kIo (a read failed); exceptions thrown by `visit`
// pass through. `every`, when given, is told of each record first,
// selected or not, with a Contact of its headings and offset alone (as
// ReadHeadings gives it).
HeaderVerdict ReadContacts(FileSystem& files, std::string_view book, const Selection& selection,
                           ContactVisitor visit, void* context, const PastDamage& past = {},
                           ContactVisitor every = nullptr);

// The same walk over every record, selected or not, until `visit` gives
// false: the index and name headings and the offset, what UIDs are made of.
void ReadHeadings(FileSystem& files, std::string_view book, HeadingsVisitor visit, void* context,
                  const PastDamage& past = {});
