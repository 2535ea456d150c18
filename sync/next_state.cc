#include "sync/next_state.h"

#include <algorithm>
#include <cstring>

#include "sync/record_uid.h"

namespace {

// The old state read in order through two blocks: one for the fixed
// parts, one for the texts, so that neither sweep throws the other's away.
struct Sweep {
  StateSource source{};
  uint64_t textsAt = 0;
  uint8_t* blocks[2] = {nullptr, nullptr};
  uint64_t blockAt[2] = {0, 0};
  size_t have[2] = {0, 0};
};

bool SweepRead(uint64_t offset, uint8_t* into, size_t count, void* context) {
  Sweep& s = *static_cast<Sweep*>(context);
  const int b = offset >= s.textsAt;
  if (offset < s.blockAt[b] || offset + count > s.blockAt[b] + s.have[b]) {
    if (offset > s.source.size) return false;
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof(NextStateBuffers::fixed), s.source.size - offset));
    if (want < count || !s.source.readAt(offset, s.blocks[b], want, s.source.context)) return false;
    s.blockAt[b] = offset;
    s.have[b] = want;
  }
  std::memcpy(into, s.blocks[b] + (offset - s.blockAt[b]), count);
  return true;
}

struct Merge {
  const StateIndex* old = nullptr;
  const std::vector<FreshEntry>* fresh = nullptr;
  AdoptedTexts adopted{};
  Sweep sweep{};
  StateSource swept{};
  size_t j = 0, k = 0;  // the next old slot and fresh entry
  uint8_t texts[2 * kStateTextMax];
  char name[sizeof(SyncUid::text) + 4];
  SyncUid uid;
  bool failed = false;
};

// The old entry `j` with the digests the run left it.
bool OldEntry(Merge& m, size_t j, StateEntry& e) {
  if (!ReadStateEntry(m.swept, m.old->entries, j, e, m.texts)) return false;
  e.cardDigest = m.old->cards[j] & kDigestBits;
  e.fieldsDigest = m.old->fields[j];
  return true;
}

bool FreshTexts(Merge& m, const FreshEntry& f, StateEntry& e) {
  e = {f.key, f.check, f.cardDigest & kDigestBits, f.fieldsDigest, f.ordinal, {}, {}};
  if (f.adopted) return m.adopted.texts && m.adopted.texts(f, e.fileName, e.uid, m.adopted.context);
  m.uid = MakeSyncUid(std::string_view(m.old->head.book, m.old->head.bookLength), f.key, f.ordinal);
  std::memcpy(m.name, m.uid.text, m.uid.length);
  std::memcpy(m.name + m.uid.length, ".vcf", 4);
  e.uid = ByteSpan(reinterpret_cast<const uint8_t*>(m.uid.text), m.uid.length);
  e.fileName = ByteSpan(reinterpret_cast<const uint8_t*>(m.name), m.uid.length + 4);
  return true;
}

bool EntryAt(size_t i, StateEntry& e, void* context) {
  Merge& m = *static_cast<Merge*>(context);
  if (i == 0) m.j = m.k = 0;  // the writer's second sweep
  while (m.j < m.old->entries && m.old->cards[m.j] & kMarkDropped) ++m.j;
  const bool haveOld = m.j < m.old->entries, haveFresh = m.k < m.fresh->size();
  if (haveOld) {
    if (!OldEntry(m, m.j, e)) return m.failed = true, false;
    const FreshEntry* f = haveFresh ? &(*m.fresh)[m.k] : nullptr;
    if (!f || e.key < f->key || (e.key == f->key && e.ordinal < f->ordinal)) return ++m.j, true;
  }
  if (!haveFresh) return false;
  return FreshTexts(m, (*m.fresh)[m.k++], e);
}

size_t CellOf(uint64_t key, size_t cells) { return static_cast<size_t>((key * 0x9e3779b97f4a7c15ull) >> 20) & (cells - 1); }

// The cell of `key`'s latest entry, or the empty cell where it would go.
size_t FindCell(const FreshLedger& ledger, uint64_t key) {
  const size_t cells = ledger.latest.size();
  size_t at = CellOf(key, cells);
  while (ledger.latest[at] && ledger.entries[ledger.latest[at] - 1].key != key) at = (at + 1) & (cells - 1);
  return at;
}

void Grow(FreshLedger& ledger) {
  std::vector<uint32_t> old = std::move(ledger.latest);
  ledger.latest.assign(old.empty() ? 64 : old.size() * 2, 0);
  for (uint32_t place : old)
    if (place) ledger.latest[FindCell(ledger, ledger.entries[place - 1].key)] = place;
}

}  // namespace

uint32_t AddFresh(FreshLedger& ledger, const StateIndex& old, FreshEntry entry) {
  if ((ledger.entries.size() + 1) * 2 > ledger.latest.size()) Grow(ledger);
  size_t cell = FindCell(ledger, entry.key);
  entry.ordinal = ledger.latest[cell] ? ledger.entries[ledger.latest[cell] - 1].ordinal + 1 : NextOrdinal(old, entry.key, 0);
  ledger.entries.push_back(entry);
  ledger.latest[cell] = static_cast<uint32_t>(ledger.entries.size());
  return entry.ordinal;
}

const char* WriteNextState(const StateIndex& old, std::vector<FreshEntry>& fresh, AdoptedTexts adopted,
                           StateSink sink, NextStateBuffers& buffers) {
  std::sort(fresh.begin(), fresh.end(), [](const FreshEntry& a, const FreshEntry& b) {
    return a.key != b.key ? a.key < b.key : a.ordinal < b.ordinal;
  });
  size_t kept = 0;
  for (size_t j = 0; j < old.entries; ++j) kept += !(old.cards[j] & kMarkDropped);
  Merge m;
  m.old = &old;
  m.fresh = &fresh;
  m.adopted = adopted;
  m.sweep.source = old.source;
  m.sweep.textsAt = kStateHeadBytes + uint64_t{old.entries} * kStateEntryBytes;
  m.sweep.blocks[0] = buffers.fixed;
  m.sweep.blocks[1] = buffers.texts;
  m.swept = {SweepRead, &m.sweep, old.source.size};
  const char* wrong = WriteState(old.head, kept + fresh.size(), EntryAt, &m, sink);
  return m.failed ? "the old state could not be read again" : wrong;
}
