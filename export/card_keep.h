// A card written again for a change in the phonebook keeps what the
// address book holds that the phonebook cannot show: every property the
// export does not make (a PHOTO, a BDAY, CATEGORIES, any other program's
// X-... property) and, of those it makes, each that no field of the record
// takes (a second TEL or EMAIL, another ADR), each as its raw lines stood
// (the reader keeps them), and the parts of its address no field takes
// (post office box, extended address, country) in the export's ADR.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/byte_span.h"
#include "export/mapping_back.h"
#include "export/vcard_reader.h"

// Whether the export makes a property of this (upper-case) name: every
// property it writes, PRODID and REV (which tell the writer).
bool ExportMakesProperty(std::string_view name);

// Whether a rewrite keeps property `p` of `old`, given `mapped`, the card
// mapped back (MapCardBack): one the export does not make, one it makes
// that the mapping back left over whole, or the X-ABLABEL of a kept one.
bool KeepsProperty(const VcardCard& old, uint32_t p, const MappedContact& mapped);

// The group a kept property is written in: its own, or "kept-" and its own
// when `fresh` has a group of that name, so that a label never moves to
// another number.
constexpr std::string_view kKeptGroupLead = "kept-";
bool GroupTakenIn(ByteSpan fresh, std::string_view group);

// `fresh` (the export's card, ending in END:VCARD) with the lines of each
// property of `old` that a rewrite keeps, in their order, before its END;
// in `out`.
void KeepForeignProperties(ByteSpan fresh, const VcardCard& old, const MappedContact& mapped,
                           std::vector<uint8_t>& out);
