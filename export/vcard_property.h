// One unfolded property line of a card into the card's structure.
#pragma once

#include "export/vcard_reader.h"

// Parses `line` (group, name, parameters, value) into a new property of
// `card` whose raw bytes are `raw`. A line with no ':' is passed over.
// Returns false when the card has no room left for it.
bool ParseProperty(VcardReader& reader, VcardCard& card, ByteSpan line, VcardText raw);
