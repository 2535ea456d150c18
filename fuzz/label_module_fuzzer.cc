// The check of the label renderer's module over arbitrary bytes: the first
// 64 as its ELF header, the rest as its table of segments, in a file as
// long as the input or, by its last byte, shorter or longer.
#include <algorithm>

#include "driver/label_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t head = std::min<size_t>(size, 64);
  const uint64_t fileSize = size == 0 ? 0 : size + static_cast<uint64_t>(data[size - 1]) * 977 - 977 * 128;
  ModuleImageFault(data, head, data + head, size - head, fileSize);
  return 0;
}
