// The phonebook numbrix-import writes into: its records read where they
// lie, one at a time, known by their UIDs and names, the
// rules its own records follow learnt, and the new phonebook written as
// the old one's bytes with only the changed and the added records new.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/contact.h"
#include "export/record_source.h"
#include "export/uid.h"
#include "phonebook/composer.h"
#include "phonebook/heading_rules.h"
#include "platform/output_set.h"

// The phonebook open for reading: its records are read where they lie, one
// at a time into a window as large as the largest record read (256 KiB at
// least), so that memory does not grow with the file.
struct BookFile {
  BookFile() = default;
  BookFile(const BookFile&) = delete;
  BookFile& operator=(const BookFile&) = delete;
  ~BookFile();
  std::string path;
  int fd = -1;
  int64_t size = 0;
  // A window of the file read last: its offset (-1 none) and bytes.
  mutable int64_t heldAt = -1;
  mutable std::vector<uint8_t> held;
};
// Opens `path`, or throws the Failure that says why it cannot be read.
void OpenBookFile(std::string_view path, BookFile& file);
// The file's bytes [from, to) into the file `fd` a block at a time; 0 or
// an errno value.
int CopyBookBytes(const BookFile& file, int64_t from, int64_t to, int fd);

// A record of the book is known by where it lies: the offset of its first
// byte. Records lie one after another from the header block's end, each
// as long as its length field says, so a walk needs nothing kept per record.
using RecordAt = int64_t;

// A record's new bytes, in ImportBook::arena.
struct RecordChange {
  int64_t at = 0, length = 0;
  RecordAt record = -1;  // the record it replaces; -1: a new record
  bool placed = false;   // put in the merge's order (new, or its headings changed)
};

struct KeyCensus;
struct ImportBook {
  ImportBook();
  ~ImportBook();
  std::string path;
  BookName book;
  BookFile file;
  int64_t headerEnd = 0;  // the first record's offset (the file's end with none)
  uint32_t recordCount = 0;
  int64_t recordsEnd = 0;  // the last record's end: a short tail may follow
  std::unique_ptr<KeyCensus> census;  // the ordinals of the records' UIDs
  // (key, ordinal, record) sorted, and (name key, record) sorted.
  struct UidEntry {
    uint64_t key;
    uint32_t ordinal;
    RecordAt record;
  };
  std::vector<UidEntry> uids;
  struct NameEntry {
    uint64_t name;
    RecordAt record;
  };
  std::vector<NameEntry> names;
  HeadingRules rules;
  SharedParts shared;
  std::vector<RecordChange> changes;
  std::unordered_map<RecordAt, int32_t> changeOf;  // a changed record's entry in `changes`
  std::vector<RecordAt> removed;  // the records left out, ascending
  std::vector<uint8_t> arena;
};

// Reads the phonebook at `path` (its UIDs under `book`): its records, the
// heading rules and shared parts they follow and, with `indexAll`, every
// record's UID and name. `decoder` decodes the names (export/text.h).
struct TextDecoder;
void OpenImportBook(ImportBook& book, std::string_view path, const BookName& name, TextDecoder& decoder,
                    bool indexAll);
// The records that FindByUid and FindByName find: those of `records`
// (ascending) alone, or every record when it is null.
void IndexBookRecords(ImportBook& book, const std::vector<RecordAt>* records, TextDecoder& decoder);

// Each record of `records` (ascending), or every record when it is null,
// in file order: its offset, its UID's key and ordinal, and its NameKey
// (0 for none).
using BookKeysVisitor = void (*)(void* context, RecordAt record, uint64_t key, uint32_t ordinal, uint64_t nameKey);
void WalkBookKeys(ImportBook& book, const std::vector<RecordAt>* records, TextDecoder& decoder, BookKeysVisitor visit,
                  void* context);

// The first record, and the one after `record`; the records end at
// book.recordsEnd.
inline RecordAt FirstRecord(const ImportBook& book) { return book.headerEnd; }
RecordAt NextRecord(const ImportBook& book, RecordAt record);

// The record's bytes and the record as the reader reads them, valid until
// another record is read.
ByteSpan RecordBytes(const ImportBook& book, RecordAt record);
void ReadBookRecord(const ImportBook& book, RecordAt record, PhoneRecord& read, Contact& contact);

// The key and ordinal of a UID of numbrix-export in this book; false when
// it is not one.
bool ParseBookUid(const ImportBook& book, std::string_view uid, uint64_t& key, uint32_t& ordinal);
// The record a UID of numbrix-export names in this book; -1 when none.
RecordAt FindByUid(const ImportBook& book, std::string_view uid);
// The key of a contact's name: its last and first name, else its company,
// else its name heading, in UTF-8 and any letter case; 0 when all are empty.
uint64_t NameKey(std::string_view last, std::string_view first, std::string_view company, std::string_view heading);
// The one record of that name key; -1 when none, -2 when several.
RecordAt FindByName(const ImportBook& book, uint64_t nameKey);

// Keeps the composed record as the record's new bytes (`record` -1: a new
// record); false when the record was changed already.
bool KeepChange(ImportBook& book, RecordAt record, ByteSpan front, ByteSpan rest, bool placed);
ByteSpan ChangeBytes(const ImportBook& book, const RecordChange& change);
// Forgets the last change kept, of `record`.
void DropLastChange(ImportBook& book);
// Leaves the record out of the new phonebook; false when it was changed.
bool RemoveBookRecord(ImportBook& book, RecordAt record);

// The new phonebook into the file `fd`: the header block and every record
// as it was but the changed ones, the placed ones in the merge's order
// (index heading, then name heading). Gives 0 or an errno value.
int WriteImportedBook(const ImportBook& book, int fd);
