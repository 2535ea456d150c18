// The export's output: a fixed buffer that a drain empties when it fills,
// so a record of any size goes out in large blocks with few system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

struct ByteOut {
  uint8_t* data = nullptr;
  size_t capacity = 0;
  size_t used = 0;
  // Writes data[0..used) wherever the output goes and sets used to 0; a
  // failure is thrown by the drain itself.
  void (*drain)(ByteOut& out) = nullptr;
  void* target = nullptr;  // the drain's own state
};

void PutLarge(ByteOut& out, const uint8_t* bytes, size_t count);

inline void Put(ByteOut& out, const uint8_t* bytes, size_t count) {
  if (out.used + count > out.capacity) {
    PutLarge(out, bytes, count);
    return;
  }
  // An empty text may have no bytes at all (a null pointer), which memcpy
  // must not be given.
  if (count == 0) return;
  std::memcpy(out.data + out.used, bytes, count);
  out.used += count;
}
inline void Put(ByteOut& out, std::string_view text) {
  Put(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
inline void PutByte(ByteOut& out, uint8_t byte) {
  if (out.used == out.capacity) out.drain(out);
  out.data[out.used++] = byte;
}
void PutNumber(ByteOut& out, int64_t number);
inline void Flush(ByteOut& out) {
  if (out.used > 0) out.drain(out);
}
