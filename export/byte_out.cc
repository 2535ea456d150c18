#include "export/byte_out.h"

#include <cstdio>

void PutLarge(ByteOut& out, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    if (out.used == out.capacity) out.drain(out);
    size_t room = out.capacity - out.used;
    size_t n = count < room ? count : room;
    std::memcpy(out.data + out.used, bytes, n);
    out.used += n;
    bytes += n;
    count -= n;
  }
}

void PutNumber(ByteOut& out, int64_t number) {
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
  Put(out, std::string_view(digits, static_cast<size_t>(n)));
}
