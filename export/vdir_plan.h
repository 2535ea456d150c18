// What a sync of a vdir does to its files, so that the folder holds exactly
// the cards of the books the run exports and a file changes only when its
// card does (a sync client then sends only what changed):
//
//   a card of the run      no such file: add; other bytes: replace; the same bytes: keep
//   a card file of a synced book that no card of the run has: remove
//   any other file (another book's cards, another program's, hidden ones): left alone
//
// A card file of a book is named by its UID (export/uid.h) with ".vcf":
// "numbrix-BOOK-" 16 lower-case hex digits, then "-N" (N from 2, no leading
// zero) or nothing, then ".vcf". A card of the earlier form, numbered by the
// record's offset ("numbrix-BOOK-385.vcf"), is a card of its book that no
// card of the run has, and goes. Nothing here touches a file: the driver
// lists the folder, reads the old cards and applies each action.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/contact.h"
#include "export/uid.h"

enum class CardAction : uint8_t { kAdd, kReplace, kKeep, kRemove };

struct VdirPlan {
  std::vector<BookName> books;  // the books this run syncs
  struct Card {
    uint64_t key;
    uint32_t ordinal;
    uint16_t book;  // in books
    bool met;       // a card of the run has this name
  };
  std::vector<Card> existing;  // their card files, sorted once listed
  uint64_t added = 0, replaced = 0, kept = 0, removed = 0;
};

// Parses a card file name; false when it is not one of this program's.
// Ordinal 0: the earlier form, its offset in `key`.
bool ParseCardName(std::string_view fileName, BookName& book, uint64_t& key, uint32_t& ordinal);

// The run syncs `book`'s cards.
void SyncBook(VdirPlan& plan, const BookName& book);
// A file found in the folder: kept in mind when it is a card of a synced book.
void NoteFile(VdirPlan& plan, std::string_view fileName);
// After the last NoteFile.
void FinishListing(VdirPlan& plan);
// Whether the folder has a card file of this name, as listed.
bool HasCard(const VdirPlan& plan, std::string_view fileName);
// The file a card of the run may replace: its size, and its bytes when the
// size is that of the new card (a file of another size need not be read).
struct OldCard {
  uint64_t size;
  ByteSpan bytes;
};
// The action for a card of the run, nullptr for `old` when the folder has
// no file of its name.
CardAction PlanCard(VdirPlan& plan, std::string_view fileName, ByteSpan fresh, const OldCard* old);
// The listed card files of the synced books that no card of the run has,
// to be removed (counted as they are named).
void PlanRemovals(VdirPlan& plan, void (*remove)(std::string_view fileName, void* context), void* context);

// "3 added, 1 changed, 2 removed, 96 unchanged"
std::string SyncSummary(const VdirPlan& plan);
