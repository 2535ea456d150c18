#include "driver/export_vdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "driver/export_output.h"
#include "driver/failure_words.h"
#include "driver/vdir_folder.h"
#include "driver/vdir_rename.h"
#include "export/card_keep.h"
#include "platform/block_io.h"
#include "sync/digest.h"
#include "sync/record_uid.h"
#include "sync/three_way.h"

namespace {

// The digest of a card's bytes: what it says when it reads as a card.
uint64_t DigestOf(VdirSync& sync, ByteSpan bytes) {
  StartVcardReader(*sync.reader, bytes);
  VcardStatus status = ReadVcard(*sync.reader, *sync.parsed);
  CloseVcardReader(*sync.reader);
  return status == VcardStatus::kCard ? FoldedCardDigest(*sync.parsed) : CardBytesDigest(bytes);
}

bool ReadsAsCard(VdirSync& sync, const char* name) {
  if (ReadFolderFile(sync.dirFd, name, kVcardMaxBytes, sync.old) != 0) return false;
  StartVcardReader(*sync.reader, {sync.old.data(), sync.old.size()});
  const bool card = ReadVcard(*sync.reader, *sync.parsed) == VcardStatus::kCard;
  CloseVcardReader(*sync.reader);
  return card;
}

bool HoldsFiles(const char* folder) {
  DIR* dir = opendir(folder);
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Refuses a folder whose marker of earlier versions names another
// phonebook that is there, or that cannot be looked at (an unmounted disk,
// a folder it may not read): its cards are never taken over on a guess.
void CheckMarker(VdirSync& sync, const BookName& book, const char* path) {
  std::vector<uint8_t> text;
  const std::string marker = ".numbrix-export-" + std::string(book.view());
  if (ReadFolderFile(sync.dirFd, marker.c_str(), PATH_MAX, text) != 0) return;
  std::string holder(text.begin(), text.end());
  while (!holder.empty() && holder.back() == '\n') holder.pop_back();
  char resolved[PATH_MAX];
  if (holder.empty() || (realpath(path, resolved) && holder == resolved)) return;
  struct stat st;
  if (stat(holder.c_str(), &st) != 0 && errno == ENOENT) {
    // Gone from a folder that is there and holds other files: the phonebook
    // moved. An empty folder may be the mount point of a disk not mounted.
    std::string parent = holder.substr(0, holder.rfind('/') + 1);
    if (!parent.empty() && HoldsFiles(parent.c_str())) return;
  }
  FailRefused(std::string(sync.dir) + ": holds the cards of " + holder + " as book " + std::string(book.view()) +
              ", which is there or cannot be reached; sync that phonebook, or, if it is gone for good, remove " +
              VdirPath(sync.dir, marker) + " and run again: its cards are taken over, none made twice");
}

void LoadBook(VdirSync& sync, BookSync& book, const char* path, bool bystander) {
  book.stateName = ".numbrix-state-" + std::string(book.name.view());
  const std::string where = VdirPath(sync.dir, book.stateName);
  int fd = sync.dirFd < 0 ? -1 : openat(sync.dirFd, book.stateName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && sync.dirFd >= 0 && errno != ENOENT) FailWriting(where, errno);
  if (fd < 0) {
    CheckMarker(sync, book.name, path);
    StateHead head{};
    if (getrandom(head.identity, sizeof head.identity, 0) != sizeof head.identity) FailWriting(where, errno);
    std::memcpy(head.book, book.name.text, book.name.length);
    head.bookLength = book.name.length;
    StartState(book.index, head);
    book.firstSync = true;
    SyncBook(sync.legacy, book.name);
    return;
  }
  book.stateFd = fd;
  struct stat st;
  if (fstat(fd, &st) != 0) FailWriting(where, errno);
  std::string wrong;
  char why[160];
  StateSource source{StateRead, &book.stateFd, static_cast<uint64_t>(st.st_size)};
  if (!S_ISREG(st.st_mode)) wrong = ": not a regular file";
  else if (static_cast<uint64_t>(st.st_size) > kStateBytesMax) wrong = ": larger than a sync state can be";
  else if (LoadState(source, book.index, sync.readBuffer, why))
    wrong = std::string(": not a sync state this program can use (") + why +
            "); move it away to sync the folder afresh: its cards are taken over";
  if (wrong.empty()) return;
  if (!bystander) FailRefused(where + wrong);
  // Another book's state: this book's sync goes on, knowing none of its cards.
  book.unusable = where + wrong;
  StartState(book.index, StateHead{});
}

// Each card file against each book's state; the program's names besides,
// for a book's first sync.
void ListFolder(VdirSync& sync) {
  if (sync.dirFd < 0) return FinishListing(sync.legacy);
  DIR* folder = fdopendir(dup(sync.dirFd));
  if (!folder) FailWriting(sync.dir, errno);
  rewinddir(folder);  // the duplicate shares the folder's offset
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    NoteFile(sync.legacy, entry->d_name);
    const ByteSpan name = NameBytes(entry->d_name);
    bool read = false;
    uint64_t digest = 0;
    for (auto& book : sync.books) {
      if (!MayHoldName(book->index, name)) continue;
      if (!read) {
        int got = ReadFolderFile(sync.dirFd, entry->d_name, kVcardMaxBytes, sync.old);
        if (got < 0) break;
        // A card that cannot be read is changed: never run over.
        digest = got == 0 ? DigestOf(sync, {sync.old.data(), sync.old.size()}) : ~uint64_t{0};
        read = true;
      }
      if (NoteCard(book->index, name, digest) != kNoSlot) ++book->held;
    }
  }
  closedir(folder);
  FinishListing(sync.legacy);
  for (const VdirPlan::Card& card : sync.legacy.existing) ++sync.books[card.book]->held;
}

// The card the contact gives, with the properties of the folder's card
// (in sync.old when `present`) that the export does not make, in
// sync.merged; its digest, and the old card's in `oldDigest`.
uint64_t ComposeCard(VdirSync& sync, const Contact& contact, bool present, uint64_t& oldDigest,
                     void (*write)(ByteOut&, const Contact&, void*), void* context) {
  sync.card.clear();
  ByteOut out{sync.cardBuffer.get(), kCardBufferSize, 0, [](ByteOut& o) {
                auto& card = *static_cast<std::vector<uint8_t>*>(o.target);
                card.insert(card.end(), o.data, o.data + o.used);
                o.used = 0;
              }, &sync.card};
  write(out, contact, context);
  Flush(out);
  sync.merged = sync.card;
  oldDigest = 0;
  if (!present) return DigestOf(sync, {sync.merged.data(), sync.merged.size()});
  StartVcardReader(*sync.reader, {sync.old.data(), sync.old.size()});
  if (ReadVcard(*sync.reader, *sync.parsed) == VcardStatus::kCard) {
    oldDigest = FoldedCardDigest(*sync.parsed);
    MapCardBack(*sync.parsed, *sync.parsedBack);
    KeepForeignProperties({sync.card.data(), sync.card.size()}, *sync.parsed, *sync.parsedBack, sync.merged);
  } else {
    oldDigest = CardBytesDigest({sync.old.data(), sync.old.size()});
  }
  CloseVcardReader(*sync.reader);
  return DigestOf(sync, {sync.merged.data(), sync.merged.size()});
}

void PutCard(VdirSync& sync, const char* name) {
  if (sync.options.dryRun) return;
  int fd = CreateCard(*sync.folder, name);
  if (int error = WriteAll(fd, sync.merged.data(), sync.merged.size())) FailWriting(VdirPath(sync.dir, name), error);
  if (CloseInFolder(*sync.folder, fd) != 0) FailWriting(VdirPath(sync.dir, name), errno);
}

// A card for a record the state does not know: named by its sync UID, or
// in a first sync by the card of the program's earlier name it takes over.
void NewCard(VdirSync& sync, BookSync& book, const Contact& contact, uint64_t key, uint64_t check, uint64_t fields,
             void (*write)(ByteOut&, const Contact&, void*), void* context) {
  uint32_t ordinal = AddFresh(book.ledger, book.index, {key, check, 0, fields, 0, 0});
  const std::string made(MakeSyncUid(NameText(NameBytes({book.index.head.book, book.index.head.bookLength})), key, ordinal).view());
  // The UID the stream formats give the record (and earlier versions gave
  // its card), unless an entry of the state may hold its name.
  std::string uid(MakeUid(contact).view());
  if (HasCard(sync.legacy, uid + ".vcf")) PlanCard(sync.legacy, uid + ".vcf", {}, nullptr);  // marks it met
  else if (MayHoldName(book.index, NameBytes(uid + ".vcf"))) uid = made;
  if (uid != made) {
    book.adopted.push_back({HeadingsKey(contact.indexHeading, contact.nameHeading), contact.ordinal});
    book.ledger.entries.back().adopted = static_cast<uint32_t>(book.adopted.size());
  }
  const std::string name = uid + ".vcf";
  Contact named = contact;
  named.uid = uid;
  const bool present = ReadFolderFile(sync.dirFd, name.c_str(), kVcardMaxBytes, sync.old) == 0;
  uint64_t oldDigest;
  book.ledger.entries.back().cardDigest = ComposeCard(sync, named, present, oldDigest, write, context);
  if (present && sync.old == sync.merged) {
    ++sync.kept;
    return;
  }
  ++(present ? sync.changed : sync.added);
  SayStep(sync, present ? "change" : "add", name);
  PutCard(sync, name.c_str());
}

}  // namespace

bool StateRead(uint64_t offset, uint8_t* into, size_t count, void* context) {
  int fd = *static_cast<int*>(context);
  while (count) {
    ssize_t n = pread(fd, into, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n, offset += static_cast<uint64_t>(n), count -= static_cast<size_t>(n);
  }
  return true;
}

uint64_t FoldedCardDigest(const VcardCard& card) {
  VcardDigest d = DigestVcard(card);
  return d.high ^ (d.low * 0x9e3779b97f4a7c15ull);
}

uint64_t ContactFieldsDigest(const Contact& c) {
  FieldsDigest digest;
  AddField(digest, c.indexHeading);
  AddField(digest, c.nameHeading);
  AddField(digest, c.phoneHeading);
  for (int f = 1; f <= 24; ++f) AddField(digest, c.fields[f]);
  AddField(digest, c.note);
  return FinishFields(digest);
}

void BeginVdirSync(VdirSync& sync, OutputSet& outputs, const char* dir, const std::vector<BookName>& books,
                   const std::vector<const char*>& paths, VdirOptions options) {
  sync.dir = dir;
  sync.options = options;
  // A reader of standard error gone (2>&1 | head -1) must not end the sync
  // part way: its lines are lost, the cards and state are not.
  signal(SIGPIPE, SIG_IGN);
  sync.outputs = &outputs;
  sync.dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sync.dirFd < 0 && errno != ENOENT) FailWriting(dir, errno);
  // A folder the run makes has no cards, state or other run to wait for.
  if (sync.dirFd < 0 && !options.dryRun) {
    MakeParents(dir);
    sync.folder = &OpenVdir(outputs, dir);
    // Its lock file comes with it, so that a later run adds nothing beside the cards.
    int lock = CreateInFolder(*sync.folder, kVdirLockName);
    if (lock < 0 || CloseInFolder(*sync.folder, lock) != 0) FailWriting(VdirPath(dir, kVdirLockName), errno);
  } else if (!options.dryRun) {
    sync.lockFd = LockFolder(sync.dirFd, dir);
    ClearStaging(sync.dirFd);
    sync.folder = &OpenVdir(outputs, dir);
  }
  for (size_t i = 0; i < books.size(); ++i) {
    sync.books.push_back(std::make_unique<BookSync>());
    sync.books.back()->name = books[i];
    LoadBook(sync, *sync.books.back(), paths[i], i >= options.bystandersFrom);
    sync.books.back()->mayBeRenamed = sync.books.back()->firstSync && i >= options.namedBooks &&
                                      i < options.bystandersFrom;
  }
  LoadOtherBooks(sync);
  ListFolder(sync);
}

void StartVdirBook(VdirSync& sync, size_t book) { sync.book = sync.books[book].get(); }

void SyncCard(VdirSync& sync, const Contact& contact,
              void (*write)(ByteOut& out, const Contact& contact, void* context), void* context) {
  BookSync& book = *sync.book;
  ++book.selected;
  const uint64_t key = FoldedHeadingsKey(contact.indexHeading, contact.nameHeading);
  const uint64_t check = HeadingsCheck(contact.indexHeading, contact.nameHeading, book.index.seed);
  const uint64_t fields = ContactFieldsDigest(contact);
  const size_t slot = ClaimRecord(book.index, key, check);
  if (slot == kNoSlot) return NewCard(sync, book, contact, key, check, fields, write, context);
  const ContactSides sides = SlotSides(book.index, slot, &fields);
  const SyncStep step = PlanExport(sides);
  if (step == SyncStep::kKeep) return void(++sync.kept);
  StateEntry entry;
  uint8_t texts[2 * kStateTextMax];
  if (!ReadSlot(book.index, slot, entry, texts)) FailRefused(VdirPath(sync.dir, book.stateName) + ": could not be read again");
  const std::string name(NameText(entry.fileName));
  // An edit the import cannot read is named, as the import names it.
  if (step == SyncStep::kEditedThere && !ReadsAsCard(sync, name.c_str()))
    return NoteConflict(sync, name, "cannot be read");
  if (step == SyncStep::kEditedThere) return ++sync.editedThere, SayStep(sync, "edited-there", name);
  if (step == SyncStep::kNotMadeAgain) return ++sync.deletedThere, SayStep(sync, "deleted-there", name);
  if (!sides.cardPresent) return NoteConflict(sync, name, "deleted in the address book, changed in the phonebook");
  Contact named = contact;
  named.uid = NameText(entry.uid);
  if (ReadFolderFile(sync.dirFd, name.c_str(), kVcardMaxBytes, sync.old) != 0) return NoteConflict(sync, name, "cannot be read");
  uint64_t oldDigest;
  const uint64_t digest = ComposeCard(sync, named, true, oldDigest, write, context);
  // The card already says what the phonebook does (a run that stopped
  // after placing it, or the same edit made on both sides): agreed.
  if (step == SyncStep::kConflict && (digest & kDigestBits) != (oldDigest & kDigestBits))
    return NoteConflict(sync, name, "changed in the phonebook and in the address book");
  SetSlotDigests(book.index, slot, digest, fields);
  book.stateChanged = true;
  if (sync.old == sync.merged || step == SyncStep::kConflict) return void(++sync.kept);
  ++sync.changed;
  SayStep(sync, "change", name);
  PutCard(sync, name.c_str());
}

void PassEmptyRecord(VdirSync& sync, const Contact& contact) {
  BookSync& book = *sync.book;
  const uint64_t key = FoldedHeadingsKey(contact.indexHeading, contact.nameHeading);
  if (ClaimRecord(book.index, key, HeadingsCheck(contact.indexHeading, contact.nameHeading, book.index.seed)) != kNoSlot)
    return;
  // A first sync: the card of the program's earlier name is met, not removed.
  const std::string name = std::string(MakeUid(contact).view()) + ".vcf";
  if (HasCard(sync.legacy, name)) PlanCard(sync.legacy, name, {}, nullptr);
}

int ReadVdirCard(VdirSync& sync, const char* name) { return ReadFolderFile(sync.dirFd, name, kVcardMaxBytes, sync.old); }
