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
  file.fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd < 0) FailOn(Reason::kCannotOpenInput, ExportFileName(path), errno);
  struct stat st;
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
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
  if (file.heldAt < 0 || from < file.heldAt || to > heldEnd) {
    const int64_t want = std::min(std::max(to - from, kWindow), file.size - from);
    file.heldAt = -1;
    file.held.resize(static_cast<size_t>(std::max<int64_t>(want, 0)));
    file.held.resize(ReadAt(file, from, file.held.data(), file.held.size()));
    file.heldAt = from;
  }
  const size_t at = static_cast<size_t>(from - file.heldAt);
  const size_t count = std::min(static_cast<size_t>(to - from), file.held.size() - at);
  return {file.held.data() + at, count};
}

}  // namespace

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
  return (hash ^ 0x1F) * 0x100000001b3ULL;
}

// Whether the placed record `a` goes before the record `b` in the merge's
// order; equal headings keep the book's record first.
bool GoesBefore(const PhoneRecord& a, const PhoneRecord& b) {
  if (!SameBytes(a.indexHeading, b.indexHeading)) return CompareText(a.indexHeading, b.indexHeading) < 0;
  return !SameBytes(a.nameHeading, b.nameHeading) && CompareText(a.nameHeading, b.nameHeading) < 0;
}

int WriteSpan(int fd, ByteSpan bytes) { return bytes.empty() ? 0 : WriteAll(fd, bytes.data(), bytes.size()); }

}  // namespace

ByteSpan RecordBytes(const ImportBook& book, uint32_t record) {
  const BookRecord& r = book.records[record];
  return HoldBytes(book.file, r.offset, r.end);
}

void ReadBookRecord(const ImportBook& book, uint32_t record, PhoneRecord& read, Contact& contact) {
  ReadRecordBytes(RecordBytes(book, record), read);
  contact = Contact{};
  ContactOfRecord(read, contact);
  contact.offset = book.records[record].offset;
}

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
  const HeaderVerdict verdict = ReadContacts(files, path, Selection{}, [](const Contact& c, void* to) {
    auto& records = *static_cast<std::vector<BookRecord>*>(to);
    records.push_back(BookRecord{c.offset, 0, HeadingsKey(c.indexHeading, c.nameHeading), 1, -1});
  }, &book.records);
  if (verdict == HeaderVerdict::kTooShort)
    FailRefused(book.path + ": holds no header block, so no record can be written into it");
  const ByteSpan header = HoldBytes(book.file, 0, LengthWidths[RecordKind]);
  const int64_t headerLength = header.size() == LengthWidths[RecordKind] ? DecodeLength(header.data(), RecordKind) : 0;
  book.headerEnd = book.records.empty() ? std::min<int64_t>(book.file.size, headerLength) : book.records.front().offset;
  auto census = std::make_unique<KeyCensus>();
  TakeCensus(files, path, *census);
  auto learner = std::make_unique<HeadingLearner>();
  auto parts = std::make_unique<SharedPartsLearner>();
  PhoneRecord read;
  for (uint32_t i = 0; i < book.records.size(); ++i) {
    BookRecord& r = book.records[i];
    // A whole record (the walk took it) ends where its length says.
    const ByteSpan length = HoldBytes(book.file, r.offset, r.offset + LengthWidths[RecordKind]);
    r.end = std::min(book.file.size, r.offset + DecodeLength(length.data(), RecordKind));
    const ByteSpan bytes = RecordBytes(book, i);
    ReadRecordBytes(bytes, read);
    r.ordinal = NoteRecord(*census, read.wholeHeadings[0], read.wholeHeadings[1], r.offset);
    LearnSharedParts(*parts, bytes);
    ProposeHeadingRules(*learner, read);
  }
  for (uint32_t i = 0; i < book.records.size(); ++i) {
    ReadRecordBytes(RecordBytes(book, i), read);
    CountHeadingRules(*learner, read);
  }
  TakeHeadingRules(*learner, book.rules);
  TakeSharedParts(*parts, book.shared);
  if (!indexAll) return;
  std::vector<uint32_t> all(book.records.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  IndexBookRecords(book, all, decoder);
}

void IndexBookRecords(ImportBook& book, const std::vector<uint32_t>& records, TextDecoder& decoder) {
  book.uids.clear();
  book.names.clear();
  PhoneRecord read;
  Contact contact;
  for (uint32_t i : records) {
    ReadBookRecord(book, i, read, contact);
    book.uids.push_back({book.records[i].key, book.records[i].ordinal, i});
    std::string last(Decode(decoder, contact.fields[kLastNameField]));
    std::string first(Decode(decoder, contact.fields[kFirstNameField]));
    std::string company(Decode(decoder, contact.fields[kCompanyField]));
    const uint64_t key = NameKey(last, first, company, Decode(decoder, contact.nameHeading));
    if (key) book.names.push_back({key, i});
  }
  std::sort(book.uids.begin(), book.uids.end(), [](const auto& a, const auto& b) {
    return a.key != b.key ? a.key < b.key : a.ordinal < b.ordinal;
  });
  std::sort(book.names.begin(), book.names.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
}

int32_t FindByUid(const ImportBook& book, std::string_view uid) {
  // numbrix-BOOK-KKKKKKKKKKKKKKKK[-N], BOOK holding no '-'.
  constexpr std::string_view kLead = "numbrix-";
  if (uid.substr(0, kLead.size()) != kLead) return -1;
  uid.remove_prefix(kLead.size());
  const size_t dash = uid.find('-');
  if (dash == std::string_view::npos || uid.substr(0, dash) != book.book.view()) return -1;
  uid.remove_prefix(dash + 1);
  if (uid.size() < 16) return -1;
  uint64_t key = 0;
  for (char c : uid.substr(0, 16)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return -1;
    key = key << 4 | static_cast<uint64_t>(digit);
  }
  uid.remove_prefix(16);
  uint32_t ordinal = 1;
  if (!uid.empty()) {
    if (uid[0] != '-' || uid.size() < 2 || uid.size() > 10) return -1;
    ordinal = 0;
    for (char c : uid.substr(1)) {
      if (c < '0' || c > '9') return -1;
      ordinal = ordinal * 10 + static_cast<uint32_t>(c - '0');
    }
  }
  auto at = std::lower_bound(book.uids.begin(), book.uids.end(), ImportBook::UidEntry{key, ordinal, 0},
                             [](const auto& a, const auto& b) {
                               return a.key != b.key ? a.key < b.key : a.ordinal < b.ordinal;
                             });
  if (at == book.uids.end() || at->key != key || at->ordinal != ordinal) return -1;
  return static_cast<int32_t>(at->record);
}

int32_t FindByName(const ImportBook& book, uint64_t nameKey) {
  if (!nameKey) return -1;
  auto at = std::lower_bound(book.names.begin(), book.names.end(), nameKey,
                             [](const ImportBook::NameEntry& e, uint64_t k) { return e.name < k; });
  if (at == book.names.end() || at->name != nameKey) return -1;
  if (at + 1 != book.names.end() && (at + 1)->name == nameKey) return -2;
  return static_cast<int32_t>(at->record);
}

bool KeepChange(ImportBook& book, int32_t record, ByteSpan front, ByteSpan rest, bool placed) {
  if (record >= 0 && book.records[record].change >= 0) return false;
  RecordChange change{static_cast<int64_t>(book.arena.size()), static_cast<int64_t>(front.size() + rest.size()),
                      record, placed || record < 0};
  book.arena.insert(book.arena.end(), front.begin(), front.end());
  book.arena.insert(book.arena.end(), rest.begin(), rest.end());
  if (record >= 0) book.records[record].change = static_cast<int32_t>(book.changes.size());
  book.changes.push_back(change);
  return true;
}

ByteSpan ChangeBytes(const ImportBook& book, const RecordChange& change) {
  return {book.arena.data() + change.at, static_cast<size_t>(change.length)};
}

bool RemoveBookRecord(ImportBook& book, uint32_t record) {
  BookRecord& r = book.records[record];
  if (r.change >= 0) return false;
  r.removed = true;
  return true;
}

int WriteImportedBook(const ImportBook& book, int fd) {
  // The placed records, sorted by the merge's order (a stable sort: two of
  // equal headings keep the order the cards came in).
  std::vector<uint32_t> placed;
  for (uint32_t i = 0; i < book.changes.size(); ++i)
    if (book.changes[i].placed) placed.push_back(i);
  auto read = std::make_unique<PhoneRecord[]>(2);
  auto headings = [&](uint32_t change, PhoneRecord& r) { ReadRecordBytes(ChangeBytes(book, book.changes[change]), r); };
  std::stable_sort(placed.begin(), placed.end(), [&](uint32_t a, uint32_t b) {
    headings(a, read[0]);
    headings(b, read[1]);
    return GoesBefore(read[0], read[1]);
  });
  // The old file's bytes go out in runs as long as they stand together.
  int64_t runFrom = 0, runTo = 0;
  auto flush = [&] {
    const int error = CopyBookBytes(book.file, runFrom, runTo, fd);
    runFrom = runTo;
    return error;
  };
  auto copy = [&](int64_t from, int64_t to) {
    if (from >= to) return 0;
    if (from != runTo) {
      if (int error = flush()) return error;
      runFrom = from;
    }
    runTo = to;
    return 0;
  };
  auto put = [&](const RecordChange& change) {
    if (int error = flush()) return error;
    return WriteSpan(fd, ChangeBytes(book, change));
  };
  if (int error = copy(0, book.headerEnd)) return error;
  size_t next = 0;
  for (uint32_t i = 0; i < book.records.size(); ++i) {
    const BookRecord& r = book.records[i];
    const int64_t upTo = i + 1 < book.records.size() ? book.records[i + 1].offset : r.end;
    if (next < placed.size()) {
      // Written out first: the copy's reads would move the record's bytes.
      if (int error = flush()) return error;
      ReadRecordBytes(RecordBytes(book, i), read[1]);
      for (; next < placed.size(); ++next) {
        headings(placed[next], read[0]);
        if (!GoesBefore(read[0], read[1])) break;
        if (int error = put(book.changes[placed[next]])) return error;
      }
    }
    int64_t from = r.offset;
    if (r.removed) from = std::min(r.end, upTo);
    if (r.change >= 0) {
      const RecordChange& change = book.changes[r.change];
      if (!change.placed)
        if (int error = put(change)) return error;
      from = std::min(r.end, upTo);  // what lies between it and the next record stays
    }
    if (int error = copy(from, upTo)) return error;
  }
  for (; next < placed.size(); ++next)
    if (int error = put(book.changes[placed[next]])) return error;
  // A short tail after the last record stays the file's end.
  const int64_t tail = book.records.empty() ? book.headerEnd : book.records.back().end;
  if (int error = copy(tail, book.file.size)) return error;
  return flush();
}
