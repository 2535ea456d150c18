// One record as the export formats see it: the raw code-page bytes of its
// texts, uncut, and where it came from.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/byte_span.h"
#include "phonebook/format.h"

struct Contact {
  ByteSpan indexHeading, nameHeading, phoneHeading;
  ByteSpan fields[kFieldCount + 1];  // address fields by number, 1 to 24 (0 unused)
  ByteSpan note;          // the note text after its lead-in; empty when none
  std::string_view book;  // the phonebook's name as given on the command line
  int64_t offset = 0;     // the record's first byte in the phonebook
  // Its UID's parts beside the headings (export/uid.h): the book's name
  // (empty: the phonebook's file name) and, among the records of equal
  // headings, its place (1 the first).
  std::string_view uidBook;
  uint32_t ordinal = 1;
};
