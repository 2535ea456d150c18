// States made in memory for the sync's tests and fuzz target: entries given
// as texts, written with WriteState, read through a source over the bytes.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "sync/digest.h"
#include "sync/state_index.h"

struct TestEntry {
  uint64_t key, check, card, fields;
  uint32_t ordinal;
  std::string name, uid;
};

inline StateHead TestHead(std::string_view book = "PHONE.ADR", uint8_t identity = 7) {
  StateHead head{};
  for (size_t i = 0; i < sizeof head.identity; ++i) head.identity[i] = static_cast<uint8_t>(identity + i);
  std::memcpy(head.book, book.data(), book.size());
  head.bookLength = book.size();
  return head;
}

inline ByteSpan TextBytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// nullptr and the bytes in `out`, or WriteState's refusal.
inline const char* MakeState(const StateHead& head, const std::vector<TestEntry>& entries, std::string& out) {
  out.clear();
  StateSink sink{[](const uint8_t* b, size_t n, void* c) { static_cast<std::string*>(c)->append((const char*)b, n); },
                 &out};
  return WriteState(head, entries.size(), [](size_t i, StateEntry& e, void* c) {
    const TestEntry& t = (*static_cast<const std::vector<TestEntry>*>(c))[i];
    e = {t.key, t.check, t.card, t.fields, t.ordinal, TextBytes(t.name), TextBytes(t.uid)};
    return true;
  }, const_cast<std::vector<TestEntry>*>(&entries), sink);
}

inline StateSource SourceOver(const std::string& bytes) {
  return {[](uint64_t offset, uint8_t* into, size_t count, void* c) {
            const std::string& b = *static_cast<const std::string*>(c);
            if (offset > b.size() || count > b.size() - offset) return false;
            std::memcpy(into, b.data() + offset, count);
            return true;
          },
          const_cast<std::string*>(&bytes), bytes.size()};
}

// The checksum made again after a test changed the bytes before it.
inline void Reseal(std::string& bytes) {
  const ByteSpan body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() - 8);
  uint64_t sum = FinishHash(MixBytes(kStateSeed, body));
  for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<char>(sum >> (8 * i));
}
