#include "driver/import_vdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "driver/export_output.h"
#include "driver/failure_words.h"
#include "driver/vdir_folder.h"
#include "sync/record_uid.h"
#include "sync/three_way.h"

namespace {

constexpr const char* kProgram = "numbrix-import";
constexpr std::string_view kStateLead = ".numbrix-state-";


// The folder's names that `keep` takes, sorted, so that new records come
// in one order; the others are never held, so that a folder of many cards
// costs no memory.
template <typename Keep>
std::vector<std::string> ListNames(const char* dir, Keep keep) {
  std::vector<std::string> names;
  DIR* folder = opendir(dir);
  if (!folder) FailWriting(dir, errno);
  while (dirent* entry = readdir(folder))
    if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..") && keep(std::string_view(entry->d_name)))
      names.emplace_back(entry->d_name);
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

void Conflict(VdirImport& v, std::string_view name, const char* how) {
  ++v.conflicts;
  PrintError("%s: conflict: %s: %s; both left as they are\n", kProgram, VdirPath(v.sync.dir, name).c_str(), how);
}

// The card `name` read and mapped back into run.buffers->mapped (its reader
// left open: the mapped texts lie in it); false when it is not a card.
bool ReadCard(VdirImport& v, ImportRun& run, const std::string& name, uint64_t& digest) {
  ImportBuffers& b = *run.buffers;
  if (ReadVdirCard(v.sync, name.c_str()) != 0) return false;
  StartVcardReader(b.vcards, ByteSpan{v.sync.old.data(), v.sync.old.size()});
  if (ReadVcard(b.vcards, b.card) != VcardStatus::kCard) {
    CloseVcardReader(b.vcards);
    return false;
  }
  digest = FoldedCardDigest(b.card);
  MapCardBack(b.card, b.mapped);
  return true;
}

// The key, check and fields digest of the record as the last change of
// the book left it, as the export will read them.
void DigestsOfChange(VdirImport& v, const ImportBook& book, uint64_t& key, uint64_t& check, uint64_t& fields) {
  ReadRecordBytes(ChangeBytes(book, book.changes.back()), *v.read);
  Contact now;
  ContactOfRecord(*v.read, now);
  key = FoldedHeadingsKey(now.indexHeading, now.nameHeading);
  check = HeadingsCheck(now.indexHeading, now.nameHeading, v.book->index.seed);
  fields = ContactFieldsDigest(now);
}

// An entry for a record of this run tied to a card that is there already.
void Adopt(VdirImport& v, uint64_t key, uint64_t check, uint64_t card, uint64_t fields, std::string_view name,
           std::string_view uid) {
  BookSync& book = *v.book;
  AddFresh(book.ledger, book.index, {key, check, card, fields, 0, 0});
  v.adoptedNames.emplace_back(name);
  v.adoptedUids.emplace_back(uid);
  book.ledger.entries.back().adopted = static_cast<uint32_t>(v.adoptedNames.size());
}

// A card changed in the address book alone: its record takes what it says.
void UpdateRecord(VdirImport& v, ImportRun& run, RecordAt record, size_t slot, const StateEntry& entry) {
  const std::string name(NameText(entry.fileName));
  uint64_t digest = 0;
  if (!ReadCard(v, run, name, digest)) return Conflict(v, name, "cannot be read as a card");
  const ImportTally before = run.tally;
  ImportContact(run, VdirPath(v.sync.dir, name), record);
  CloseVcardReader(run.buffers->vcards);
  if (run.tally.refused != before.refused) return;  // nothing is written
  StateIndex& index = v.book->index;
  const uint64_t key = index.keys[slot];
  uint64_t newKey = key, check = 0, fields = index.fields[slot];
  if (run.tally.changed != before.changed) DigestsOfChange(v, *run.book, newKey, check, fields);
  v.book->stateChanged = true;
  if (newKey == key) return SetSlotDigests(index, slot, digest, fields);
  // New headings: the entry moves to their key and keeps its card and UID.
  DropSlot(index, slot);
  Adopt(v, newKey, check, digest, fields, name, NameText(entry.uid));
}

// Whether the card read (ReadCard) says what the record does: tried
// quietly, and whatever it would change left unchanged.
bool Agrees(VdirImport& v, ImportRun& run, RecordAt record) {
  ImportOptions quiet = *run.options;
  quiet.dryRun = false, quiet.quiet = true;
  const ImportOptions* given = std::exchange(run.options, &quiet);
  const ImportTally before = run.tally;
  ImportContact(run, v.sync.dir, record);
  run.options = given;
  const bool agreed = run.tally.unchanged != before.unchanged;
  if (run.tally.changed != before.changed) DropLastChange(*run.book);
  run.tally = before;
  return agreed;
}

// Changed on both sides: agreed when the card says what the record does
// now (the same edit made twice, or an import whose state never took its
// place), else a conflict that changes nothing.
void BothChanged(VdirImport& v, ImportRun& run, RecordAt record, size_t slot, const StateEntry& entry) {
  const std::string name(NameText(entry.fileName));
  uint64_t digest = 0;
  if (!ReadCard(v, run, name, digest)) return Conflict(v, name, "changed in the phonebook and in the address book");
  const bool agreed = Agrees(v, run, record);
  CloseVcardReader(run.buffers->vcards);
  if (!agreed) return Conflict(v, name, "changed in the phonebook and in the address book");
  ++run.tally.unchanged;
  Contact now;
  ReadBookRecord(*run.book, record, *v.read, now);
  SetSlotDigests(v.book->index, slot, digest, ContactFieldsDigest(now));
  v.book->stateChanged = true;
}

struct Removal {
  RecordAt record;
  size_t slot;
};

// The records of cards deleted in the address book, past the guard.
void RemoveRecords(VdirImport& v, ImportRun& run, const std::vector<Removal>& removals) {
  ImportBook& book = *run.book;
  RemovalGuard guard{removals.size(), book.recordCount, v.book->held, v.forceDelete};
  if (removals.empty()) return;
  if (!MayRemove(guard)) {
    v.heldBack += removals.size();
    PrintError(
               "%s: %s: %zu of the %u records of %s would be removed (%s); none removed: --force-delete "
               "removes them\n",
               kProgram, v.sync.dir, removals.size(), book.recordCount, book.path.c_str(),
               v.book->held == 0 ? "the folder holds none of its cards" : "more than half");
    return;
  }
  for (const Removal& r : removals) {
    if (!RemoveBookRecord(book, r.record)) continue;
    if (run.options->dryRun) {
      Contact contact;
      ReadBookRecord(book, r.record, *v.read, contact);
      std::string shown(Decode(run.buffers->decoder, contact.nameHeading));
      PrintShown("%s: removed (its card was deleted in the address book)\n", shown.c_str());
    }
    DropSlot(v.book->index, r.slot);
    v.book->stateChanged = true;
    ++v.removed;
  }
}

// Each record against its entry: updated, removed, in conflict or kept.
void PlanRecords(VdirImport& v, ImportRun& run) {
  ImportBook& book = *run.book;
  StateIndex& index = v.book->index;
  std::vector<Removal> removals;
  Contact contact;
  v.untied.clear();
  RecordAt at = FirstRecord(book);
  for (uint32_t i = 0; i < book.recordCount; ++i, at = NextRecord(book, at)) {
    ReadBookRecord(book, at, *v.read, contact);
    const uint64_t key = FoldedHeadingsKey(contact.indexHeading, contact.nameHeading);
    const uint64_t fields = ContactFieldsDigest(contact);
    const size_t slot = ClaimRecord(index, key, HeadingsCheck(contact.indexHeading, contact.nameHeading, index.seed));
    if (slot == kNoSlot) {  // new to the sync: the export makes its card
      v.untied.push_back(at);
      continue;
    }
    const ContactSides sides = SlotSides(index, slot, &fields);
    const SyncStep step = PlanImport(sides);
    if (step != SyncStep::kUpdateRecord && step != SyncStep::kRemoveRecord && step != SyncStep::kConflict) {
      ++run.tally.unchanged;
      continue;
    }
    StateEntry entry;
    uint8_t texts[2 * kStateTextMax];
    if (!ReadSlot(index, slot, entry, texts)) FailRefused(VdirPath(v.sync.dir, v.book->stateName) + ": could not be read again");
    if (step == SyncStep::kRemoveRecord) removals.push_back({at, slot});
    else if (step == SyncStep::kUpdateRecord) UpdateRecord(v, run, at, slot, entry);
    else if (sides.cardPresent) BothChanged(v, run, at, slot, entry);
    else Conflict(v, NameText(entry.fileName), "deleted in the address book, changed in the phonebook");
  }
  RemoveRecords(v, run, removals);
  // A new card is looked for among the records the state does not know.
  IndexBookRecords(book, &v.untied, run.buffers->decoder);
  for (size_t slot = 0; slot < index.entries; ++slot) {
    if (index.cards[slot] & kMarkClaimed) continue;
    const SyncStep step = PlanImport(SlotSides(index, slot, nullptr));
    if (step == SyncStep::kForget) {
      DropSlot(index, slot);
      v.book->stateChanged = true;
    } else if (step == SyncStep::kConflict) {
      StateEntry entry;
      uint8_t texts[2 * kStateTextMax];
      if (ReadSlot(index, slot, entry, texts))
        Conflict(v, NameText(entry.fileName), "removed from the phonebook, changed in the address book");
    }
  }
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A card that no state holds, made by another program: a new record that
// keeps the card's file and UID. One with no name, or texts a state cannot
// hold, is left alone and said.
void NewRecord(VdirImport& v, ImportRun& run, const std::string& name) {
  uint64_t digest = 0;
  const std::string where = VdirPath(v.sync.dir, name);
  if (!ReadCard(v, run, name, digest)) {
    PrintError("%s: %s: not a card that can be read; left alone\n", kProgram, where.c_str());
    return;
  }
  const MappedContact& m = run.buffers->mapped;
  std::string uid(m.uid.empty() ? std::string_view(name).substr(0, name.size() - 4) : m.uid);
  auto named = [&](int slot) { return IsGiven(m, slot) && !m.texts[slot].empty(); };
  const bool contact = named(FieldSlot(kLastNameField)) || named(FieldSlot(kFirstNameField)) ||
                       named(FieldSlot(kCompanyField)) || named(HeadingSlot(1));
  const char* wrong = !contact ? "it names no one" : CheckFileName(NameBytes(name)) ? "its file name" : CheckUid(NameBytes(uid)) ? "its UID" : nullptr;
  if (wrong) {
    CloseVcardReader(run.buffers->vcards);
    PrintError("%s: %s: not taken (%s cannot stand in a sync state); left alone\n", kProgram,
               where.c_str(), wrong);
    return;
  }
  // A record the state does not know that the card says exactly (made on
  // both sides alike, or by an import whose state never took its place):
  // tied to the card, not made twice.
  const RecordAt found = FindContactRecord(*run.book, m);
  auto untied = std::lower_bound(v.untied.begin(), v.untied.end(), found);
  if (found >= 0 && untied != v.untied.end() && *untied == found && Agrees(v, run, found)) {
    CloseVcardReader(run.buffers->vcards);
    Contact record;
    ReadBookRecord(*run.book, found, *v.read, record);
    const uint64_t key = FoldedHeadingsKey(record.indexHeading, record.nameHeading);
    Adopt(v, key, HeadingsCheck(record.indexHeading, record.nameHeading, v.book->index.seed), digest,
          ContactFieldsDigest(record), name, uid);
    v.untied.erase(untied);
    return;
  }
  const uint64_t added = run.tally.added;
  ImportContact(run, where, kMakeRecord);
  CloseVcardReader(run.buffers->vcards);
  if (run.tally.added == added) return;
  uint64_t key, check, fields;
  DigestsOfChange(v, *run.book, key, check, fields);
  Adopt(v, key, check, digest, fields, name, uid);
}

// Whether the folder's file `name` is a card that no book's state holds
// and the program did not name.
bool NewCardName(const VdirImport& v, std::string_view name) {
  if (name[0] == '.' || !EndsWith(name, ".vcf") || name.starts_with("numbrix-")) return false;
  for (auto& book : v.sync.books)
    if (HoldsName(book->index, NameBytes(name))) return false;
  return true;
}

// The folder's new cards. While another book's state cannot be used, any
// of them may be its card: none is taken, and the run says why.
void PlanNewCards(VdirImport& v, ImportRun& run, const std::vector<std::string>& names) {
  const BookSync* unusable = nullptr;
  for (auto& book : v.sync.books)
    if (!book->unusable.empty() && !unusable) unusable = book.get();
  for (const std::string& name : names) {
    if (!unusable) NewRecord(v, run, name);
    else ++v.newLeftAlone;
  }
  if (unusable) PrintError("%s: %s\n", kProgram, unusable->unusable.c_str());
  if (v.newLeftAlone)
    PrintError("%s: %s: %llu %s no sync state holds left alone while that state cannot be used (%s)\n", kProgram,
               v.sync.dir, static_cast<unsigned long long>(v.newLeftAlone), v.newLeftAlone == 1 ? "card" : "cards",
               "any may be that book's");
}

}  // namespace

void PlanVdirImport(VdirImport& v, ImportRun& run, OutputSet& outputs, const char* dir, bool forceDelete) {
  v.forceDelete = forceDelete;
  const BookName& own = run.book->book;
  const std::string stateName = std::string(kStateLead) + std::string(own.view());
  // Every book's state, so that their cards are never taken for new ones.
  std::vector<BookName> books{own};
  auto otherState = [&](std::string_view name) {
    return name.starts_with(kStateLead) && name != stateName && name.size() - kStateLead.size() <= kBookNameMax;
  };
  std::string others;  // a phonebook renamed is synced under its old name, never made again
  for (const std::string& name : ListNames(dir, otherState)) {
    books.push_back(MakeBookName(std::string_view(name).substr(kStateLead.size())));
    others += (others.empty() ? "; if it is the phonebook of book " : " or ") + std::string(books.back().view());
  }
  if (!others.empty()) others += " renamed, give --book and that name";
  struct stat st;
  if (stat(VdirPath(dir, stateName).c_str(), &st) != 0)
    FailRefused(std::string(dir) + ": holds no sync state of book " + std::string(own.view()) + " (" + stateName +
                "); numbrix-export --vdir " + dir + " " + run.book->path + " makes it" + others);
  const std::vector<const char*> paths(books.size(), run.book->path.c_str());
  VdirOptions options;
  options.dryRun = run.options->dryRun;
  options.bystandersFrom = 1;
  BeginVdirSync(v.sync, outputs, dir, books, paths, options);
  v.book = v.sync.books.front().get();
  if (v.book->firstSync) FailRefused(std::string(dir) + ": its sync state of " + std::string(own.view()) + " went away");
  PlanRecords(v, run);
  // Listed again under the lock: the cards as the sync client left them.
  PlanNewCards(v, run, ListNames(dir, [&](std::string_view name) { return NewCardName(v, name); }));
}

void WriteVdirImportState(VdirImport& v) {
  if (!VdirStateChanges(v)) return;
  BookSync& book = *v.book;
  AdoptedTexts adopted{[](const FreshEntry& entry, ByteSpan& fileName, ByteSpan& uid, void* context) {
                         const VdirImport& vi = *static_cast<const VdirImport*>(context);
                         fileName = NameBytes(vi.adoptedNames[entry.adopted - 1]);
                         uid = NameBytes(vi.adoptedUids[entry.adopted - 1]);
                         return true;
                       },
                       &v};
  WriteVdirState(v.sync, book, adopted);
}
