// The one loop that writes a whole block to a descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes all `count` bytes to `fd`, again after a signal interrupts it;
// returns 0 or an errno value (ENOSPC for a write that moves nothing).
int WriteAll(int fd, const uint8_t* bytes, size_t count);
