// The sync state reader over arbitrary bytes, as they are and with their
// checksum made right (so that the rules behind it are reached too). A
// state it takes must be one the writer makes: each entry reads back,
// every card and record finds its entry, and the entries written again
// give the very same bytes.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sync/digest.h"
#include "sync/state_index.h"

namespace {

struct Bytes {
  const uint8_t* data;
  size_t size;
};

bool ReadAt(uint64_t offset, uint8_t* into, size_t count, void* context) {
  const Bytes& b = *static_cast<const Bytes*>(context);
  if (offset > b.size || count > b.size - offset) return false;
  std::memcpy(into, b.data + offset, count);
  return true;
}

struct Again {
  const StateIndex* index;
  uint8_t texts[2 * kStateTextMax];
};

void Check(bool ok) {
  if (!ok) std::abort();
}

void TryState(const uint8_t* data, size_t size) {
  static auto buffer = std::make_unique<StateReadBuffer>();
  static StateIndex index;
  Bytes bytes{data, size};
  char why[160];
  if (LoadState({ReadAt, &bytes, size}, index, *buffer, why)) return;

  std::string written;
  Again again{&index, {}};
  const char* wrong = WriteState(
      index.head, index.entries,
      [](size_t i, StateEntry& e, void* c) {
        Again& a = *static_cast<Again*>(c);
        return ReadSlot(*a.index, i, e, a.texts);
      },
      &again,
      {[](const uint8_t* b, size_t n, void* c) { static_cast<std::string*>(c)->append((const char*)b, n); },
       &written});
  Check(wrong == nullptr && written.size() == size && std::memcmp(written.data(), data, size) == 0);

  for (size_t i = 0; i < index.entries; ++i) {
    StateEntry e;
    uint8_t texts[2 * kStateTextMax];
    Check(ReadSlot(index, i, e, texts));
    Check(NoteCard(index, e.fileName, e.cardDigest ^ (i & 1)) != kNoSlot);
    Check(ClaimRecord(index, e.key, e.check) != kNoSlot);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TryState(data, size);
  if (size < kStateHeadBytes + 8 || size > (1 << 20)) return 0;
  static uint8_t sealed[1 << 20];
  std::memcpy(sealed, data, size);
  uint64_t sum = FinishHash(MixBytes(kStateSeed, ByteSpan(sealed, size - 8)));
  for (int i = 0; i < 8; ++i) sealed[size - 8 + i] = static_cast<uint8_t>(sum >> (8 * i));
  TryState(sealed, size);
  return 0;
}
