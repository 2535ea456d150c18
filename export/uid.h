// A contact's UID: the same at every export for as long as the record keeps
// its index and name headings (the keys the merge orders by), whatever else
// changes in it or around it:
//
//   numbrix-BOOK-KKKKKKKKKKKKKKKK        numbrix-BOOK-KKKKKKKKKKKKKKKK-N
//
// BOOK is the phonebook's name: --book, or the file name without its folder,
// upper-cased, every byte but A-Z, 0-9, '.' and '_' made '_' (so BOOK holds
// no '-'), at most 48 bytes (a longer name keeps its last 48). K is the
// 64-bit FNV-1a hash of the index heading's length (4 bytes, little-endian),
// the index heading and the name heading, as stored (code-page bytes, so the
// --codepage chosen does not matter), in 16 lower-case hex digits. N is only
// there for a record whose headings equal those of an earlier record of the
// book (in file order, selected or not): the second such record gets -2, the
// third -3. The UID is plain ASCII: a safe file name, URL path, LDIF and
// JSON value as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/uid_text.h"
#include "export/contact.h"

constexpr size_t kBookNameMax = kUidBookMax;

struct BookName {
  char text[kBookNameMax + 1];
  size_t length;
  std::string_view view() const { return {text, length}; }
};

// `name` made a BOOK; empty when `name` is.
BookName MakeBookName(std::string_view name);
// The BOOK of a phonebook's path: its file name, without the folder.
BookName BookNameOfPath(std::string_view path);

// The hash K of two headings.
uint64_t HeadingsKey(ByteSpan indexHeading, ByteSpan nameHeading);

struct Uid {
  char text[256];
  size_t length;
  std::string_view view() const { return {text, length}; }
};

// The UID of the `ordinal`-th record (1 the first) with the headings `key`.
Uid MakeUid(std::string_view book, uint64_t key, uint32_t ordinal);
// The contact's UID: the one its sync kept (contact.uid), else made of its
// uidBook (else its phonebook's file name), its headings and its ordinal.
Uid MakeUid(const Contact& contact);
