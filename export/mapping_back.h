// The way back: what an address book shows of a contact (a card, a row of
// a CSV file) to the texts of a phonebook record, the inverse of
// export/mapping.h property by property.
//
// The export writes every text twice where a standard property cannot hold
// it unchanged (a TEL joins Phone and Extn; NOTE joins Notes and the note):
// once in the standard property, once in its own (X-NUMBRIX-..., a custom
// column). Address books keep the second as it is and let the user edit
// the first, so the way back reads a standard value that still says what
// the export wrote as the exact texts beside it, and one that does not as
// the user's edit, taken apart again as the export put it together.
//
// Texts here are UTF-8, lines ended by LF, as the export wrote them;
// export/book_text.h puts them in the phonebook's code page.
#pragma once

#include <cstdint>
#include <string_view>

#include "export/vcard_reader.h"
#include "phonebook/format.h"

// The texts of a record by slot: the three headings, the 24 fields, the note.
constexpr int kSlotCount = 3 + kFieldCount + 1;
constexpr int kNoteSlot = kSlotCount - 1;
constexpr int HeadingSlot(int heading) { return heading; }  // 0 index, 1 name, 2 phone
constexpr int FieldSlot(int field) { return 2 + field; }
// "Index Heading", "Last Name", "Note Text".
std::string_view SlotName(int slot);

// A value the address book holds that no field of the record takes: a
// PHOTO, a second EMAIL, a country. It stays where it is (in the card).
struct Leftover {
  std::string_view what;   // the property or column: "PHOTO", "TEL", "ADR country"
  std::string_view value;  // its text (cut for a message by the caller)
};
constexpr int kMaxLeftovers = 32;

struct MappedContact {
  std::string_view texts[kSlotCount];
  // Bit s: slot s was said by the address book (shown or in the export's
  // own property). A slot not said keeps what the record holds; a new
  // record's headings not said are made by the book's rules.
  uint32_t given = 0;
  // The name heading was made again from the card's name (a prefix or a
  // name changed), the words as the export split them.
  bool nameHeadingRemade = false;
  std::string_view uid;  // the UID the card or row names; empty when none
  Leftover leftovers[kMaxLeftovers];
  int leftoverCount = 0;
  int leftoversNotListed = 0;  // past kMaxLeftovers
  size_t scratchUsed = 0;
  char scratch[4096];  // texts put together: a name heading, an ORG's units
};

bool IsGiven(const MappedContact& m, int slot);
void SetSlot(MappedContact& m, int slot, std::string_view text);
void AddLeftover(MappedContact& m, std::string_view what, std::string_view value);
// `soFar`, `separator`, `next` as one text, put together in the scratch
// (`next` alone when `soFar` is empty).
std::string_view AppendText(MappedContact& m, std::string_view soFar, std::string_view separator,
                            std::string_view next);

// A number as the address book shows it, with where it stands.
struct ShownPhone {
  std::string_view number;  // "555-0110 ext. 204", as the export joins them
  std::string_view label;   // the contact person's name (X-ABLabel); empty: none
  std::string_view what;    // for a leftover: "TEL"
  int slot = 0;             // the contact person (1 to 3) the column says; 0: by label
};
constexpr int kMaxShownPhones = 16;
constexpr int kMaxShownRelated = 8;

// What the address book shows, in the export's own terms.
struct ShownContact {
  bool hasName = false;  // N, or the name columns
  std::string_view family, given, additional, prefix, suffix;
  std::string_view formatted;  // FN; empty when none
  bool organisation = false;   // KIND:org, X-ABShowAs:COMPANY
  std::string_view company, email, street, city, state, zip, fax, telex;
  std::string_view note;
  bool noteJoinsNotesField = false;  // NOTE is the Notes field, a line break, then the note
  bool personsShown = false;  // the contact persons' numbers are shown (grouped TELs, columns)
  bool relatedShown = false;  // every contact person is named (4.0 RELATED, relation columns)
  ShownPhone voice[kMaxShownPhones];  // numbers of no person, as the export orders them
  int voiceCount = 0;
  ShownPhone persons[kMaxShownPhones];  // numbers with a person's label
  int personCount = 0;
  std::string_view related[kMaxShownRelated];
  int relatedCount = 0;
  // The export's own copies of the texts, by slot; bit s of extrasGiven
  // when the address book holds slot s's.
  std::string_view extras[kSlotCount];
  uint32_t extrasGiven = 0;
};

// The record's texts from what is shown; leftovers are added to `mapped`.
void ResolveContact(const ShownContact& shown, MappedContact& mapped);

// A card as read (export/vcard_reader.h) to the record's texts; every
// property no field takes is a leftover, but those that only say how the
// card is written (VERSION, PRODID, REV, UID ...).
void MapCardBack(const VcardCard& card, MappedContact& mapped);
