#include "export/uid.h"

#include "base/path_parts.h"
#include "base/text_case.h"
#include "base/uid_text.h"

BookName MakeBookName(std::string_view name) {
  BookName book{};
  if (name.size() > kBookNameMax) name = name.substr(name.size() - kBookNameMax);
  for (char c : name) {
    c = static_cast<char>(UpperByte(static_cast<uint8_t>(c)));
    bool keep = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    book.text[book.length++] = keep ? c : '_';
  }
  book.text[book.length] = 0;
  return book;
}

BookName BookNameOfPath(std::string_view path) {
  return MakeBookName(SplitPath(path).name);
}

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

uint64_t Fnv(uint64_t hash, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * kFnvPrime;
  return hash;
}

}  // namespace

uint64_t HeadingsKey(ByteSpan indexHeading, ByteSpan nameHeading) {
  // The length keeps "AB"+"C" apart from "A"+"BC".
  const uint32_t n = static_cast<uint32_t>(indexHeading.size());
  const uint8_t length[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                             static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
  uint64_t hash = Fnv(kFnvOffset, length, 4);
  hash = Fnv(hash, indexHeading.data(), indexHeading.size());
  return Fnv(hash, nameHeading.data(), nameHeading.size());
}

Uid MakeUid(std::string_view book, uint64_t key, uint32_t ordinal) {
  Uid uid{};
  uid.length = SpellUid(uid.text, book, key, ordinal);
  return uid;
}

Uid MakeUid(const Contact& contact) {
  if (!contact.uid.empty()) {
    Uid kept{};
    kept.length = contact.uid.copy(kept.text, sizeof kept.text - 1);
    return kept;
  }
  BookName fromPath{};
  std::string_view book = contact.uidBook;
  if (book.empty()) {
    fromPath = BookNameOfPath(contact.book);
    book = fromPath.view();
  }
  return MakeUid(book, HeadingsKey(contact.indexHeading, contact.nameHeading), contact.ordinal);
}
