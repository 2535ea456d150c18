/*
 * Turns a sync state into bytes and back, and holds the rules both directions apply to names,
 * UIDs, header and entries. WriteState walks the entries once to check and measure them, then
 * twice more to send fixed parts and texts through a hashing buffer, and ends with the checksum.
 * For reading, the Check functions and TakeEntryTexts vet bytes already fetched, and
 * ReadStateEntry uses them to fetch one entry again by number.
 */
#include "sync/state_file.h"

#include <cstring>

#include "sync/digest.h"

namespace {

constexpr uint8_t kMagic[8] = {'N', 'B', 'X', 'S', 'T', 'A', 'T', 'E'};

// Lowest byte first, whatever the host's order. Bits beyond the given bytes are dropped, so the
// value must fit: 0x1234 in 2 bytes becomes 34 12.
void Put(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The writer's buffer: the checksum is mixed a full buffer (a multiple of
// 8 bytes) at a time, as the reader mixes its blocks, so both agree on it.
struct Writer {
  StateSink sink;
  uint64_t hash = kStateSeed;
  uint8_t buffer[1 << 14];
  size_t used = 0;
};

void Drain(Writer& w) {
  w.hash = MixBytes(w.hash, ByteSpan(w.buffer, w.used));
  w.sink.write(w.buffer, w.used, w.sink.context);
  w.used = 0;
}

void Write(Writer& w, ByteSpan bytes) {
  while (!bytes.empty()) {
    // A piece may straddle two buffers: the header and 339 entries fill 96 + 339 * 48 = 16,368
    // bytes, so the next entry puts 16 bytes before the drain and 32 after it.
    size_t n = std::min(bytes.size(), sizeof w.buffer - w.used);
    std::memcpy(w.buffer + w.used, bytes.data(), n);
    w.used += n;
    bytes = bytes.subspan(n);
    if (w.used == sizeof w.buffer) Drain(w);
  }
}

// The check takes no part, so headings that collide on a key share one run of ordinals. Of two
// equal pairs neither comes before the other, which is how WriteState refuses duplicates.
bool Before(const StateEntry& a, const StateEntry& b) {
  if (a.key != b.key) return a.key < b.key;
  return a.ordinal < b.ordinal;
}

const char* CheckBook(const char* book, size_t length) {
  if (length == 0 || length > kStateBookMax) return "the book's name is empty or longer than 48 bytes";
  for (size_t i = 0; i < length; ++i) {
    char c = book[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
      return "the book's name has a byte other than A-Z, 0-9, '.' and '_'";
  }
  return nullptr;
}

// The length of the file name as stored: none when the UID gives it.
size_t StoredNameLength(const StateEntry& e) { return NameFollowsUid(e.fileName, e.uid) ? 0 : e.fileName.size(); }

void PutEntry(uint8_t* at, const StateEntry& e, uint64_t textOffset) {
  // The caller's buffer still holds the header or the previous entry, and nothing below sets bytes
  // 44 to 47, where the reader demands zeros.
  std::memset(at, 0, kStateEntryBytes);
  Put(at, e.key, 8);
  Put(at + 8, e.check, 8);
  Put(at + 16, e.cardDigest, 8);
  Put(at + 24, e.fieldsDigest, 8);
  Put(at + 32, e.ordinal, 4);
  Put(at + 36, textOffset, 4);
  Put(at + 40, StoredNameLength(e), 2);
  Put(at + 42, e.uid.size(), 2);
}

}  // namespace

uint64_t StateGet(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

uint64_t StateHashSeed(const StateHead& head) { return StateGet(head.identity, 8); }

const char* CheckFileName(ByteSpan name) {
  if (name.empty() || name.size() > kStateTextMax) return "a card's file name is empty or longer than 255 bytes";
  if (name[0] == '.') return "a card's file name begins with '.'";
  for (uint8_t b : name)
    if (b == '/' || b < 0x20 || b == 0x7F) return "a card's file name has a '/' or a control byte";
  return nullptr;
}

const char* CheckUid(ByteSpan uid) {
  if (uid.empty() || uid.size() > kStateTextMax) return "a UID is empty or longer than 255 bytes";
  for (uint8_t b : uid)
    if (b < 0x20 || b == 0x7F) return "a UID has a control byte";
  return nullptr;
}

bool NameFollowsUid(ByteSpan name, ByteSpan uid) {
  return name.size() == uid.size() + 4 && SameBytes(name.first(uid.size()), uid) &&
         std::memcmp(name.data() + uid.size(), ".vcf", 4) == 0;
}

// The stored bytes must number at least nameLength. The spans set in the entry point into the
// texts buffer, so they last only until it is reused or gone.
const char* TakeEntryTexts(ByteSpan stored, size_t nameLength, uint8_t* texts, StateEntry& entry) {
  const ByteSpan uid = stored.subspan(nameLength);
  if (const char* wrong = CheckUid(uid)) return wrong;
  std::memcpy(texts + kStateTextMax, uid.data(), uid.size());
  entry.uid = ByteSpan(texts + kStateTextMax, uid.size());
  if (nameLength == 0) {
    std::memcpy(texts, uid.data(), uid.size());
    // The room for this rests on CheckStateEntry, which allows a UID of at most 251 bytes here:
    // 251 + 4 = 255 ends just where the UID's own copy begins.
    std::memcpy(texts + uid.size(), ".vcf", 4);
    entry.fileName = ByteSpan(texts, uid.size() + 4);
  } else {
    std::memcpy(texts, stored.data(), nameLength);
    entry.fileName = ByteSpan(texts, nameLength);
    if (NameFollowsUid(entry.fileName, entry.uid)) return "a card's file name is stored though its UID gives it";
  }
  // Needed for a name made from the UID too: CheckUid lets through a '/' or a leading '.', which a
  // file name may not have.
  return CheckFileName(entry.fileName);
}

const char* CheckStateHead(const uint8_t* at, StateHead& head, uint32_t& entries, uint64_t& textBytes) {
  if (std::memcmp(at, kMagic, 8) != 0) return "not a sync state";
  if (StateGet(at + 8, 4) != 1) return "a sync state of another version";
  entries = static_cast<uint32_t>(StateGet(at + 12, 4));
  if (entries > kStateEntriesMax) return "more entries than a sync state may have";
  textBytes = StateGet(at + 16, 8);
  std::memcpy(head.identity, at + 24, 16);
  head.bookLength = at[40];
  std::memcpy(head.book, at + 41, kStateBookMax);
  // Must come before the padding loop, which starts from the length: a 7-byte name has zeros due
  // from byte 48 to 95.
  if (const char* wrong = CheckBook(head.book, head.bookLength)) return wrong;
  for (size_t i = 41 + head.bookLength; i < kStateHeadBytes; ++i)
    if (at[i] != 0) return "the header's padding is not zeros";
  return nullptr;
}

const char* CheckStateEntry(const uint8_t* at, StateEntry& entry, uint64_t& textOffset, size_t& nameLength,
                            size_t& uidLength) {
  entry.key = StateGet(at, 8);
  entry.check = StateGet(at + 8, 8);
  entry.cardDigest = StateGet(at + 16, 8);
  entry.fieldsDigest = StateGet(at + 24, 8);
  entry.ordinal = static_cast<uint32_t>(StateGet(at + 32, 4));
  textOffset = StateGet(at + 36, 4);
  nameLength = static_cast<size_t>(StateGet(at + 40, 2));
  uidLength = static_cast<size_t>(StateGet(at + 42, 2));
  if (entry.ordinal == 0) return "an entry's ordinal is 0";
  if (nameLength > kStateTextMax || uidLength == 0 || uidLength > kStateTextMax)
    return "an entry's text is empty or longer than 255 bytes";
  if (nameLength == 0 && uidLength + 4 > kStateTextMax) return "a UID too long to name its card";
  if (StateGet(at + 44, 4) != 0) return "an entry's padding is not zeros";
  return nullptr;
}

bool StateEntryBefore(const StateEntry& a, const StateEntry& b) { return Before(a, b); }

// Asks for each entry three times, and the answers must agree. Refusals up to the size check come
// before any byte reaches the sink; later ones leave part of a state in it.
const char* WriteState(const StateHead& head, size_t count, StateEntryAt entryAt, void* context, StateSink sink) {
  if (const char* wrong = CheckBook(head.book, head.bookLength)) return wrong;
  if (count > kStateEntriesMax) return "more entries than a sync state may have";
  // The fixed parts first, checked as the reader checks them; the texts'
  // total goes into the header, so the header is made after them.
  uint64_t texts = 0;
  StateEntry last{}, e{};
  for (size_t i = 0; i < count; ++i) {
    if (!entryAt(i, e, context)) return "an entry could not be had";
    if (const char* wrong = CheckUid(e.uid)) return wrong;
    if (const char* wrong = CheckFileName(e.fileName)) return wrong;
    if (e.ordinal == 0) return "an entry's ordinal is 0";
    if (i > 0 && !Before(last, e)) return "the entries are not in ascending order";
    last = e;
    // Only the key and ordinal are compared, and the texts may lie in memory that the next entryAt
    // call fills anew.
    last.fileName = last.uid = {};
    texts += StoredNameLength(e) + e.uid.size();
  }
  // Staying within 1 GiB also keeps each text offset within the 4 bytes an entry has for it.
  if (kStateHeadBytes + count * kStateEntryBytes + texts + 8 > kStateBytesMax)
    return "the state would be larger than a sync state may be";
  Writer w;
  w.sink = sink;
  uint8_t at[kStateHeadBytes] = {};
  std::memcpy(at, kMagic, 8);
  Put(at + 8, 1, 4);
  Put(at + 12, count, 4);
  Put(at + 16, texts, 8);
  std::memcpy(at + 24, head.identity, 16);
  at[40] = static_cast<uint8_t>(head.bookLength);
  std::memcpy(at + 41, head.book, head.bookLength);
  Write(w, ByteSpan(at, kStateHeadBytes));
  uint64_t offset = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!entryAt(i, e, context)) return "an entry could not be had";
    PutEntry(at, e, offset);
    offset += StoredNameLength(e) + e.uid.size();
    Write(w, ByteSpan(at, kStateEntryBytes));
  }
  for (size_t i = 0; i < count; ++i) {
    if (!entryAt(i, e, context)) return "an entry could not be had";
    Write(w, e.fileName.first(StoredNameLength(e)));
    Write(w, e.uid);
  }
  if (offset != texts) return "an entry's texts changed while it was written";
  // The tail in the buffer is not hashed until this drain. The checksum then goes straight to the
  // sink, as it covers only the bytes before it.
  Drain(w);
  Put(at, FinishHash(w.hash), 8);
  w.sink.write(at, 8, w.sink.context);
  return nullptr;
}

bool ReadStateEntry(const StateSource& source, uint32_t entries, size_t i, StateEntry& entry, uint8_t* texts) {
  uint8_t at[kStateEntryBytes], stored[2 * kStateTextMax];
  uint64_t offset = 0;
  size_t nameLength = 0, uidLength = 0;
  if (i >= entries || !source.readAt(kStateHeadBytes + i * kStateEntryBytes, at, sizeof at, source.context) ||
      CheckStateEntry(at, entry, offset, nameLength, uidLength))
    return false;
  // Offsets count from the start of the text section: with 3 entries and offset 20, the texts lie
  // at 96 + 144 + 20 = 260. They fit the local buffer because CheckStateEntry holds both lengths
  // to 255.
  const uint64_t textsAt = kStateHeadBytes + uint64_t{entries} * kStateEntryBytes + offset;
  const size_t count = nameLength + uidLength;
  if (textsAt + count > source.size || !source.readAt(textsAt, stored, count, source.context)) return false;
  return TakeEntryTexts(ByteSpan(stored, count), nameLength, texts, entry) == nullptr;
}
