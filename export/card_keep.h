// A card written again for a change in the phonebook keeps what the
// address book holds that the export does not make: a PHOTO, a BDAY,
// CATEGORIES, a second EMAIL, any other program's X-... property, each as
// its raw lines stood (the reader keeps them).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/byte_span.h"
#include "export/vcard_reader.h"

// Whether the export makes a property of this (upper-case) name: every
// property it writes, PRODID and REV (which tell the writer), and the
// first EMAIL (`emailSeen` notes it), which the export's EMAIL stands for.
bool ExportMakesProperty(std::string_view name, bool& emailSeen);

// `fresh` (the export's card, ending in END:VCARD) with the lines of each
// property of `old` that the export does not make, in their order, before
// its END; in `out`.
void KeepForeignProperties(ByteSpan fresh, const VcardCard& old, std::vector<uint8_t>& out);
