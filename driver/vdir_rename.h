// A book new to a folder that holds the same contacts as another book's
// state there is most likely that book renamed or copied: synced under its
// own name it would put every contact in the folder twice. Without --book
// the run is refused, and the user says which it is.
#pragma once

#include <cstdint>

#include "driver/export_vdir.h"

// Before the walk: the fields digests of the folder's other books' states,
// read once, when a book of the run is new to the folder and not named by
// --book (8 bytes an entry, freed at the end of the run).
void LoadOtherBooks(VdirSync& sync);

// A record of `book`, by its fields digest, in a look at the phonebook
// before its walk (so that a book refused has no card made): counted, and
// counted again when another book's state holds the same fields.
void NoteRecordFields(VdirSync& sync, BookSync& book, uint64_t fields);

// After that look: exit 2 when most of the book's records (more than half,
// at least one) are another book's.
void RefuseRenamedBook(const VdirSync& sync, const BookSync& book);
