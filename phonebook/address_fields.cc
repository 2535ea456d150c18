#include "phonebook/address_fields.h"

#include <cstring>

void SplitAddressFields(std::span<const uint8_t> content, FieldSpan (&fields)[kFieldCount + 1]) {
  for (FieldSpan& field : fields) field = {};
  const size_t size = content.size();
  const uint8_t* bytes = content.data();
  unsigned tag = size > 1 ? bytes[1] : 0;
  size_t k = 2;
  while (k < size) {
    const void* zero = std::memchr(bytes + k, 0, size - k);
    size_t end = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : size;
    if (tag >= 1 && tag <= kFieldCount) fields[tag] = content.subspan(k, end - k);
    tag = end + 1 < size ? bytes[end + 1] : 0;
    k = end + 2;
  }
}
