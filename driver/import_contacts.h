// numbrix-import's work on one contact: an address book's card or CSV row,
// mapped back, found in the phonebook (by its UID, else by name), and its
// record composed anew or a new record made; the changes kept for the
// write, and what the run must say of the contact.
#pragma once

#include <cstdint>
#include <string>

#include "driver/import_book.h"
#include "export/book_text.h"
#include "export/csv_reader.h"
#include "export/mapping_back.h"
#include "export/text.h"
#include "export/vcard_reader.h"

struct ImportOptions {
  bool dryRun = false;
  bool quiet = false;
};

// The run's large buffers, allocated once.
struct ImportBuffers {
  CodePage page;
  TextDecoder decoder;
  BookTextEncoder encoder;
  RecordComposer composer;
  VcardReader vcards;
  VcardCard card;
  CsvReader csv;
  MappedContact mapped;
  PhoneRecord before, after;
};

struct ImportTally {
  uint64_t changed = 0, added = 0, unchanged = 0, refused = 0;
};

struct ImportRun {
  const ImportOptions* options = nullptr;
  ImportBook* book = nullptr;
  ImportBuffers* buffers = nullptr;
  ImportTally tally;
};

// The contact that `where` names ("cards.vcf line 12") in buffers.mapped.
// What it changes is kept in the book; a contact that cannot go in is
// counted refused and said on standard error, with its field and why.
// The record of the mapped contact: by its UID, else by its name; -1 for
// none, -2 for a name that several records hold.
RecordAt FindContactRecord(const ImportBook& book, const MappedContact& mapped);
// `record` names the contact's record when the caller knows it (a sync's
// card: its state says), kMakeRecord makes a new one, kFindRecord finds it.
constexpr RecordAt kFindRecord = -3, kMakeRecord = -1;
void ImportContact(ImportRun& run, const std::string& where, RecordAt record = kFindRecord);

// The NameKey (driver/import_book.h) of the mapped contact's given names.
uint64_t ContactNameKey(const MappedContact& mapped);

// Every card or row of the file `path` (vCard or CSV, told by its first
// line), one at a time, mapped into buffers.mapped, to `visit` with where
// it stands ("cards.vcf line 12"). A card that cannot be read is refused,
// and a CSV that cannot be read further ends the run; when `looking` (a
// walk ahead of the import) both are passed over without a word.
using MappedVisitor = void (*)(void* context, const std::string& where);
void WalkFile(ImportRun& run, const char* path, bool looking, MappedVisitor visit, void* context);
