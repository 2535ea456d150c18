// numbrix-export --vdir: the folder synced both ways with the phonebooks,
// one .vcf file per contact. Per book a sync state in the folder
// (".numbrix-state-BOOK", sync/state_file.h) holds what the last sync
// agreed for each contact, and each contact takes its step from three
// states of it (sync/three_way.h): the phonebook changed alone, its card is
// written again and keeps every property the export does not make; the
// card changed alone, it is kept and counted (the import brings it home);
// both, a conflict left as it is on both sides; a card deleted elsewhere is
// not made again, a card of another program left alone.
//
// The run holds a lock on the folder (".numbrix-lock", flock) from the
// state's reading to its end; a second run is refused. The new cards are
// made in a staging folder (platform/output_set.h), removals are done once
// every card is staged, and the state takes its place last: a run that
// stops before leaves the old state, against which the next run finds the
// cards already written and finishes the work. A folder with the marker of
// earlier versions (".numbrix-export-BOOK") is taken over with its cards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "export/byte_out.h"
#include "export/contact.h"
#include "export/mapping_back.h"
#include "export/uid.h"
#include "export/vcard_reader.h"
#include "export/vdir_plan.h"
#include "platform/atomic_output.h"
#include "platform/output_set.h"
#include "sync/next_state.h"
#include "sync/state_index.h"

constexpr size_t kCardBufferSize = 64 * 1024;

// The digests a state holds, as the export and the import make them: a
// card's (what it says, folded to 64 bits) and a record's fields'.
uint64_t FoldedCardDigest(const VcardCard& card);
uint64_t ContactFieldsDigest(const Contact& contact);

struct VdirOptions {
  bool dryRun = false;       // print each contact's step, write nothing
  bool forceDelete = false;  // remove past the mass-removal guard
  // The books from this one on are read only so that their cards are
  // known: a state of theirs that cannot be used is noted, not refused.
  size_t bystandersFrom = ~size_t{0};
  // The books before this one were named by --book: none is taken for
  // another book renamed (driver/vdir_rename.h).
  size_t namedBooks = 0;
};

// One book's sync in the run.
struct BookSync {
  BookName name;
  std::string stateName, statePath;  // ".numbrix-state-BOOK", and in the folder
  int stateFd = -1;                   // the old state, read again while planning
  bool stateChanged = false;          // a digest set or an entry left out
  StateIndex index;
  bool firstSync = false;  // no state yet: cards of the program's names are adopted
  std::string unusable;    // a bystander's state that cannot be used: why (empty: none)
  FreshLedger ledger;
  // The UID an adopted entry keeps: the stream formats' (export/uid.h), by
  // its headings' key and ordinal, 16 bytes beside the ledger's 40.
  struct KeptUid {
    uint64_t key;
    uint32_t ordinal;
  };
  std::vector<KeptUid> adopted;
  char keptName[sizeof(Uid::text) + 4], keptUid[sizeof(Uid::text)];  // the texts the state writer asks for
  uint64_t selected = 0, held = 0;   // records the run took, cards the folder holds
  bool mayBeRenamed = false;         // new to the folder, not named by --book, other books there
  uint64_t looked = 0;               // ... its records (with text) looked at before the walk
  std::vector<uint64_t> sameAs;      // ... per other book: those whose fields its state holds
  std::vector<std::string> removals;
  std::vector<std::string> superseded;  // cards named by offset, as the first releases did
};

struct VdirSync {
  const char* dir = nullptr;
  VdirOptions options;
  OutputSet* outputs = nullptr;
  FolderOutput* folder = nullptr;  // where the new and changed cards are made
  int dirFd = -1, lockFd = -1;
  VdirPlan legacy;  // the cards named as the program names them, for a book's first sync
  std::vector<std::unique_ptr<BookSync>> books;
  BookSync* book = nullptr;  // the book being read
  uint64_t added = 0, changed = 0, kept = 0, removed = 0, editedThere = 0, deletedThere = 0, conflicts = 0,
           heldBack = 0;
  std::vector<uint8_t> card, merged, old;
  std::unique_ptr<uint8_t[]> cardBuffer = std::make_unique_for_overwrite<uint8_t[]>(kCardBufferSize);
  std::unique_ptr<VcardReader> reader = std::make_unique<VcardReader>();
  std::unique_ptr<VcardCard> parsed = std::make_unique<VcardCard>();
  std::unique_ptr<MappedContact> parsedBack = std::make_unique<MappedContact>();  // `parsed` mapped back
  StateReadBuffer readBuffer;
  // The folder's other books' states, for a book new to it: their names,
  // and their entries' fields digests with the book's number, in order.
  std::vector<std::string> otherBooks;
  std::vector<std::pair<uint64_t, uint32_t>> otherFields;
};

// Makes the folder (and its parents) when missing, takes its lock, clears
// the staging a killed run left, reads each book's state and notes the
// folder's cards against it. A failure ends the run with a Failure of
// driver/export_output.h (a held lock or a refused state: exit 2).
void BeginVdirSync(VdirSync& sync, OutputSet& outputs, const char* dir, const std::vector<BookName>& books,
                   const std::vector<const char*>& paths, VdirOptions options);

// The next book's records follow.
void StartVdirBook(VdirSync& sync, size_t book);

// The contact's step: its card written, kept, counted or named.
void SyncCard(VdirSync& sync, const Contact& contact, void (*write)(ByteOut& out, const Contact& contact,
                                                                     void* context),
              void* context);

// A record with no text, which makes no card: a card an earlier run made
// for it is kept as it is, never removed, and its entry stays in the state.
void PassEmptyRecord(VdirSync& sync, const Contact& contact);

// After the walk: the removals (past the guard) done and each book's state
// made, to take its place after the cards at the commit.
void FinishVdirCards(VdirSync& sync);

// After the commit: the lines that say what changed, and whether the run
// left something to settle (a conflict, removals held back): exit 3.
bool ReportVdirSync(VdirSync& sync, bool quiet);

// For numbrix-import: the folder's file `name` read into sync.old (-1 none,
// 0 read, 1 there but not a card to read), and the book's next state
// written into the run's output set, its adopted entries' texts from
// `adopted`.
int ReadVdirCard(VdirSync& sync, const char* name);
void WriteVdirState(VdirSync& sync, BookSync& book, const AdoptedTexts& adopted);
