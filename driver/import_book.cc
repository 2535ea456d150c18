/*
 * Opens a phonebook for an import, finds its records by UID or by name, gathers changes in memory
 * and writes the resulting book to another descriptor. OpenImportBook comes first: it sets the
 * record count and the bounds that the later walks rely on, and IndexBookRecords has to fill the
 * sorted tables before FindByUid or FindByName can search them. KeepChange and RemoveBookRecord
 * only note what is to change; WriteImportedBook then merges those notes with the old bytes. File
 * reads go through one window kept in the BookFile, so a span taken from it holds only until a
 * later read moves the window.
 */
#include "driver/import_book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "driver/export_output.h"
#include "export/key_census.h"
#include "export/record_source.h"
#include "export/text.h"
#include "merge/compare.h"
#include "platform/block_io.h"
#include "platform/file_system.h"

BookFile::~BookFile() {
  if (fd >= 0) close(fd);
}

void OpenBookFile(std::string_view path, BookFile& file) {
  const std::string name(path);
  file.path = name;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the check
  // below then refuses.
  file.fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd < 0) FailOn(Reason::kCannotOpenInput, ExportFileName(path), errno);
  struct stat st;
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    // A directory opens for reading without an error, so it is caught here and given the errno
    // that fits it.
    if (S_ISDIR(st.st_mode)) FailOn(Reason::kCannotOpenInput, ExportFileName(path), EISDIR);
    FailOn(error ? Reason::kCannotOpenInput : Reason::kInputNotRegular, ExportFileName(path), error);
  }
  file.size = st.st_size;
}

namespace {

// The file's bytes [from, from + count) into `into`; fewer at its end.
size_t ReadAt(const BookFile& file, int64_t from, uint8_t* into, size_t count) {
  size_t got = 0;
  while (got < count) {
    // pread may return less than asked, so the loop goes on until the count is met or the file
    // ends; the descriptor's own position is not moved.
    const ssize_t n = pread(file.fd, into + got, count - got, static_cast<off_t>(from + static_cast<int64_t>(got)));
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Failure failure;
      failure.reason = Reason::kIo;
      failure.error = errno;
      failure.code = kReadError;
      failure.place = "ReadImportBook";
      failure.file = ExportFileName(file.path);
      Fail(std::move(failure));
    }
    got += static_cast<size_t>(n);
  }
  return got;
}

// The bytes [from, to) in file.held: a window of the file read ahead, so
// that a walk in the file's order reads it a block at a time.
ByteSpan HoldBytes(const BookFile& file, int64_t from, int64_t to) {
  constexpr int64_t kWindow = 256 * 1024;
  const int64_t heldEnd = file.heldAt + static_cast<int64_t>(file.held.size());
  // A range that is not wholly inside the window moves the window to begin at `from`, and spans
  // handed out before are then no longer valid.
  if (file.heldAt < 0 || from < file.heldAt || to > heldEnd) {
    // At least 256 KiB is asked for, but not past the file's end: for 600 bytes at offset 1000 of
    // a 10000-byte file, 9000 are read.
    const int64_t want = std::min(std::max(to - from, kWindow), file.size - from);
    // The window is marked empty before the read, so a read that throws does not leave it claiming
    // bytes it lacks.
    file.heldAt = -1;
    file.held.resize(static_cast<size_t>(std::max<int64_t>(want, 0)));
    file.held.resize(ReadAt(file, from, file.held.data(), file.held.size()));
    file.heldAt = from;
  }
  const size_t at = static_cast<size_t>(from - file.heldAt);
  // The span is shorter than asked, or empty, when the file ends first; callers check its size.
  const size_t count = std::min(static_cast<size_t>(to - from), file.held.size() - at);
  return {file.held.data() + at, count};
}

}  // namespace

// Copies the old file's bytes [from, to) to fd and gives 0 or an error number. An empty block
// means the file ended before `to`, which is reported as EIO instead of writing a shorter book.
int CopyBookBytes(const BookFile& file, int64_t from, int64_t to, int fd) {
  while (from < to) {
    const ByteSpan block = HoldBytes(file, from, std::min<int64_t>(to, from + 256 * 1024));
    if (block.empty()) return EIO;
    if (int error = WriteAll(fd, block.data(), block.size())) return error;
    from += static_cast<int64_t>(block.size());
  }
  return 0;
}

namespace {

// FNV-1a over the text, ASCII letters folded, as one key of several parts.
uint64_t Fold(uint64_t hash, std::string_view text) {
  for (char c : text) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 32);
    hash = (hash ^ b) * 0x100000001b3ULL;
  }
  // The closing byte marks where a part ends, so that "ab" with "c" and "a" with "bc" give
  // different keys.
  return (hash ^ 0x1F) * 0x100000001b3ULL;
}

// Whether the placed record `a` goes before the record `b` in the merge's
// order; equal headings keep the book's record first.
bool GoesBefore(const PhoneRecord& a, const PhoneRecord& b) {
  // Index headings that differ in their bytes decide alone, even when CompareText ranks them
  // equal; the name heading counts only when the index headings are the same bytes.
  if (!SameBytes(a.indexHeading, b.indexHeading)) return CompareText(a.indexHeading, b.indexHeading) < 0;
  return !SameBytes(a.nameHeading, b.nameHeading) && CompareText(a.nameHeading, b.nameHeading) < 0;
}

int WriteSpan(int fd, ByteSpan bytes) { return bytes.empty() ? 0 : WriteAll(fd, bytes.data(), bytes.size()); }

}  // namespace

ImportBook::ImportBook() : census(std::make_unique<KeyCensus>()) {}
ImportBook::~ImportBook() = default;

namespace {

// Where the record at `record` ends, as its length field says.
int64_t RecordEnd(const ImportBook& book, RecordAt record) {
  const ByteSpan length = HoldBytes(book.file, record, record + LengthWidths[RecordKind]);
  if (length.size() < static_cast<size_t>(LengthWidths[RecordKind])) return book.file.size;
  // A length of 0 or less counts as 1, so a walk still moves forward, and a length running past
  // the file is cut at its end: a record at 5000 with length 0 ends at 5001.
  return std::min(book.file.size, record + std::max<int64_t>(DecodeLength(length.data(), RecordKind), 1));
}

}  // namespace

RecordAt NextRecord(const ImportBook& book, RecordAt record) { return RecordEnd(book, record); }

ByteSpan RecordBytes(const ImportBook& book, RecordAt record) {
  // The end is worked out before the bytes are held, because reading the length field may itself
  // move the window.
  return HoldBytes(book.file, record, RecordEnd(book, record));
}

void ReadBookRecord(const ImportBook& book, RecordAt record, PhoneRecord& read, Contact& contact) {
  ReadRecordBytes(RecordBytes(book, record), read);
  // The contact is reused from record to record, so it is cleared first and nothing of the
  // previous one stays.
  contact = Contact{};
  ContactOfRecord(read, contact);
  contact.offset = record;
}

// Keys a contact by its person's name, else its company, else its heading. The tags \x01 and \x02
// keep a company "Smith" from matching a heading "Smith". 0 means there is nothing to match by.
uint64_t NameKey(std::string_view last, std::string_view first, std::string_view company, std::string_view heading) {
  const uint64_t basis = 0xcbf29ce484222325ULL;
  if (!last.empty() || !first.empty()) return Fold(Fold(basis, last), first);
  if (!company.empty()) return Fold(Fold(basis, "\x01"), company);
  if (!heading.empty()) return Fold(Fold(basis, "\x02"), heading);
  return 0;
}

void OpenImportBook(ImportBook& book, std::string_view path, const BookName& name, TextDecoder& decoder,
                    bool indexAll) {
  book.path = std::string(path);
  book.book = name;
  OpenBookFile(path, book.file);
  PosixFileSystem files;
  struct Walked {
    uint32_t count = 0;
    int64_t first = -1;
  } walked;
  const HeaderVerdict verdict = ReadContacts(files, path, Selection{}, [](const Contact& c, void* to) {
    Walked& w = *static_cast<Walked*>(to);
    // The count before the increment is 0 for the first record alone, whose offset is where the
    // header ends.
    if (w.count++ == 0) w.first = c.offset;
  }, &walked);
  if (verdict == HeaderVerdict::kTooShort)
    FailRefused(book.path + ": holds no header block, so no record can be written into it");
  book.recordCount = walked.count;
  const ByteSpan header = HoldBytes(book.file, 0, LengthWidths[RecordKind]);
  const int64_t headerLength = header.size() == LengthWidths[RecordKind] ? DecodeLength(header.data(), RecordKind) : 0;
  // A book without records has no first offset to go by, so the header's own length field is used,
  // cut at the file's size.
  book.headerEnd = walked.count == 0 ? std::min<int64_t>(book.file.size, headerLength) : walked.first;
  TakeCensus(files, path, *book.census);
  auto learner = std::make_unique<HeadingLearner>();
  auto parts = std::make_unique<SharedPartsLearner>();
  PhoneRecord read;
  RecordAt at = FirstRecord(book);
  // The heading rules take two walks: this one proposes them from the records, the next counts
  // them over all records, so the proposals have to be complete before the counting begins.
  for (uint32_t i = 0; i < book.recordCount; ++i, at = NextRecord(book, at)) {
    const ByteSpan bytes = RecordBytes(book, at);
    ReadRecordBytes(bytes, read);
    LearnSharedParts(*parts, bytes);
    ProposeHeadingRules(*learner, read);
  }
  book.recordsEnd = at;
  at = FirstRecord(book);
  for (uint32_t i = 0; i < book.recordCount; ++i, at = NextRecord(book, at)) {
    ReadRecordBytes(RecordBytes(book, at), read);
    CountHeadingRules(*learner, read);
  }
  TakeHeadingRules(*learner, book.rules);
  TakeSharedParts(*parts, book.shared);
  // Without indexAll the caller has to run IndexBookRecords, with its own choice of records,
  // before looking anything up.
  if (indexAll) IndexBookRecords(book, nullptr, decoder);
}

// Visits the records listed in `records`, or all of them when it is null. The list must be in
// rising file order: one cursor follows it, and an offset that is no record's start would stop it
// there, leaving the rest unvisited.
void WalkBookKeys(ImportBook& book, const std::vector<RecordAt>* records, TextDecoder& decoder, BookKeysVisitor visit,
                  void* context) {
  PhoneRecord read;
  Contact contact;
  size_t next = 0;
  RecordAt at = FirstRecord(book);
  // Every record is noted in file order, so that each has its ordinal.
  for (uint32_t i = 0; i < book.recordCount; ++i, at = NextRecord(book, at)) {
    ReadBookRecord(book, at, read, contact);
    const uint32_t ordinal = NoteRecord(*book.census, contact.indexHeading, contact.nameHeading, at);
    // The skip comes after NoteRecord, since a record left out still takes part in the numbering
    // of those with the same headings.
    if (records && (next == records->size() || (*records)[next] != at)) continue;
    ++next;
    std::string last(Decode(decoder, contact.fields[kLastNameField]));
    std::string first(Decode(decoder, contact.fields[kFirstNameField]));
    std::string company(Decode(decoder, contact.fields[kCompanyField]));
    visit(context, at, HeadingsKey(contact.indexHeading, contact.nameHeading), ordinal,
          NameKey(last, first, company, Decode(decoder, contact.nameHeading)));
  }
}

void IndexBookRecords(ImportBook& book, const std::vector<RecordAt>* records, TextDecoder& decoder) {
  book.uids.clear();
  book.names.clear();
  WalkBookKeys(book, records, decoder, [](void* to, RecordAt at, uint64_t key, uint32_t ordinal, uint64_t name) {
    ImportBook& b = *static_cast<ImportBook*>(to);
    b.uids.push_back({key, ordinal, at});
    // A name key of 0 is left out; otherwise records without a name would all match each other.
    if (name) b.names.push_back({name, at});
  }, &book);
  // The same order as in FindByUid's binary search; the two have to change together.
  std::sort(book.uids.begin(), book.uids.end(), [](const auto& a, const auto& b) {
    return a.key != b.key ? a.key < b.key : a.ordinal < b.ordinal;
  });
  std::sort(book.names.begin(), book.names.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
}

// Splits a UID of this book into its key and ordinal. The outputs count only when it returns true,
// as a UID refused late has already changed them.
bool ParseBookUid(const ImportBook& book, std::string_view uid, uint64_t& key, uint32_t& ordinal) {
  // numbrix-BOOK-KKKKKKKKKKKKKKKK[-N], BOOK holding no '-'.
  constexpr std::string_view kLead = "numbrix-";
  if (uid.substr(0, kLead.size()) != kLead) return false;
  uid.remove_prefix(kLead.size());
  const size_t dash = uid.find('-');
  if (dash == std::string_view::npos || uid.substr(0, dash) != book.book.view()) return false;
  uid.remove_prefix(dash + 1);
  if (uid.size() < 16) return false;
  key = 0;
  for (char c : uid.substr(0, 16)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    // Each hex digit adds 4 bits, so the 16 digits fill the 64-bit key exactly.
    key = key << 4 | static_cast<uint64_t>(digit);
  }
  uid.remove_prefix(16);
  // A UID with no suffix stands for the first record with its headings.
  ordinal = 1;
  if (!uid.empty()) {
    // The size includes the dash, so at most nine digits pass, and 999999999 still fits in 32
    // bits.
    if (uid[0] != '-' || uid.size() < 2 || uid.size() > 10) return false;
    ordinal = 0;
    for (char c : uid.substr(1)) {
      if (c < '0' || c > '9') return false;
      ordinal = ordinal * 10 + static_cast<uint32_t>(c - '0');
    }
  }
  return true;
}

RecordAt FindByUid(const ImportBook& book, std::string_view uid) {
  uint64_t key = 0;
  uint32_t ordinal = 1;
  if (!ParseBookUid(book, uid, key, ordinal)) return -1;
  auto at = std::lower_bound(book.uids.begin(), book.uids.end(), ImportBook::UidEntry{key, ordinal, 0},
                             [](const auto& a, const auto& b) {
                               return a.key != b.key ? a.key < b.key : a.ordinal < b.ordinal;
                             });
  // lower_bound gives the first entry not below the one sought, which may belong to another
  // record.
  if (at == book.uids.end() || at->key != key || at->ordinal != ordinal) return -1;
  return at->record;
}

// Gives the record's offset, -1 when no record has the name, and -2 when several do, so that the
// caller does not take one of them by chance.
RecordAt FindByName(const ImportBook& book, uint64_t nameKey) {
  if (!nameKey) return -1;
  auto at = std::lower_bound(book.names.begin(), book.names.end(), nameKey,
                             [](const ImportBook::NameEntry& e, uint64_t k) { return e.name < k; });
  if (at == book.names.end() || at->name != nameKey) return -1;
  if (at + 1 != book.names.end() && (at + 1)->name == nameKey) return -2;
  return at->record;
}

// Notes new bytes for a record, `front` followed by `rest`. A negative `record` means a new one,
// which has no old place and so is placed by its headings. A second change to the same record is
// refused with false.
bool KeepChange(ImportBook& book, RecordAt record, ByteSpan front, ByteSpan rest, bool placed) {
  if (record >= 0 && book.changeOf.count(record)) return false;
  // The change holds an offset into the arena, not a pointer, because the arena may move as it
  // grows.
  RecordChange change{static_cast<int64_t>(book.arena.size()), static_cast<int64_t>(front.size() + rest.size()),
                      record, placed || record < 0};
  book.arena.insert(book.arena.end(), front.begin(), front.end());
  book.arena.insert(book.arena.end(), rest.begin(), rest.end());
  if (record >= 0) book.changeOf[record] = static_cast<int32_t>(book.changes.size());
  book.changes.push_back(change);
  return true;
}

ByteSpan ChangeBytes(const ImportBook& book, const RecordChange& change) {
  return {book.arena.data() + change.at, static_cast<size_t>(change.length)};
}

// Takes back the latest KeepChange; there must be one. Its bytes are the arena's last, so cutting
// the arena at their start leaves the other changes whole.
void DropLastChange(ImportBook& book) {
  const RecordChange& last = book.changes.back();
  book.arena.resize(static_cast<size_t>(last.at));
  if (last.record >= 0) book.changeOf.erase(last.record);
  book.changes.pop_back();
}

// Marks a record to be left out, unless a change to it is already noted. Marking it twice adds one
// entry and returns true both times.
bool RemoveBookRecord(ImportBook& book, RecordAt record) {
  if (book.changeOf.count(record)) return false;
  // The list is kept sorted because WriteImportedBook goes through it with a single cursor
  // alongside the records.
  auto at = std::lower_bound(book.removed.begin(), book.removed.end(), record);
  if (at == book.removed.end() || *at != record) book.removed.insert(at, record);
  return true;
}

namespace {

// The placed records, sorted by the merge's order (a stable sort: two of
// equal headings keep the order the cards came in); `read` holds two records.
std::vector<uint32_t> PlacedInOrder(const ImportBook& book, PhoneRecord* read) {
  std::vector<uint32_t> placed;
  for (uint32_t i = 0; i < book.changes.size(); ++i)
    if (book.changes[i].placed) placed.push_back(i);
  std::stable_sort(placed.begin(), placed.end(), [&](uint32_t a, uint32_t b) {
    // Both records are parsed again at each comparison, which costs time but needs just two
    // PhoneRecords however many are placed.
    ReadRecordBytes(ChangeBytes(book, book.changes[a]), read[0]);
    ReadRecordBytes(ChangeBytes(book, book.changes[b]), read[1]);
    return GoesBefore(read[0], read[1]);
  });
  return placed;
}

}  // namespace

// Writes the header, the records with their changes, and the tail to fd, and gives 0 or the first
// error number.
int WriteImportedBook(const ImportBook& book, int fd) {
  auto read = std::make_unique<PhoneRecord[]>(2);
  const std::vector<uint32_t> placed = PlacedInOrder(book, read.get());
  auto headings = [&](uint32_t change, PhoneRecord& r) { ReadRecordBytes(ChangeBytes(book, book.changes[change]), r); };
  // The old file's bytes go out in runs as long as they stand together.
  int64_t runFrom = 0, runTo = 0;
  auto flush = [&] {
    const int error = CopyBookBytes(book.file, runFrom, runTo, fd);
    runFrom = runTo;
    return error;
  };
  // Only notes the range when it continues the current run: [0, 512) and [512, 700) become one
  // run, and a following [800, 900) first writes out 0 to 700.
  auto copy = [&](int64_t from, int64_t to) {
    if (from >= to) return 0;
    if (from != runTo) {
      if (int error = flush()) return error;
      runFrom = from;
    }
    runTo = to;
    return 0;
  };
  // The pending old bytes come before the change in the new book, so they have to be written
  // first.
  auto put = [&](const RecordChange& change) {
    if (int error = flush()) return error;
    return WriteSpan(fd, ChangeBytes(book, change));
  };
  if (int error = copy(0, book.headerEnd)) return error;
  size_t next = 0;
  size_t removed = 0;
  RecordAt record = FirstRecord(book);
  for (uint32_t i = 0; i < book.recordCount; ++i) {
    const int64_t end = NextRecord(book, record);
    if (next < placed.size()) {
      // Written out first: the copy's reads would move the record's bytes.
      if (int error = flush()) return error;
      // The old headings decide the placing, even for a record that is removed or replaced further
      // down.
      ReadRecordBytes(RecordBytes(book, record), read[1]);
      for (; next < placed.size(); ++next) {
        headings(placed[next], read[0]);
        // The placed records are sorted, so the first that does not go before this record ends the
        // search for now.
        if (!GoesBefore(read[0], read[1])) break;
        // The flush inside put finds an empty run here, so it reads nothing and the record just
        // parsed stays usable.
        if (int error = put(book.changes[placed[next]])) return error;
      }
    }
    int64_t from = record;
    while (removed < book.removed.size() && book.removed[removed] < record) ++removed;
    // A removed record leaves an empty range, which copy passes over; the run then breaks at the
    // next record.
    if (removed < book.removed.size() && book.removed[removed] == record) from = end;
    // A change that keeps its place is written here, a placed one by the merge; either way the old
    // bytes are skipped.
    if (auto change = book.changeOf.find(record); change != book.changeOf.end()) {
      const RecordChange& made = book.changes[static_cast<size_t>(change->second)];
      if (!made.placed)
        if (int error = put(made)) return error;
      from = end;
    }
    if (int error = copy(from, end)) return error;
    record = end;
  }
  // What is left sorts after the last record or equal to it; in a book without records, all the
  // placed ones are written here.
  for (; next < placed.size(); ++next)
    if (int error = put(book.changes[placed[next]])) return error;
  // A short tail after the last record stays the file's end.
  const int64_t tail = book.recordCount == 0 ? book.headerEnd : book.recordsEnd;
  if (int error = copy(tail, book.file.size)) return error;
  // copy may have left a last run noted but not written; without this flush the new book would
  // lose its end.
  return flush();
}
