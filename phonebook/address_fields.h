// The address item's content decoded into its 24 fields, each a span of
// the content itself, uncut.
#pragma once

#include <cstdint>
#include <span>

#include "phonebook/format.h"

using FieldSpan = std::span<const uint8_t>;

// `content` is the item after its 2-byte length field. content[0] is the
// lead byte; then entries of tag, text, zero byte. Tags 1 to 24 are kept, a
// later tag replacing an earlier one (an empty entry too); other tags are
// skipped. A last text without its zero byte ends at the end of the content.
// Fields with no entry are empty.
void SplitAddressFields(std::span<const uint8_t> content, FieldSpan (&fields)[kFieldCount + 1]);
