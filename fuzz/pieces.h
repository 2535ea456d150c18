// What the readers' fuzz targets share: an input handed to a stream
// reader in pieces of a chosen size, and a check that stops the run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

struct Pieces {
  const uint8_t* data;
  size_t size, at, piece;
};

// A reader's fill function over Pieces: at most `piece` bytes a call.
inline size_t Fill(void* target, uint8_t* into, size_t room) {
  Pieces& p = *static_cast<Pieces*>(target);
  size_t n = std::min({room, p.piece, p.size - p.at});
  std::memcpy(into, p.data + p.at, n);
  p.at += n;
  return n;
}

inline void Check(bool ok) {
  if (!ok) std::abort();
}
