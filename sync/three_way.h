// The two-way sync's decision per contact, from three states of it: what
// the last sync agreed (the state's entry), the record in the phonebook now
// and its card in the folder now. A change on one side only goes to the
// other; a change on both sides is a conflict, left as it is on both sides
// and counted; nothing is made again that one side deleted.
//
//                                export (the folder)     import (the phonebook)
//   no entry, a record           write a new card        -
//   no entry, a card             left alone (another     a new record
//                                program's card)
//     (a card that another book's state of the folder holds is that book's:
//     the caller notes every listed card against each state first)
//   entry, neither changed       keep                    keep
//   entry, record changed        rewrite the card        - (the export's)
//   entry, card changed          keep, count it edited   update the record
//   entry, both changed          conflict                conflict
//   entry, card deleted          not made again          remove the record
//     ... and record changed     conflict                conflict
//   entry, record removed        remove the card         - (the export's)
//     ... and card changed       conflict                conflict
//   entry, both gone             forget the entry        forget the entry
//
// Removals wait for the guard (MayRemove). The folder lock (a platform
// primitive, not here) is taken before the state is read and let go after
// its commit and the removals (the import's: after the phonebook is
// replaced too), so the three states are of one moment and no other run
// writes or removes in between.
#pragma once

#include <cstdint>

struct ContactSides {
  bool known = false;          // the state has an entry for it
  bool inBook = false;         // a record of the phonebook took the entry (or has no entry yet)
  bool bookChanged = false;    // the record's fields digest is not the entry's
  bool cardPresent = false;    // the folder has the card file
  bool cardChanged = false;    // its digest is not the entry's
};

enum class SyncStep : uint8_t {
  kNothing,       // nothing to do for this side
  kKeep,          // the same on both sides as agreed
  kWriteNew,      // export: a card for a record the state does not know
  kRewrite,       // export: the record changed, the card did not
  kEditedThere,   // export: the card changed in the address book; the import brings it
  kRemoveCard,    // export: the record left the phonebook
  kNotMadeAgain,  // export: the card was deleted in the address book
  kLeaveForeign,  // export: a card of another program
  kUpdateRecord,  // import: the card changed, the record did not
  kNewRecord,     // import: a card the state does not know
  kRemoveRecord,  // import: the card was deleted, the record is as agreed
  kConflict,      // changed (or deleted) on both sides: neither is touched
  kForget,        // gone on both sides: the entry goes from the state
};

SyncStep PlanExport(const ContactSides& sides);
SyncStep PlanImport(const ContactSides& sides);
inline bool IsRemoval(SyncStep step) { return step == SyncStep::kRemoveCard || step == SyncStep::kRemoveRecord; }

// What one run plans, counted step by step.
struct SyncTally {
  uint64_t steps[static_cast<int>(SyncStep::kForget) + 1] = {};
  uint64_t& operator[](SyncStep step) { return steps[static_cast<int>(step)]; }
  uint64_t operator[](SyncStep step) const { return steps[static_cast<int>(step)]; }
};

// The mass-removal guard: a run removes nothing, unless forced, when it
// would remove more than half of what the side holds (the book's cards in
// the folder, or the phonebook's records) or when its selection (the
// records the export takes, or the book's cards the import sees) is empty:
// an unmounted disk, a mistyped --from or a wiped phone look like that.
struct RemovalGuard {
  uint64_t removals = 0;   // the removals planned
  uint64_t held = 0;       // what the side holds before the run
  uint64_t selected = 0;   // what the run's selection holds
  bool forced = false;     // --force-delete
};
bool MayRemove(const RemovalGuard& guard);
