// The end of a vdir sync: the cards no record took removed (past the
// guard against mass removal), each book's next state written, and the
// line that says what changed.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/export_output.h"
#include "driver/export_vdir.h"
#include "driver/failure_words.h"
#include "driver/vdir_folder.h"
#include "platform/block_io.h"
#include "sync/three_way.h"

namespace {

// A card of the program's earlier names that no record of a first sync took.
void LegacyRemoval(std::string_view name, void* context) {
  VdirSync& sync = *static_cast<VdirSync*>(context);
  BookName book;
  uint64_t key;
  uint32_t ordinal;
  if (!ParseCardName(name, book, key, ordinal)) return;
  // Only a book on its first sync takes the name. Ordinal 0 goes to superseded, which RemoveCards
  // keeps out of the guard's count; any other ordinal goes to removals, which the guard does
  // count.
  for (auto& b : sync.books)
    if (b->firstSync && b->name.view() == book.view())
      (ordinal == 0 ? b->superseded : b->removals).emplace_back(name);
}

// The book's entries that no record took: forgotten, removed or in conflict.
void PlanGone(VdirSync& sync, BookSync& book, std::vector<size_t>& slots) {
  // Runs after the records have claimed their slots: a slot without the mark is an entry whose
  // record is gone, which the null passed to SlotSides stands for.
  StateIndex& index = book.index;
  for (size_t slot = 0; slot < index.entries; ++slot) {
    if (index.cards[slot] & kMarkClaimed) continue;
    const SyncStep step = PlanExport(SlotSides(index, slot, nullptr));
    if (step == SyncStep::kForget) {
      // Forgetting needs no card name, so the slot goes at once, without reading its texts again.
      DropSlot(index, slot);
      book.stateChanged = true;
      continue;
    }
    StateEntry entry;
    uint8_t texts[2 * kStateTextMax];
    if (!ReadSlot(index, slot, entry, texts)) FailRefused(VdirPath(sync.dir, book.stateName) + ": could not be read again");
    if (step == SyncStep::kConflict) {
      // The slot stays in the index, so the conflict does not drop the entry from the state.
      NoteConflict(sync, NameText(entry.fileName), "removed from the phonebook, changed in the address book");
    } else if (step == SyncStep::kRemoveCard) {
      book.removals.emplace_back(NameText(entry.fileName));
      // The slot is only noted here. RemoveCards drops it once the guard has let the removals
      // through.
      slots.push_back(slot);
    }
  }
}

// Removes the planned cards all together or not at all, then drops their slots. Superseded cards
// count on neither side of the guard: with 10 held, 4 superseded, 3 other removals and some record
// selected, 7 cards are to go but the guard weighs 3 of 6. With no record selected the 4 stay in
// the folder and are taken off held, which gives the guard the same 3 of 6.
void RemoveCards(VdirSync& sync, BookSync& book, const std::vector<size_t>& slots) {
  // Cards of the first releases' names give way to the run's own cards of
  // the records; past the guard, as their contacts stay.
  if (book.selected > 0) book.removals.insert(book.removals.end(), book.superseded.begin(), book.superseded.end());
  else book.held -= book.superseded.size();
  const size_t guarded = book.removals.size() - (book.selected > 0 ? book.superseded.size() : 0);
  RemovalGuard guard{guarded, book.held - (book.selected > 0 ? book.superseded.size() : 0), book.selected,
                     sync.options.forceDelete};
  if (!MayRemove(guard)) {
    sync.heldBack += book.removals.size();
    PrintError(
               "numbrix-export: %s: %zu of the %llu cards of %s would be removed (%s); none removed: "
               "--force-delete removes them\n",
               sync.dir, book.removals.size(), static_cast<unsigned long long>(book.held), book.name.text,
               book.selected == 0 ? "the run took no record of it" : "more than half");
    // Leaving before any slot is dropped keeps the entries of the cards held back, so a later
    // export can plan their removal again.
    return;
  }
  for (const std::string& name : book.removals) {
    SayStep(sync, "remove", name);
    // A card already missing (ENOENT) counts as removed, since the result is the one wanted. A dry
    // run counts its cards too.
    if (!sync.options.dryRun && unlinkat(sync.dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
      FailWriting(VdirPath(sync.dir, name), errno);
    ++sync.removed;
  }
  for (size_t slot : slots) DropSlot(book.index, slot);
  // Names from LegacyRemoval have no slot and set nothing here; their book is on its first sync,
  // for which FinishVdirCards writes the state anyway.
  book.stateChanged |= !slots.empty();
}

// The state's bytes through a block, into the state's pending output.
struct StateBlock {
  int fd = -1;
  // Points at the book's statePath, for the failure message; the path must outlive the block.
  const std::string* name = nullptr;
  size_t used = 0;
  uint8_t bytes[1 << 16];
};

void Drain(StateBlock& block) {
  if (int error = WriteAll(block.fd, block.bytes, block.used)) FailWriting(*block.name, error);
  block.used = 0;
}

// Streams the old index and the new ledger entries into one state file. With `given` null, the
// texts of adopted entries are made from the book's own keys; otherwise the caller's texts are
// used.
void WriteStateOf(VdirSync& sync, BookSync& book, const AdoptedTexts* given) {
  book.statePath = VdirPath(sync.dir, book.stateName);
  auto block = std::make_unique<StateBlock>();
  // In a folder the run makes, the state is one of its files; in one that
  // is there, it takes its place after every card.
  if (sync.dirFd < 0) {
    block->fd = CreateInFolder(*sync.folder, book.stateName);
    if (block->fd < 0) FailWriting(book.statePath, errno);
  } else {
    block->fd = OpenOutputFile(*sync.outputs, book.statePath.c_str()).fd;
  }
  block->name = &book.statePath;
  auto buffers = std::make_unique<NextStateBuffers>();
  StateSink sink{[](const uint8_t* bytes, size_t count, void* context) {
                   StateBlock& b = *static_cast<StateBlock*>(context);
                   // Drains only when more bytes come to a full block: 70000 bytes into an empty
                   // one copy 65536, drain, then leave 4464 waiting.
                   while (count) {
                     if (b.used == sizeof b.bytes) Drain(b);
                     size_t n = std::min(count, sizeof b.bytes - b.used);
                     std::memcpy(b.bytes + b.used, bytes, n);
                     b.used += n, bytes += n, count -= n;
                   }
                 },
                 block.get()};
  AdoptedTexts adopted{[](const FreshEntry& entry, ByteSpan& fileName, ByteSpan& uid, void* context) {
                         BookSync& b = *static_cast<BookSync*>(context);
                         // entry.adopted counts from 1, so 1 means the first element of b.adopted.
                         const BookSync::KeptUid kept = b.adopted[entry.adopted - 1];
                         const Uid made = MakeUid(b.name.view(), kept.key, kept.ordinal);
                         // `made` ends with this call, so its text is copied into the book's
                         // buffers for the spans to point at. Each call overwrites them, so the
                         // spans hold only until the next one. The lengths are explicit and no
                         // terminating zero is written.
                         std::memcpy(b.keptUid, made.text, made.length);
                         std::memcpy(b.keptName, made.text, made.length);
                         std::memcpy(b.keptName + made.length, ".vcf", 4);
                         uid = {reinterpret_cast<const uint8_t*>(b.keptUid), made.length};
                         fileName = {reinterpret_cast<const uint8_t*>(b.keptName), made.length + 4};
                         return true;
                       },
                       &book};
  if (const char* wrong = WriteNextState(book.index, book.ledger.entries, given ? *given : adopted, sink, *buffers))
    FailRefused(book.statePath + ": the sync state could not be made: " + wrong);
  // Writes the last, partly filled block; without it the end of the state would be lost.
  Drain(*block);
  if (sync.dirFd < 0 && CloseInFolder(*sync.folder, block->fd) != 0) FailWriting(book.statePath, errno);
}

}  // namespace

// Legacy names are planned first, so that they are in the lists when the guard weighs each book.
// Cards are removed before the book's state is written. A first sync writes its state even when
// nothing changed, and a dry run plans and counts but writes none.
void FinishVdirCards(VdirSync& sync) {
  PlanRemovals(sync.legacy, LegacyRemoval, &sync);
  for (auto& book : sync.books) {
    std::vector<size_t> slots;
    PlanGone(sync, *book, slots);
    RemoveCards(sync, *book, slots);
    if (!sync.options.dryRun && (book->stateChanged || book->firstSync || !book->ledger.entries.empty()))
      WriteStateOf(sync, *book, nullptr);
  }
}

// Call this last: it closes the state and folder descriptors, and the -1 left in dirFd would make
// WriteStateOf take the folder for one the run makes. The result is true when conflicts or held
// back removals remain, also when `quiet` drops the line.
bool ReportVdirSync(VdirSync& sync, bool quiet) {
  for (auto& book : sync.books) {
    // The marker of earlier versions goes once the state stands in its place.
    if (book->firstSync && !sync.options.dryRun && sync.dirFd >= 0)
      unlinkat(sync.dirFd, (".numbrix-export-" + std::string(book->name.view())).c_str(), 0);
    if (book->stateFd >= 0) close(book->stateFd);
  }
  if (sync.dirFd >= 0) close(sync.dirFd);
  sync.dirFd = -1;
  auto count = [](uint64_t n) { return std::to_string(n); };
  std::string said = std::string(sync.dir) + ": " + count(sync.added) + " added, " + count(sync.changed) +
                     " changed, " + count(sync.removed) + " removed, " + count(sync.kept) + " unchanged";
  if (sync.editedThere)
    said += "; " + count(sync.editedThere) + " edited in the address book: numbrix-import brings them home";
  if (sync.deletedThere) said += "; " + count(sync.deletedThere) + " deleted in the address book, not made again";
  if (sync.conflicts) said += "; " + count(sync.conflicts) + (sync.conflicts == 1 ? " conflict" : " conflicts") +
                              ", left as they are on both sides";
  if (sync.heldBack) said += "; " + count(sync.heldBack) + " removals held back";
  if (sync.options.dryRun) said += " (a dry run: nothing written)";
  if (!quiet) PrintError("numbrix-export: %s\n", said.c_str());
  return sync.conflicts || sync.heldBack;
}

// Writes without looking at dryRun or at whether anything changed; that choice is the caller's.
void WriteVdirState(VdirSync& sync, BookSync& book, const AdoptedTexts& adopted) { WriteStateOf(sync, book, &adopted); }
