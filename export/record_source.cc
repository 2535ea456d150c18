// Glue to the phonebook reader: the walk of reports/, the damage rule of
// phonebook/, and the items read whole into fixed buffers. Failures leave
// as the reader throws them, to be worded by the program's top.
#include "export/record_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/exit_reasons.h"
#include "base/text_case.h"
#include "phonebook/address_fields.h"
#include "phonebook/damage_rule.h"
#include "reports/report_walk.h"

namespace {

[[noreturn]] void Refuse(const char* message) { throw Refused{MakeShortString(message)}; }

ShortString Bound(std::string_view text, bool high) {
  ShortString bound = high ? OpenHighLimit() : ShortString{};
  size_t n = std::min<size_t>(text.size(), kLimitLength);
  for (size_t i = 0; i < n; ++i) bound.text[i] = UpperByte(static_cast<uint8_t>(text[i]));
  if (!high) bound.len = static_cast<uint8_t>(n);
  return bound;
}

RunOptions SelectionOptions(const RecordSelection& selection) {
  RunOptions options;
  if (!selection.from.empty()) options.rangeLow = Bound(selection.from, false);
  if (!selection.to.empty()) options.rangeHigh = Bound(selection.to, true);
  options.keyField = static_cast<int16_t>(selection.keyField);
  options.notesOnly = selection.notesOnly;
  return options;
}

// The six items' contents, read whole; item 4 is stepped over.
struct RecordItems {
  uint8_t content[kItemsPerRecord + 1][kMaxItemLength];
  int32_t length[kItemsPerRecord + 1];
};

// The damage rule has checked that the items lie inside the record and the
// record inside the file, so every read here is satisfied.
void ReadItems(PhonebookFile& file, const PhoneRecord& record, RecordItems& items) {
  Seek(file, AddPosition(record.recordPos, LengthWidths[RecordKind]));
  for (int item = 1; item <= kItemsPerRecord; ++item) {
    int32_t content = ReadLength(file, ItemKind) - LengthWidths[ItemKind];
    items.length[item] = 0;
    if (item == 4) {
      Seek(file, AddPosition(FilePosition(file), content));
    } else if (content > 0) {
      BlockRead(file, items.content[item], content);
      items.length[item] = content;
    }
  }
}

void FillContact(const RecordItems& items, Contact& contact) {
  auto span = [&items](int item) { return Bytes(items.content[item], static_cast<size_t>(items.length[item])); };
  contact.indexHeading = span(kIndexItem);
  contact.nameHeading = span(kNameItem);
  contact.phoneHeading = span(kPhoneHeadingItem);
  Bytes note = span(kNoteItem);
  constexpr size_t kLeadInRest = NoteLeadInLength - LengthWidths[ItemKind];
  contact.note = note.size() > kLeadInRest ? note.subspan(kLeadInRest) : Bytes{};
  SplitAddressFields(span(kAddressItem), contact.fields);
}

void Walk(PhonebookFile& file, const FileName& name, const RecordSelection& selection,
          ContactVisitor visit, void* context, Contact& contact) {
  static RecordItems items;
  PhoneRecord record, selected;
  const RunOptions options = SelectionOptions(selection);
  try {
    OpenPhonebookInput(name, file);
  } catch (const Refused&) {
    Refuse(std::strerror(ENOENT));  // CheckOpenable has ruled out the rest
  }
  if (FileSize(file) == 0) Refuse("not a phonebook: the file is empty");
  ReadRecordHeader(file, record);
  CheckHeaderBlock(file, record, name);
  if (record.recordEnd > FileSize(file))
    Refuse("not a phonebook: its header block runs past the end of the file");
  Seek(file, record.recordEnd);
  while (!AtEnd(file)) {
    ReadRecordHeader(file, record);
    if (!RecordFound(file, record, name)) break;
    CheckRecordItems(file, record, name);
    // A record cut by the end of the file would go out incomplete.
    if (record.recordEnd > FileSize(file)) ReportDamage(name, record.recordPos);
    ReadItems(file, record, items);
    FillContact(items, contact);
    selected.noteLen = items.length[kNoteItem] + LengthWidths[ItemKind];
    Bytes key = contact.fields[options.keyField];
    Assign(selected.fields[options.keyField], key.data(), key.size());
    contact.offset = record.recordPos;
    if (RecordSelected(selected, options)) visit(contact, context);
    Seek(file, record.recordEnd);
  }
}

// The reader's open failure names no cause; these are worth the user's
// knowing. A name not found as typed may still be found by the reader's
// letter-case fallback, so that one is left to the reader.
void CheckOpenable(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) {
    if (errno != ENOENT) Refuse(std::strerror(errno));
    return;
  }
  if (S_ISDIR(st.st_mode)) Refuse("is a directory");
  if (access(path, R_OK) != 0) Refuse(std::strerror(errno));
}

}  // namespace

void ReadContacts(std::string_view book, const RecordSelection& selection, ContactVisitor visit,
                  void* context) {
  char path[kShortStringMax + 1];
  if (book.size() > kShortStringMax) Refuse("file name too long");
  book.copy(path, book.size());
  path[book.size()] = 0;
  CheckOpenable(path);
  const IoPlace place("ReadContacts");
  FileName name;
  name.shown = name.typed = MakeShortString(book);
  Contact contact;
  contact.book = book;
  PhonebookFile file;
  Walk(file, name, selection, visit, context, contact);
  CloseFile(file);
}
