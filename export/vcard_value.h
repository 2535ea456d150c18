// The reader's value decoding: quoted-printable, the character set, and
// the split into components and items with the text escapes undone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "export/vcard_reader.h"

// Decodes quoted-printable in place and returns the new length; an '='
// that two hex digits do not follow stays as it is.
size_t DecodeQuotedPrintable(uint8_t* bytes, size_t n);

// The value's UTF-8 at card.store + card.used, converted from `charset`
// (empty or UTF-8: kept; a byte that begins no UTF-8 character is taken as
// ISO-8859-1, as is a charset iconv does not know). Returns false when
// the store has no room.
bool ConvertToUtf8(VcardReader& reader, VcardCard& card, ByteSpan value, std::string_view charset,
                   VcardText& text);

// How a property's value parts: by ';' into components, by ',' into items.
struct ValueShape {
  bool components = false, items = false, text = true;  // text: escapes undone
};
ValueShape ShapeOf(std::string_view name);

// Splits `text` (in the store) into parts at the end of card.values, the
// escapes undone in place; false when the card has no room for them.
bool SplitValue(VcardCard& card, VcardText text, ValueShape shape, uint32_t& count);

// Every CR LF and lone CR of the store's `text` made an LF, in place.
void MakeLineBreaksLf(VcardCard& card, VcardText& text);

void CloseConverter(VcardReader& reader);
