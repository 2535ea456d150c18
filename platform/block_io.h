// The loops that move a whole block to or from a descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes all `count` bytes to `fd`, again after a signal interrupts it;
// returns 0 or an errno value (ENOSPC for a write that moves nothing).
int WriteAll(int fd, const uint8_t* bytes, size_t count);

// Reads up to `count` bytes from `fd` into `bytes`, stopping early only at
// the end of the file; `got` is what was read. Returns 0 or an errno value.
int ReadAll(int fd, uint8_t* bytes, size_t count, size_t& got);
