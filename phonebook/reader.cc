#include "phonebook/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/failure.h"

void OpenPhonebookInput(FileSystem& files, const FileName& name, PhonebookFile& file) {
  if (FileAttributes(files, name.typed) & kDirectoryAttribute) FailOn(Reason::kCannotOpenInput, name, EISDIR);
  // Inputs are only read, so a read-only phonebook opens like any other.
  int error = OpenExisting(files, file, name.typed);
  if (error == kNotRegularFile) FailOn(Reason::kInputNotRegular, name);
  if (error != 0) FailOn(Reason::kCannotOpenInput, name, error);
}

int32_t DecodeLength(const uint8_t* bytes, LengthKind kind) {
  if (kind == ItemKind) return bytes[0] | bytes[1] << 8;
  uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int32_t>(value);
}

int32_t ReadLength(PhonebookFile& file, LengthKind kind) {
  uint8_t bytes[4] = {};
  if (!TryRead(file, bytes, LengthWidths[kind])) return 0;
  return DecodeLength(bytes, kind);
}

bool ItemFits(int64_t start, int32_t length, int64_t recordEnd) {
  return length >= LengthWidths[ItemKind] && start + length <= recordEnd - kTrailerLength;
}

namespace {

// A record read in order through its bytes, as a sequential reader of the
// file would: `at` is the offset reached in the record, and a read past
// the bytes held is a read past the end of the file, which gives nothing
// and leaves the reader at the end.
struct RecordBytes {
  const uint8_t* bytes;
  int64_t held;
  int64_t position, fileSize, recordEnd;  // the record's place in the file
  int64_t at = LengthWidths[RecordKind];
  // The damage rule, judged on the way: each item length the file holds
  // must lie inside the record. A file that ends inside a length field, or
  // right after an empty one, ends the judging.
  bool fits = true, judged = false;

  // An item length field; false (the reader at the end) when it is cut.
  bool Length(int32_t& length) {
    if (at + LengthWidths[ItemKind] > held) {
      at = std::max(at, held);
      judged = true;
      return false;
    }
    length = DecodeLength(bytes + at, ItemKind);
    if (!judged) Judge(length);
    at += LengthWidths[ItemKind];
    return true;
  }

  void Judge(int32_t length) {
    const int64_t start = position + at;
    if (start >= fileSize || (length == 0 && start + LengthWidths[ItemKind] >= fileSize)) {
      judged = true;
    } else if (!ItemFits(start, length, recordEnd)) {
      fits = false;
      judged = true;
    }
  }

  // A heading's first 255 bytes, when the file holds them, and its text
  // whole, when the file holds that; the reader moves past the whole item.
  ByteSpan Heading(ByteSpan& whole) {
    whole = {};
    int32_t length = 0;
    if (!Length(length)) return {};
    int64_t content = length - LengthWidths[ItemKind];
    if (content <= 0) return {};
    int64_t take = std::min<int64_t>(content, kShortStringMax);
    if (at + take > held) {
      at = std::max(at, held);
      return {};
    }
    ByteSpan text{bytes + at, static_cast<size_t>(take)};
    if (at + content <= held) whole = ByteSpan{bytes + at, static_cast<size_t>(content)};
    at += content;
    return text;
  }
};

// The bytes of the record at the position that hold its items whole: a
// first look, widened item by item only as far as the items reach, so the
// bytes a record holds past its items are never needed in the buffer.
constexpr int64_t kFirstLook = 4096;

ByteSpan ItemsInView(PhonebookFile& file, int32_t recordLen, ByteSpan view) {
  const int64_t limit = std::clamp<int64_t>(recordLen, 0, kMaxView);
  int64_t need = LengthWidths[RecordKind];
  for (int item = 0; item < kItemsPerRecord; ++item) {
    if (need + LengthWidths[ItemKind] > limit) break;
    if (need + LengthWidths[ItemKind] > static_cast<int64_t>(view.size())) {
      view = PeekBytes(file, need + LengthWidths[ItemKind]);
      if (need + LengthWidths[ItemKind] > static_cast<int64_t>(view.size())) break;
    }
    int32_t length = DecodeLength(view.data() + need, ItemKind);
    if (length < LengthWidths[ItemKind]) {
      need += LengthWidths[ItemKind];  // held, so the damage rule sees it
      break;
    }
    need = std::min(need + length, limit);
  }
  if (need > static_cast<int64_t>(view.size())) return PeekBytes(file, need);
  return view.first(static_cast<size_t>(need));
}

}  // namespace

int64_t ParseRecord(ByteSpan bytes, int64_t position, int64_t fileSize, PhoneRecord& record) {
  RecordBytes r{bytes.data(), static_cast<int64_t>(bytes.size()), position, fileSize, record.recordEnd};
  record.indexHeading = r.Heading(record.wholeHeadings[0]);
  record.nameHeading = r.Heading(record.wholeHeadings[1]);
  record.phoneHeading = r.Heading(record.wholeHeadings[2]);
  // Item 4 is stepped over by its length; a cut length steps nowhere.
  int64_t item4 = r.at;
  int32_t length = 0;
  r.at = r.Length(length) ? item4 + length : item4;
  record.notePos = position + r.at;
  int64_t note = r.at;
  record.noteLen = r.Length(length) ? length : 0;
  r.at = note + record.noteLen;
  record.noteItem = {};
  if (record.noteLen > 0 && note + record.noteLen <= r.held)
    record.noteItem = ByteSpan{r.bytes + note, static_cast<size_t>(record.noteLen)};
  // The address item counts only whole.
  record.addressItem = {};
  record.fieldsDecoded = false;
  if (r.Length(length) && length > LengthWidths[ItemKind]) {
    int64_t content = length - LengthWidths[ItemKind];
    if (r.at + content <= r.held) {
      record.addressItem = ByteSpan{r.bytes + r.at, static_cast<size_t>(content)};
      r.at += content;
    } else {
      r.at = std::max(r.at, r.held);
    }
  }
  record.itemsFit = r.fits;
  return r.at;
}

void ReadRecord(PhonebookFile& file, PhoneRecord& record, uint32_t& counter) try {
  const int64_t start = FilePosition(file);
  ByteSpan view = PeekBytes(file, kFirstLook);
  record.recordPos = start;
  if (view.size() < static_cast<size_t>(LengthWidths[RecordKind])) {
    record.recordLen = 0;
    record.recordEnd = start;
    Seek(file, start + static_cast<int64_t>(view.size()));
    return;
  }
  record.recordLen = DecodeLength(view.data(), RecordKind);
  record.recordEnd = start + record.recordLen;
  if (record.recordLen == 0) {
    Seek(file, start + LengthWidths[RecordKind]);
    return;
  }
  ++counter;
  view = ItemsInView(file, record.recordLen, view);
  Seek(file, start + ParseRecord(view, start, FileSize(file), record));
} catch (Failure& failure) {
  NameRoutine(failure, "ReadRecord");
  throw;
}

void DecodeAddressContent(ByteSpan bytes, ByteSpan (&fields)[kFieldCount + 1]) {
  for (ByteSpan& field : fields) field = {};
  // bytes[0] is the lead byte, bytes[1] the first tag. Each entry is taken
  // as it comes, so a tag met twice keeps its later text; a last text
  // without its zero byte, even of one byte, ends at the end of the content.
  const uint8_t* content = bytes.data();
  const size_t size = bytes.size();
  if (size < 2) return;
  unsigned tag = content[1];
  size_t text = 2;
  while (text < size) {
    // memchr beats a hand-made 64-byte zero mask here: 76-100 ns a record
    // against 100-129 ns (bench/fast_path_bench.cc, BM_DecodeAddress).
    const void* hit = std::memchr(content + text, 0, size - text);
    size_t zero = hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - content) : size;
    if (tag >= 1 && tag <= kFieldCount) fields[tag] = ByteSpan{content + text, zero - text};
    if (size - zero <= 1) break;  // no tag after the zero byte
    tag = content[zero + 1];
    text = zero + 2;
  }
}

void DecodeFields(const PhoneRecord& record) {
  DecodeAddressContent(record.addressItem, record.fields);
  record.fieldsDecoded = true;
}
