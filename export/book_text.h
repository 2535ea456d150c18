// The mapped texts of a contact (export/mapping_back.h) put in the
// phonebook's code page, as an edit of its record (phonebook/composer.h).
//
// A text the record already holds as the export shows it (decoded, lines
// ended by LF) is no change, so an unchanged card gives an empty edit and
// the record keeps its bytes, control bytes too. A changed text goes into
// the code page character by character; one the page lacks refuses the
// contact, naming the text and the character, unless transliteration is
// asked for: then iconv's //TRANSLIT stands in, and the contact's texts
// it changed are told. A text over the record's limits is refused too.
#pragma once

#include <cstdint>

#include "export/contact.h"
#include "export/mapping_back.h"
#include "export/text.h"
#include "phonebook/composer.h"

enum class BookTextProblem : uint8_t {
  kNone,
  kMissingCharacter,  // the code page lacks `character`
  kTooLong,           // over `limit` bytes in the code page
  kZeroByte,          // a field holds U+0000, which ends a field's text
};

struct BookTextRefusal {
  BookTextProblem problem = BookTextProblem::kNone;
  int slot = 0;            // export/mapping_back.h's slots
  uint32_t character = 0;  // kMissingCharacter
  size_t limit = 0;        // kTooLong
};

// A heading's or a field's longest text, and the note's.
constexpr size_t kMaxBookText = 255;
constexpr size_t kMaxBookNote = kMaxItemLength - NoteLeadInLength;

// Owned by the caller, reused for every contact (about 1.1 MB).
struct BookTextEncoder {
  const CodePage* page = nullptr;
  bool transliterate = false;
  void* converter = nullptr;  // iconv from UTF-8 to the page, //TRANSLIT
  RecordEdit edit;            // the last contact's, its texts in `store`
  uint32_t transliterated = 0;  // bit s: slot s of the last contact was transliterated
  size_t used = 0;
  uint8_t store[kSlotCount * kMaxBookText + kMaxBookNote];
  uint8_t work[16 * kMaxBookNote];
};

// False when iconv knows no transliteration into code page `number`.
bool StartBookTextEncoder(BookTextEncoder& encoder, const CodePage& page, int number, bool transliterate);
void CloseBookTextEncoder(BookTextEncoder& encoder);

// The edit of the contact's record `before` (null: a new record, whose
// every given text is set) into encoder.edit. `decoder` decodes `before`
// as the export did. False, with the reason, when a changed text cannot go in.
bool MakeBookEdit(BookTextEncoder& encoder, TextDecoder& decoder, const Contact* before, const MappedContact& mapped,
                  BookTextRefusal& refusal);

// The reason in words, "Last Name: U+4E2D is not in the code page".
struct RefusalWords {
  char text[160];
};
RefusalWords DescribeRefusal(const BookTextRefusal& refusal);
