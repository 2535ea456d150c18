// numbrix-import --vdir: what the address book did to the folder since the
// last sync, brought home to the phonebook. Under the folder's lock (the
// export's), the book's sync state and every other book's are read and the
// cards noted against them; each record takes its step (sync/three_way.h):
// a card changed alone updates its record, a card deleted removes it (past
// the mass-removal guard), a change on both sides is a conflict left as it
// is; a card of no state (a contact made on the phone) becomes a new record
// that keeps its file and UID. The next state goes through the output set
// after the phonebook, so that the next export writes nothing for them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/export_vdir.h"
#include "driver/import_contacts.h"

struct VdirImport {
  VdirSync sync;
  BookSync* book = nullptr;
  bool forceDelete = false;
  // The texts of the entries tied to new records (a card's file and UID).
  std::vector<std::string> adoptedNames, adoptedUids;
  std::vector<RecordAt> untied;  // the records the state does not know, ascending
  uint64_t removed = 0, conflicts = 0, heldBack = 0;
  uint64_t newLeftAlone = 0;  // cards no state holds, not taken: another book's state cannot be used
  std::unique_ptr<PhoneRecord> read = std::make_unique<PhoneRecord>();
};

// Plans the import of the folder `dir` into run.book and keeps its changes
// there; the folder's lock is held in `outputs` until the run ends.
void PlanVdirImport(VdirImport& vdir, ImportRun& run, OutputSet& outputs, const char* dir, bool forceDelete);

// The book's next state, to take its place after the phonebook.
void WriteVdirImportState(VdirImport& vdir);

// Whether the run changes the folder's sync state.
inline bool VdirStateChanges(const VdirImport& vdir) {
  return vdir.book && (vdir.book->stateChanged || !vdir.book->ledger.entries.empty());
}
// Whether the run left something to settle (a conflict, removals held back,
// new cards left alone).
inline bool VdirImportLeftWork(const VdirImport& vdir) { return vdir.conflicts || vdir.heldBack || vdir.newLeftAlone; }
